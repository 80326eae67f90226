#include "picture/pictureformats.h"

#include "picture/extension.h"

#include <algorithm>
#include <vector>

namespace plexmont {

namespace {

constexpr std::string_view GifExtensions[] = {".gif"};
constexpr std::string_view PngExtensions[] = {".png"};
constexpr std::string_view JpegExtensions[] = {".jpg", ".jpeg"};
constexpr std::string_view BmpExtensions[] = {".bmp"};
constexpr std::string_view TiffExtensions[] = {".tif", ".tiff"};
constexpr std::string_view WebpExtensions[] = {".webp"};
constexpr std::string_view HeicExtensions[] = {".heic"};
constexpr std::string_view HeifExtensions[] = {".heif"};
constexpr std::string_view AvifExtensions[] = {".avif"};
constexpr std::string_view JxlExtensions[] = {".jxl"};

constexpr std::string_view GifTypes[] = {"image/gif"};
constexpr std::string_view PngTypes[] = {"image/png"};
constexpr std::string_view JpegTypes[] = {"image/jpeg"};
constexpr std::string_view BmpTypes[] = {"image/bmp"};
constexpr std::string_view TiffTypes[] = {"image/tiff"};
constexpr std::string_view WebpTypes[] = {"image/webp"};
constexpr std::string_view HeicTypes[] = {"image/heic"};
constexpr std::string_view HeifTypes[] = {"image/heif"};
constexpr std::string_view AvifTypes[] = {"image/avif"};
constexpr std::string_view JxlTypes[] = {"image/jxl"};

using enum PictureWriter;

// Extensions, the open and the save dialog's filter names, the place in the save dialog, taken
// by a folder scan, writer, alpha kept, media types. WebP pictures open and save like the others,
// but a folder scan passes them over. The formats of phones and the newer ones (HEIC, HEIF,
// AVIF, JPEG XL) are read and scanned, never written.
// clang-format off
constexpr PictureFormat Formats[] = {
    {GifExtensions,  "GIF Image",                 "GIF Image",  3,  true,  Gif,          true,  GifTypes},
    {PngExtensions,  "Portable Network Graphics", "PNG Image",  0,  true,  Png,          true,  PngTypes},
    {JpegExtensions, "JPEG Image File",           "JPEG Image", 1,  true,  Jpeg,         false, JpegTypes},
    {BmpExtensions,  "Bitmaps",                   "BMP Image",  4,  true,  Bmp,          true,  BmpTypes},
    {TiffExtensions, "TIFF Images",               "TIFF Image", 2,  true,  Tiff,         false, TiffTypes},
    {WebpExtensions, "Web Picture Format",        "WEBP Image", 5,  false, Webp,         true,  WebpTypes},
    {HeicExtensions, "HEIC Image",                "",           -1, true,  std::nullopt, true,  HeicTypes},
    {HeifExtensions, "HEIF Image",                "",           -1, true,  std::nullopt, true,  HeifTypes},
    {AvifExtensions, "AVIF Image",                "",           -1, true,  std::nullopt, true,  AvifTypes},
    {JxlExtensions,  "JPEG XL Image",             "",           -1, true,  std::nullopt, true,  JxlTypes},
};
// clang-format on

QString fromAscii(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// "JPEG Image File (*.jpg)"
QString filter(std::string_view name, std::string_view extension) {
    return fromAscii(name) + QStringLiteral(" (*") + fromAscii(extension) + QLatin1Char(')');
}

} // namespace

std::span<const PictureFormat> pictureFormats() {
    return Formats;
}

const PictureFormat* pictureFormatForExtension(QStringView extension) {
    for (const PictureFormat& format : Formats) {
        for (const std::string_view known : format.extensions) {
            if (extension ==
                QLatin1StringView(known.data(), static_cast<qsizetype>(known.size()))) {
                return &format;
            }
        }
    }
    return nullptr;
}

const PictureFormat* pictureFormatOf(const QString& path) {
    return pictureFormatForExtension(lowerCaseExtension(path));
}

PixelFormat pixelFormatForFile(const QString& path) {
    const PictureFormat* format = pictureFormatOf(path);
    return format && !format->keepsAlpha ? PixelFormat::Bgr24 : PixelFormat::Bgra32;
}

PictureWriter outputWriterFor(const QString& path) {
    const PictureFormat* format = pictureFormatOf(path);
    return format && format->writer ? *format->writer : PictureWriter::Bmp;
}

QStringList openDialogFilters() {
    QStringList patterns;
    QStringList filters;
    for (const PictureFormat& format : Formats) {
        for (const std::string_view extension : format.extensions) {
            patterns << QLatin1Char('*') + fromAscii(extension);
            filters << filter(format.openFilterName, extension);
        }
    }
    filters.prepend(QStringLiteral("All (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    return filters;
}

namespace {

// The formats the program writes, in the save dialog's order.
std::vector<const PictureFormat*> writtenFormats() {
    std::vector<const PictureFormat*> formats;
    for (const PictureFormat& format : Formats) {
        if (format.writer) {
            formats.push_back(&format);
        }
    }
    std::ranges::sort(formats, {}, &PictureFormat::saveFilterPosition);
    return formats;
}

} // namespace

QStringList saveDialogFilters() {
    QStringList filters;
    for (const PictureFormat* format : writtenFormats()) {
        filters << filter(format->saveFilterName, format->extensions.front());
    }
    return filters;
}

QString defaultSaveSuffix() {
    return fromAscii(writtenFormats().front()->extensions.front().substr(1));
}

} // namespace plexmont
