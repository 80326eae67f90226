#include "picture/codecs/pngdecoder.h"

#include "picture/color/colorprofile.h"
#include "picture/color/gammaprofile.h"
#include "picture/mostpixels.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <png.h>
#include <vector>

namespace plexmont {

namespace {

// libpng keeps at most this many ancillary chunks of a kind it collects (sPLT, unknown ones),
// and inflates or holds at most this much for one chunk (iCCP): a small file cannot make it
// collect gigabytes.
constexpr png_uint_32 MostCachedChunks = 128;
constexpr png_alloc_size_t MostChunkBytes = 8 * 1024 * 1024;

constexpr std::size_t ImageDataPiece = 1024;

// libpng's own default for the chunks of a kind it keeps: no picture carries more text chunks.
constexpr int MostTextChunks = 1000;

// Text chunks are skipped unread, never inflated: nothing of them is used.
constexpr png_byte TextChunks[] = "tEXt\0zTXt\0iTXt";
constexpr int TextChunkCount = 3;

// Everything the decoding touches lives here, on the heap, so that nothing in the frame that
// libpng's errors jump back to changes after the jump point.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    bool ranOut = false;       // the file or the image data ended before libpng was done
    bool warned = false;       // a warning before the pixels
    bool colorWarned = false;  // a gAMA, cHRM or sRGB chunk libpng set aside before the pixels
    bool overLimit = false;    // a warning from the limits set here
    bool pixelsWarned = false; // a warning while or after the pixels were read
    bool readingPixels = false;
    bool allRows = false;
    // Where the reading stood: rows complete without interlacing, else the pass and the image
    // row libpng was given.
    png_uint_32 rowsDone = 0;
    int pass = 0;
    png_uint_32 passRow = 0;
    DecodedPicture picture;
    std::vector<png_bytep> rows;
    std::unique_ptr<SrgbTransform> deepTransform;
    std::vector<std::uint16_t> deepPixels;

    ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The chunks of the given types before a file's end or its first damaged chunk length, counted
// without reading them.
int chunkCount(std::span<const std::uint8_t> bytes, std::initializer_list<const char*> types) {
    int count = 0;
    for (std::size_t at = 8; bytes.size() - at >= 12;) {
        const std::uint32_t length = std::uint32_t(bytes[at]) << 24 |
                                     std::uint32_t(bytes[at + 1]) << 16 |
                                     std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        const char* type = reinterpret_cast<const char*>(bytes.data() + at + 4);
        for (const char* wanted : types) {
            if (std::memcmp(type, wanted, 4) == 0) {
                ++count;
            }
        }
        if (length > bytes.size() - at - 12) {
            break;
        }
        at += std::size_t(length) + 12;
    }
    return count;
}

[[noreturn]] void refuseForLimits() {
    throw PictureRefused("one of its chunks holds more than the 8 MB of metadata the program "
                         "reads (a colour profile, or more chunks of a kind than it keeps)");
}

void readBytes(png_structp png, png_bytep target, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->bytes.size() - state->position) {
        state->ranOut = true;
        png_error(png, "the file ends early");
    }
    std::copy_n(state->bytes.begin() + static_cast<std::ptrdiff_t>(state->position), count, target);
    state->position += count;
}

[[noreturn]] void leave(png_structp png, png_const_charp message) {
    // The image data stopped before the last row, in a file that goes on after it.
    if (std::strcmp(message, "Not enough image data") == 0) {
        static_cast<PngState*>(png_get_error_ptr(png))->ranOut = true;
    }
    png_longjmp(png, 1);
}

// libpng's words when a chunk passes the cache, the chunk size or the memory it may take.
bool fromLimits(png_const_charp message) {
    for (const char* words : {"chunk cache", "too large", "exceeds", "memory"}) {
        if (std::strstr(message, words)) {
            return true;
        }
    }
    return false;
}

// libpng's words when it sets aside a colour chunk it cannot use (gamma 0, chromaticities of no
// colour space, a gamma that contradicts sRGB, a bad CRC): the picture is read without it.
bool fromColorChunk(png_const_charp message) {
    for (const char* chunk : {"gAMA: ", "cHRM: ", "sRGB: "}) {
        if (std::strncmp(message, chunk, 6) == 0) {
            return true;
        }
    }
    return false;
}

void noteWarning(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    if (fromLimits(message)) {
        state->overLimit = true;
    } else if (!state->readingPixels && fromColorChunk(message)) {
        state->colorWarned = true;
    } else if (state->readingPixels) {
        state->pixelsWarned = true;
    } else {
        state->warned = true;
    }
}

// The Adam7 pass (0 to 6) that carries the pixel.
int adam7Pass(std::int64_t x, std::int64_t y) {
    static constexpr int Passes[8][8] = {{0, 5, 3, 5, 1, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                         {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                         {2, 5, 3, 5, 2, 5, 3, 5}, {6, 6, 6, 6, 6, 6, 6, 6},
                                         {4, 5, 4, 5, 4, 5, 4, 5}, {6, 6, 6, 6, 6, 6, 6, 6}};
    return Passes[y % 8][x % 8];
}

constexpr Bgra Grey{MissingGrey, MissingGrey, MissingGrey, 255};

// libpng hands every image row to every pass and writes only that pass's pixels into it; the
// position is kept so that a failure knows which pixels came.
void readInterlaced(PngState& state, int passes, png_uint_32 height) {
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            state.pass = pass;
            state.passRow = y;
            png_read_row(state.png, state.rows[y], nullptr);
        }
    }
}

// A picture whose reading failed once its bitmap existed: what arrived is kept, the rest grey.
std::optional<DecodedPicture> keepDamaged(PngState& state) {
    if (!state.readingPixels || state.overLimit) {
        return std::nullopt;
    }
    Bitmap& bitmap = state.picture.bitmap;
    const bool interlaced = png_get_interlace_type(state.png, state.info) != PNG_INTERLACE_NONE;
    if (!state.allRows) {
        if (!interlaced) {
            bitmap.fillRect(0, state.rowsDone, bitmap.width(), bitmap.height() - state.rowsDone,
                            Grey);
        } else if (state.deepTransform) {
            // The deep rows are converted at the end: convert what came, then grey what did not.
            for (std::int64_t y = 0; y < bitmap.height(); ++y) {
                state.deepTransform->convert(state.rows[y], bitmap.row(y), bitmap.width());
                const png_uint_32 row = static_cast<png_uint_32>(y);
                for (std::int64_t x = 0; x < bitmap.width(); ++x) {
                    const int pass = adam7Pass(x, y);
                    if (pass > state.pass || (pass == state.pass && row >= state.passRow)) {
                        bitmap.setPixel(x, y, Grey);
                    }
                }
            }
        }
        // An interlaced picture of 8-bit rows was grey before its first pass.
        state.picture.pixelsMissing = true;
    }
    if (state.deepTransform) {
        state.picture.iccProfile.clear();
    }
    state.picture.damage = state.ranOut ? Damage::EndsEarly : Damage::DataErrors;
    return std::move(state.picture);
}

// Without sRGB or iCCP, gAMA and cHRM say what the numbers mean, as a colour-managed reader
// takes them: the profile they describe, to be converted like an embedded one. Empty for sRGB.
std::vector<std::uint8_t> chunkProfile(png_structp png, png_infop info) {
    constexpr double Unit = 100000.0;
    png_fixed_point gamma = 0;
    if (!png_get_gAMA_fixed(png, info, &gamma)) {
        return {};
    }
    std::optional<Chromaticities> chromaticities;
    png_fixed_point c[8] = {};
    if (png_get_valid(png, info, PNG_INFO_cHRM) &&
        png_get_cHRM_fixed(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7])) {
        chromaticities = Chromaticities{c[0] / Unit, c[1] / Unit, c[2] / Unit, c[3] / Unit,
                                        c[4] / Unit, c[5] / Unit, c[6] / Unit, c[7] / Unit};
    }
    return gammaProfile(gamma / Unit, chromaticities);
}

} // namespace

