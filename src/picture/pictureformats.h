#pragma once

#include "picture/bitmap.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plexmont {

// What writes an output of a format.
enum class PictureWriter {
    Jpeg,
    Gif,
    Tiff,
    Bmp,
    Png,
    Webp,
};

// The longest side each writer's format holds: libjpeg's 65,500, the WebP format's 16,383 and
// the GIF format's 65,535; nothing for the formats whose sides are not so limited.
inline constexpr std::int64_t LargestJpegSide = 65'500;
inline constexpr std::int64_t LargestWebpSide = 16'383;
inline constexpr std::int64_t LargestGifSide = 65'535;

// One picture format: how each place that deals with picture files treats it. Every format is
// read; those with a writer can be an output too.
struct PictureFormat {
    // Lower-case ASCII, dot first. The open dialog has a filter for each; the save dialog offers
    // only the first, though a name with any of them is saved in this format.
    std::span<const std::string_view> extensions;
    std::string_view openFilterName;
    // Empty for a format that is only read.
    std::string_view saveFilterName;
    // The save dialog lists the formats in an order of its own, from 0; -1 for a format that is
    // only read.
    int saveFilterPosition;
    bool scanned; // a folder scan takes its files
    // Nothing: the format is only read, and an output named with its extension is written as
    // BMP like any other name.
    std::optional<PictureWriter> writer;
    // Read as 32 bits with alpha; JPEG and TIFF pictures have no alpha worth keeping and get 24.
    bool keepsAlpha;
    // The media types the desktop knows the format's files by; the desktop entry offers the
    // program for each.
    std::span<const std::string_view> mimeTypes;
};

// Every format, in the order of the open dialog.
std::span<const PictureFormat> pictureFormats();

// The format of a lower-case extension such as ".jpg"; null for any other.
const PictureFormat* pictureFormatForExtension(QStringView extension);

// The format of a file by its name's extension in any case (lowerCaseExtension); null when the
// name has none of the table's extensions.
const PictureFormat* pictureFormatOf(const QString& path);

// The pixel format a loaded picture gets, by the lower-case extension of the file asked for:
// JPEG and TIFF pictures have no alpha worth keeping, everything else keeps 32 bits.
PixelFormat pixelFormatForFile(const QString& path);

// The writer of an output file; a name without the extension of a format the program writes is
// written as BMP.
PictureWriter outputWriterFor(const QString& path);

// The open dialog's filters: one for all the extensions, which it starts with, then one for each.
QStringList openDialogFilters();
// The save dialog's filters, the first of which it starts with: the formats that have a writer.
QStringList saveDialogFilters();
// What the save dialog adds to a name typed without an extension: the first filter's, dot left
// out.
QString defaultSaveSuffix();

} // namespace plexmont
