/*
 * Keeps one constant table with a row for each picture format and answers from it how files are
 * read, written, filtered and named. The rows are assembled from the small arrays and traits
 * defined before the table; the functions after it find a row by extension, by recognised content
 * or by writer, and hand on the row or a value from it. The pointers and references they return
 * lead into constant data, so they stay valid for the whole run and need no set-up. Row order
 * matters: searches stop at the first match, the open dialog follows it, and the last row is the
 * fallback for unknown extensions.
 */
#include "picture/pictureformats.h"

#include "picture/endchecks.h"
#include "picture/extension.h"
#include "picture/headerreaders.h"

#include <QLocale>
#include <algorithm>
#include <stdexcept>
#include <vector>

namespace plexmont {

namespace {

constexpr std::string_view GifExtensions[] = {".gif"};
constexpr std::string_view PngExtensions[] = {".png"};
// Order counts where a format has two extensions: the save dialog shows only the first, so a saved
// JPEG is offered as ".jpg" while ".jpeg" is still recognised.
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

// A phone's HEIF files name the HEVC brands or the general ones (mif1, msf1): both are HEIC to the
// program, which names such a file ".heic"; a file named ".heif" is read as any HEIF file.
constexpr std::string_view HeicBrands[] = {"heic", "heix", "hevc", "heim", "heis", "mif1", "msf1"};
// AVIF rows share HeaderFormat::Heif with HEIC and HEIF, so these brands, not the content value,
// are what sets AVIF apart.
constexpr std::string_view AvifBrands[] = {"avif", "avis"};

using enum HeaderFormat;

// The values follow the field order of InputTraits: content, brands, header reader, early-end
// check, reader, and whether the converter can read the files.
constexpr InputTraits GifInput{Gif, {}, readGifHeader, gifEndsEarly, PictureReader::Converter,
                               true};
constexpr InputTraits PngInput{Png, {}, readPngHeader, pngEndsEarly, PictureReader::Program, true};
constexpr InputTraits JpegInput{Jpeg, {}, readJpegHeader, jpegEndsEarly, PictureReader::Program,
                                true};
constexpr InputTraits BmpInput{Bmp, {}, readBmpHeader, bmpEndsEarly, PictureReader::Program, true};
constexpr InputTraits TiffInput{Tiff, {}, readTiffHeader, tiffEndsEarly, PictureReader::Converter,
                                true};
constexpr InputTraits WebpInput{Webp, {}, readWebpHeader, webpEndsEarly, PictureReader::Converter,
                                true};
// Three rows carry the content Heif, and inputTraits() returns the first of them, this one. That
// does no harm to header reading because all three name the same functions and reader; if one ever
// needs its own, a search by content alone will not reach it.
constexpr InputTraits HeicInput{
    Heif, HeicBrands, readHeifHeader, heifEndsEarly, PictureReader::Program, true};
constexpr InputTraits HeifInput{Heif, {}, readHeifHeader, heifEndsEarly, PictureReader::Program,
                                true};
constexpr InputTraits AvifInput{
    Heif, AvifBrands, readHeifHeader, heifEndsEarly, PictureReader::Program, true};
// The one input the converter cannot take over, hence the false at the end.
constexpr InputTraits JxlInput{Jxl, {}, readJxlHeader, jxlEndsEarly, PictureReader::Program, false};

// The chroma range is made of the enumerators' numbers, 420 to 444, with 420 as the default.
// Numbers between them lie within the range but name no ChromaSampling.
constexpr OutputOption JpegOptions[] = {{"quality", 1, 100, 90},
                                        {"chroma", int(ChromaSampling::Halved),
                                         int(ChromaSampling::Full), int(ChromaSampling::Halved)}};
constexpr OutputOption WebpOptions[] = {{"quality", 1, 100, 75}, {"lossless", 0, 1, 0}};

// The side warnings are listed JPEG 0, WebP 1, GIF 2, so a new format with a limit needs a
// position of its own. At 6 bytes per pixel, a picture of 10 million pixels counts as 60 million
// bytes.
constexpr OutputTraits GifOutput{.writer = PictureWriter::Gif,
                                 .largestSide = 65'535,
                                 .sideWarningPosition = 2,
                                 .sidesCheckedFirst = false,
                                 .rows = RowOrder::WholePicture,
                                 .alpha = AlphaWritten::Never,
                                 .wholeBytesPerPixel = 6,
                                 .losslessBytesPerPixel = 0,
                                 .options = {}};
constexpr OutputTraits PngOutput{.writer = PictureWriter::Png,
                                 .largestSide = 0,
                                 .sideWarningPosition = -1,
                                 .sidesCheckedFirst = false,
                                 .rows = RowOrder::AnyOrderBands,
                                 .alpha = AlphaWritten::WhereNotOpaque,
                                 .wholeBytesPerPixel = 0,
                                 .losslessBytesPerPixel = 0,
                                 .options = {}};
// The limit is 65,500 and not the 65,535 that 16-bit sides would allow, because libjpeg stops
// there. This is the only output whose sides are checked before decoding.
constexpr OutputTraits JpegOutput{.writer = PictureWriter::Jpeg,
                                  .largestSide = 65'500,
                                  .sideWarningPosition = 0,
                                  .sidesCheckedFirst = true,
                                  .rows = RowOrder::TopDownBands,
                                  .alpha = AlphaWritten::Never,
                                  .wholeBytesPerPixel = 0,
                                  .losslessBytesPerPixel = 0,
                                  .options = JpegOptions};
constexpr OutputTraits BmpOutput{.writer = PictureWriter::Bmp,
                                 .largestSide = 0,
                                 .sideWarningPosition = -1,
                                 .sidesCheckedFirst = false,
                                 .rows = RowOrder::AnyOrderBands,
                                 .alpha = AlphaWritten::UnlessBackColor,
                                 .wholeBytesPerPixel = 0,
                                 .losslessBytesPerPixel = 0,
                                 .options = {}};
constexpr OutputTraits TiffOutput{.writer = PictureWriter::Tiff,
                                  .largestSide = 0,
                                  .sideWarningPosition = -1,
                                  .sidesCheckedFirst = false,
                                  .rows = RowOrder::TopDownBands,
                                  .alpha = AlphaWritten::Never,
                                  .wholeBytesPerPixel = 0,
                                  .losslessBytesPerPixel = 0,
                                  .options = {}};
// Lossless writing is reckoned at more than four times the memory of lossy: for 10 million pixels,
// 360 million bytes against 80 million. The side limit is the largest 14-bit number.
constexpr OutputTraits WebpOutput{.writer = PictureWriter::Webp,
                                  .largestSide = 16'383,
                                  .sideWarningPosition = 1,
                                  .sidesCheckedFirst = false,
                                  .rows = RowOrder::WholePicture,
                                  .alpha = AlphaWritten::UnlessBackColor,
                                  .wholeBytesPerPixel = 8,
                                  .losslessBytesPerPixel = 36,
                                  .options = WebpOptions};

// Name, extensions, the open and the save dialog's filter names, the place in the save dialog,
// taken by a folder scan, input, output, alpha kept, media types. WebP pictures open and save like
// the others, but a folder scan passes them over. The formats of phones and the newer ones (HEIC,
// HEIF, AVIF, JPEG XL) are read and scanned, never written.
// clang-format off
constexpr PictureFormat Formats[] = {
    {"GIF",     GifExtensions,  "GIF Image",                 "GIF Image",  3,  true,  GifInput,     GifOutput,    true,  GifTypes},
    {"PNG",     PngExtensions,  "Portable Network Graphics", "PNG Image",  0,  true,  PngInput,     PngOutput,    true,  PngTypes},
    {"JPEG",    JpegExtensions, "JPEG Image File",           "JPEG Image", 1,  true,  JpegInput,    JpegOutput,   false, JpegTypes},
    {"BMP",     BmpExtensions,  "Bitmaps",                   "BMP Image",  4,  true,  BmpInput,     BmpOutput,    true,  BmpTypes},
    {"TIFF",    TiffExtensions, "TIFF Images",               "TIFF Image", 2,  true,  TiffInput,    TiffOutput,   false, TiffTypes},
    {"WebP",    WebpExtensions, "Web Picture Format",        "WEBP Image", 5,  false, WebpInput,    WebpOutput,   true,  WebpTypes},
    {"HEIC",    HeicExtensions, "HEIC Image",                "",           -1, true,  HeicInput,    std::nullopt, true,  HeicTypes},
    {"HEIF",    HeifExtensions, "HEIF Image",                "",           -1, true,  HeifInput,    std::nullopt, true,  HeifTypes},
    {"AVIF",    AvifExtensions, "AVIF Image",                "",           -1, true,  AvifInput,    std::nullopt, true,  AvifTypes},
    {"JPEG XL", JxlExtensions,  "JPEG XL Image",             "",           -1, true,  JxlInput,     std::nullopt, true,  JxlTypes},
    // Every other picture, through the converter.
    {"",        {},             "",                          "",           -1, false, std::nullopt, std::nullopt, true,  {}},
};
// clang-format on

QString fromAscii(std::string_view text) {
    // The length is passed along because a string_view need not end in a null character.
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

// The comparison is exact, so ".JPG" finds nothing; callers with a raw file name go through
// pictureFormatOf(), which lowers the case first. The last row has no extensions and therefore can
// never be returned here.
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
    // An unknown extension takes its answer from the last row of the table, which keeps alpha.
    // That row must stay last: a format added after it would silently become the fallback.
    return (format ? *format : std::end(Formats)[-1]).keepsAlpha ? PixelFormat::Bgra32
                                                                 : PixelFormat::Bgr24;
}

// The last row has no input and is skipped. A HeaderFormat that no row names ends in the
// exception, so a new recognised format needs its row as well; readPictureHeader() would catch the
// throw and merely report no header.
const InputTraits& inputTraits(HeaderFormat content) {
    for (const PictureFormat& format : Formats) {
        if (format.input && format.input->content == content) {
            return *format.input;
        }
    }
    throw std::logic_error("a recognised format without a row");
}

PictureWriter outputWriterFor(const QString& path) {
    const PictureFormat* format = pictureFormatOf(path);
    // Two cases fall back to BMP: an extension not in the table, and one whose format is only
    // read, so "a.heic" gets the BMP writer just as "a.xyz" does.
    return format && format->output ? format->output->writer : PictureWriter::Bmp;
}

// Each PictureWriter stands in exactly one row, so the first match is the only one. A new writer
// without a row throws here, and with it every function that asks for that writer's traits.
const PictureFormat& writtenFormat(PictureWriter writer) {
    for (const PictureFormat& format : Formats) {
        if (format.output && format.output->writer == writer) {
            return format;
        }
    }
    throw std::logic_error("a writer without a format");
}

const OutputTraits& outputTraits(PictureWriter writer) {
    // Dereferencing needs no check, since writtenFormat() returns only rows that have an output.
    return *writtenFormat(writer).output;
}

std::int64_t largestSide(PictureWriter writer) {
    return outputTraits(writer).largestSide;
}

// Meant for writers with a limit; for PNG, BMP or TIFF the sentence would name 0 pixels. The
// English locale is fixed so that the number is grouped as "65,500" whatever the user's settings.
QString sideLimitSentence(PictureWriter writer) {
    const PictureFormat& format = writtenFormat(writer);
    return QStringLiteral("%1 files cannot exceed %2 pixels in width or height.")
        .arg(fromAscii(format.name),
             QLocale(QLocale::English).toString(qlonglong(largestSide(writer))));
}

bool sidesTooLong(PictureWriter writer, std::int64_t width, std::int64_t height) {
    const std::int64_t largest = largestSide(writer);
    // A limit of 0 means none and must be ruled out first, or every picture would be too long. The
    // limit itself still fits: for JPEG 65,500 passes and 65,501 does not.
    return largest > 0 && (width > largest || height > largest);
}

const OutputOption* outputOption(PictureWriter writer, std::string_view name) {
    for (const OutputOption& option : outputTraits(writer).options) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

// Asking for an option the writer lacks is a programming error and throws: "quality" gives 90 for
// JPEG and 75 for WebP, but "lossless" for JPEG throws. Use outputOption() where the option may be
// absent.
int defaultOption(PictureWriter writer, std::string_view name) {
    if (const OutputOption* option = outputOption(writer, name)) {
        return option->defaultValue;
    }
    throw std::logic_error("a writer's option it does not have");
}

QStringList openDialogFilters() {
    QStringList patterns;
    QStringList filters;
    for (const PictureFormat& format : Formats) {
        for (const std::string_view extension : format.extensions) {
            patterns << QLatin1Char('*') + fromAscii(extension);
            // One filter per extension, not per format, so JPEG and TIFF each appear twice; the
            // last row has no extensions and adds nothing.
            filters << filter(format.openFilterName, extension);
        }
    }
    // Put in front only after the loop, when the patterns of all the extensions have been
    // gathered.
    filters.prepend(QStringLiteral("All (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    return filters;
}

namespace {

// The formats the program writes, in the save dialog's order.
std::vector<const PictureFormat*> writtenFormats() {
    std::vector<const PictureFormat*> formats;
    for (const PictureFormat& format : Formats) {
        if (format.output) {
            formats.push_back(&format);
        }
    }
    // Sorted by position this gives PNG, JPEG, TIFF, GIF, BMP, WebP. Positions must stay distinct,
    // because this sort does not promise to keep equal ones in table order.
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
    // Taken from the same sorted list as the save filters so that the two agree: PNG comes first,
    // and ".png" without its dot gives "png".
    return fromAscii(writtenFormats().front()->extensions.front().substr(1));
}

} // namespace plexmont