std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return std::nullopt;
    }
    if (const int texts = chunkCount(bytes, {"tEXt", "zTXt", "iTXt"}); texts > MostTextChunks) {
        throw PictureRefused(
            QStringLiteral("it carries %1 text chunks, more than the %2 a picture file may hold")
                .arg(texts)
                .arg(MostTextChunks)
                .toStdString());
    }
    const auto state = std::make_unique<PngState>();
    state->bytes = bytes;
    state->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, state.get(), leave, noteWarning);
    if (!state->png) {
        return std::nullopt;
    }
    state->info = png_create_info_struct(state->png);
    if (!state->info) {
        return std::nullopt;
    }
    png_structp png = state->png;
    png_infop info = state->info;
    if (setjmp(png_jmpbuf(png))) {
        if (state->overLimit) {
            refuseForLimits();
        }
        return keepDamaged(*state);
    }
    png_set_read_fn(png, state.get(), readBytes);
    // libpng reads the image data in pieces of this size and inflates nothing of a piece that
    // the file cuts short: small pieces keep the most rows of a cut file.
    png_set_compression_buffer_size(png, ImageDataPiece);
    png_set_user_limits(
        png, static_cast<png_uint_32>(std::min<std::int64_t>(limits.maxSide, 0x7fffffff)),
        static_cast<png_uint_32>(std::min<std::int64_t>(limits.maxSide, 0x7fffffff)));
    png_set_chunk_cache_max(png, MostCachedChunks);
    png_set_chunk_malloc_max(png, MostChunkBytes);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, TextChunks, TextChunkCount);
    png_read_info(png, info);
    if (state->overLimit) {
        refuseForLimits();
    }
    if (state->warned) {
        return std::nullopt;
    }
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!limits.allow(width, height)) {
        return std::nullopt;
    }
    // A size whose rows could not inflate from a file this small is refused before the bitmap.
    const std::int64_t mostPixels =
        mostPngPixels(static_cast<std::int64_t>(bytes.size()), png_get_color_type(png, info),
                      png_get_bit_depth(png, info));
    if (std::int64_t{width} * height > mostPixels) {
        return std::nullopt;
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile) {
        state->picture.iccProfile.assign(profile, profile + profileLength);
    } else if (state->colorWarned && chunkCount(bytes, {"iCCP"}) > 0) {
        // libpng drops a profile beside colour chunks it rejected; the converter decides.
        return std::nullopt;
    } else if (png_get_valid(png, info, PNG_INFO_gAMA) &&
               !png_get_valid(png, info, PNG_INFO_sRGB)) {
        state->picture.iccProfile = chunkProfile(png, info);
    }
    const int colorType = png_get_color_type(png, info);
    const bool alpha =
        (colorType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const PixelFormat format = alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
    // 16-bit channels with a profile are converted to sRGB from all their bits: rounded to 8
    // first, a wide-gamut picture would lose several steps in each channel.
    if (png_get_bit_depth(png, info) == 16 && !state->picture.iccProfile.empty()) {
        state->deepTransform = SrgbTransform::create(state->picture.iccProfile, 16, alpha);
        if (!state->deepTransform) {
            return std::nullopt;
        }
    }
    png_set_expand(png);
    if (state->deepTransform) {
        if constexpr (std::endian::native == std::endian::little) {
            png_set_swap(png);
        }
    } else {
        png_set_scale_16(png);
    }
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t channelBytes = state->deepTransform ? 2 : 1;
    if (png_get_rowbytes(png, info) !=
            static_cast<png_size_t>(width) * bytesPerPixel(format) * channelBytes ||
        state->warned) {
        return std::nullopt;
    }
    if (state->overLimit) {
        refuseForLimits();
    }
    state->picture.bitmap = Bitmap(width, height, format);
    Bitmap& bitmap = state->picture.bitmap;
    // From here on a failure keeps the rows that came.
    state->readingPixels = true;
    if (state->deepTransform) {
        // An interlaced picture needs all its rows at once; any other goes row by row.
        const std::size_t rowValues = std::size_t(width) * std::size_t(bytesPerPixel(format));
        const std::size_t heldRows = passes > 1 ? height : 1;
        state->deepPixels.resize(rowValues * heldRows);
        state->rows.resize(heldRows);
        for (std::size_t y = 0; y < heldRows; ++y) {
            state->rows[y] = reinterpret_cast<png_bytep>(state->deepPixels.data() + y * rowValues);
        }
        if (passes > 1) {
            readInterlaced(*state, passes, height);
        }
        for (png_uint_32 y = 0; y < height; ++y) {
            if (passes == 1) {
                png_read_row(png, state->rows[0], nullptr);
                state->rowsDone = y + 1;
            }
            state->deepTransform->convert(state->rows[passes > 1 ? y : 0], bitmap.row(y), width);
        }
        state->picture.iccProfile.clear();
    } else if (passes > 1) {
        bitmap.fill(Grey);
        state->rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            state->rows[y] = bitmap.row(y);
        }
        readInterlaced(*state, passes, height);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, bitmap.row(y), nullptr);
            state->rowsDone = y + 1;
        }
    }
    state->allRows = true;
    png_read_end(png, nullptr);
    if (state->overLimit) {
        refuseForLimits();
    }
    if (state->pixelsWarned) {
        state->picture.damage = Damage::DataErrors;
    }
    return std::move(state->picture);
}

} // namespace plexmont
