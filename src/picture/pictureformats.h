#pragma once

#include "picture/bitmap.h"
#include "picture/pictureheader.h"

#include <QString>
#include <QStringList>
#include <QStringView>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace plexmont {

class EndWalk;
class HeaderBytes;

// Who turns a format's files into pixels.
enum class PictureReader {
    Program,   // the program's own decoder (picture/codecs/picturedecoder.h)
    Converter, // the converter (compose/converter/)
};

// How a format is read.
struct InputTraits {
    // What the recogniser (formatrecognition.h) calls the format's files.
    HeaderFormat content;
    // The brands of the file type box by which the recogniser knows a HEIF file and a fetched or
    // pasted one is named; empty for the other formats.
    std::span<const std::string_view> brands;
    // What a file the recogniser took for this format declares of itself (headerreaders.h), and
    // whether its data ends before its picture does (endchecks.h).
    std::optional<PictureHeader> (*readHeader)(HeaderBytes& bytes);
    bool (*endsEarly)(EndWalk& file);
    PictureReader reader;
    // The converter reads what the program's decoder cannot read of the format's files; it cannot
    // read JPEG XL, which is refused instead.
    bool converterReads;
};

// What writes an output of a format.
enum class PictureWriter {
    Jpeg,
    Gif,
    Tiff,
    Bmp,
    Png,
    Webp,
};

// How a writer takes the joined picture's rows.
enum class RowOrder {
    // Each band once, from the top (JPEG, TIFF).
    TopDownBands,
    // Bands in any order: PNG's on every worker at once, BMP's from the bottom up.
    AnyOrderBands,
    // The whole picture, painted once from the top before the encoder starts (GIF, WebP).
    WholePicture,
};

// What of the joined picture's alpha reaches the file.
enum class AlphaWritten {
    Never,           // the file has no alpha (JPEG, TIFF, GIF)
    WhereNotOpaque,  // an alpha channel only when some pixel is not opaque (PNG)
    UnlessBackColor, // alpha on a transparent background, none on a colour one (BMP, WebP)
};

// JPEG's chroma sampling, by the number of its usual name: the colour at half the resolution
// each way (4:2:0), or at full resolution (4:4:4).
enum class ChromaSampling { Halved = 420, Full = 444 };

// A setting of a writer, with its range and the value it writes with unless told otherwise: a
// number, a ChromaSampling, or 0 and 1 for a choice that is off or on.
struct OutputOption {
    std::string_view name;
    int minimum;
    int maximum;
    int defaultValue;
};

// How a format is written as a join's output.
struct OutputTraits {
    PictureWriter writer;
    // The longest side the format holds, 0 where no side is so limited: libjpeg's largest, the
    // WebP format's and the GIF format's 16-bit sides (tested against the libraries).
    std::int64_t largestSide;
    // Where the preview lists this format's side warning among the others', from 0; -1 without
    // a side limit.
    int sideWarningPosition;
    // A join too long for the format is refused from its pictures' declared sizes, before any
    // of them is decoded; otherwise, and for pictures whose sizes are only known once loaded, the
    // writer refuses it.
    bool sidesCheckedFirst;
    RowOrder rows;
    // Also the pixels the join hands the writer: 24 bits where no alpha reaches the file (never,
    // or on a colour background), otherwise the rows as joined, 24 or 32 bits.
    AlphaWritten alpha;
    // What a writer that takes the whole picture holds per pixel: the picture and what its
    // encoder builds beside it (GIF its palette indexes and libimagequant's rows, WebP its YUV
    // planes and work buffers); 0 for a writer by bands.
    int wholeBytesPerPixel;
    // The same when the file is written losslessly, for a format with a "lossless" option: WebP's
    // lossless encoder holds the picture as ARGB with its transforms and hash chains beside it
    // (measured with libwebp, 9 and 36 million pixels).
    int losslessBytesPerPixel;
    std::span<const OutputOption> options;

    // The rows are asked for from the top down, each once, so that a picture can be decoded
    // while they are painted.
    constexpr bool paintsFromTheTop() const { return rows != RowOrder::AnyOrderBands; }
};

// One picture format: how each place that deals with picture files treats it. Every format is
// read; those with a writer can be an output too.
struct PictureFormat {
    // What messages call it: "JPEG", "WebP".
    std::string_view name;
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
    // Nothing for the last row, every other picture: the converter reads it, no header is known.
    std::optional<InputTraits> input;
    // Nothing: the format is only read, and an output named with its extension is written as
    // BMP like any other name.
    std::optional<OutputTraits> output;
    // Read as 32 bits with alpha; JPEG and TIFF pictures have no alpha worth keeping and get 24.
    bool keepsAlpha;
    // The media types the desktop knows the format's files by; the desktop entry offers the
    // program for each.
    std::span<const std::string_view> mimeTypes;
};

// Every format, in the order of the open dialog, and last the row of every other picture, which
// has no extension and only the converter reads.
std::span<const PictureFormat> pictureFormats();

// How the files the recogniser calls `content` are read: its first row's.
const InputTraits& inputTraits(HeaderFormat content);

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

// The format a writer writes, and how.
const PictureFormat& writtenFormat(PictureWriter writer);
const OutputTraits& outputTraits(PictureWriter writer);
// The longest side of the writer's format, 0 where its sides are not so limited.
std::int64_t largestSide(PictureWriter writer);
// "JPEG files cannot exceed 65,500 pixels in width or height.": the one sentence of a picture
// too long for a writer whose format limits its sides.
QString sideLimitSentence(PictureWriter writer);
// Whether the writer's format cannot hold a picture of these sides.
bool sidesTooLong(PictureWriter writer, std::int64_t width, std::int64_t height);
// The value the writer's option `name` takes unless told otherwise.
int defaultOption(PictureWriter writer, std::string_view name);
// The writer's option `name`; null when its format has no such setting.
const OutputOption* outputOption(PictureWriter writer, std::string_view name);

// The open dialog's filters: one for all the extensions, which it starts with, then one for each.
QStringList openDialogFilters();
// The save dialog's filters, the first of which it starts with: the formats that have a writer.
QStringList saveDialogFilters();
// What the save dialog adds to a name typed without an extension: the first filter's, dot left
// out.
QString defaultSaveSuffix();

} // namespace plexmont
