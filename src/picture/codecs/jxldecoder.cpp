#include "picture/codecs/jxldecoder.h"

#include "picture/color/gammaprofile.h"
#include "picture/jxlheader.h"
#include "picture/pictureheader.h"
#include "platform/workerthreads.h"

#include <algorithm>
#include <atomic>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <utility>

namespace plexmont {

namespace {

// What libjxl holds besides the bitmap that it renders the rows into: 4.7 to 5.7 bytes a
// pixel measured on photos of 35 and 96 megapixels from cjxl, lossy and lossless. (Its pixel
// callback costs 15 more: libjxl 0.7 keeps the whole frame behind it.)
constexpr std::int64_t LibraryBytesPerPixel = 8;

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

std::string sidesText(std::int64_t width, std::int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

[[noreturn]] void refuse(const std::string& why) {
    throw PictureRefused(why);
}

// Whether libjxl's pixels are sRGB's. A gamma near 1/2.2 counts, as in a PNG: it is the gAMA
// most writers put in sRGB files, which cjxl keeps, and djxl hands its values on unconverted.
bool srgbPixels(const JxlColorEncoding& encoding) {
    const bool gray = encoding.color_space == JXL_COLOR_SPACE_GRAY;
    const bool srgbCurve = encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB ||
                           (encoding.transfer_function == JXL_TRANSFER_FUNCTION_GAMMA &&
                            srgbFileGamma(encoding.gamma));
    return (gray || encoding.color_space == JXL_COLOR_SPACE_RGB) &&
           encoding.white_point == JXL_WHITE_POINT_D65 &&
           (gray || encoding.primaries == JXL_PRIMARIES_SRGB) && srgbCurve;
}

// The colour of the pixels libjxl hands over; nothing when that is sRGB, which the pixels need
// no conversion from.
std::vector<std::uint8_t> pixelProfile(const JxlDecoder& decoder) {
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(&decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        srgbPixels(encoding)) {
        return {};
    }
    std::size_t size = 0;
    if (JxlDecoderGetICCProfileSize(&decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) !=
            JXL_DEC_SUCCESS ||
        size == 0) {
        return {};
    }
    std::vector<std::uint8_t> profile(size);
    if (JxlDecoderGetColorAsICCProfile(&decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                       profile.data(), size) != JXL_DEC_SUCCESS) {
        return {};
    }
    return profile;
}

struct JxlState {
    std::unique_ptr<JxlDecoder, DecoderDestroy> decoder;
    std::unique_ptr<void, RunnerDestroy> runner;
    PictureHeader header;
    JxlPixelFormat format{};
    DecodedPicture picture;
    bool outputSet = false;
};

// libjxl's RGB(A) rows, packed, swapped in place into the bitmap's BGR(A).
void swapRedAndBlue(Bitmap& bitmap) {
    const int channels = bitmap.bytesPerPixel();
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* pixel = bitmap.row(y);
        for (std::int64_t x = 0; x < bitmap.width(); ++x, pixel += channels) {
            std::swap(pixel[0], pixel[2]);
        }
    }
}

// The sides that come out, upright.
std::pair<std::int64_t, std::int64_t> uprightSides(const PictureHeader& header) {
    return header.quarterTurn ? std::pair{header.height, header.width}
                              : std::pair{header.width, header.height};
}

// Everything that can be said of the file from its header, before libjxl starts.
PictureHeader checkedHeader(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    const std::optional<PictureHeader> header = readPictureHeader(bytes);
    if (!header || header->format != HeaderFormat::Jxl) {
        refuse("its JPEG XL header is damaged");
    }
    const auto [width, height] = uprightSides(*header);
    // The job refuses these sizes before decoding, in its own words; the thumbnails do not.
    if (refuseDeclaredSize(*header, 0) == SizeRefusal::NotInFile) {
        refuse("its size, " + sidesText(width, height) + " pixels, is more than its bytes hold");
    }
    if (!limits.allow(width, height)) {
        refuse("it has " + sidesText(width, height) + " pixels, more than the program decodes (" +
               std::to_string(limits.maxPixels / 1'000'000) + " megapixels, " +
               std::to_string(limits.maxSide) + " pixels a side)");
    }
    if (header->pixels() > limits.maxLibraryBytes / LibraryBytesPerPixel) {
        refuse("decoding its " + sidesText(width, height) + " pixels would take libjxl more than " +
               std::to_string(limits.maxLibraryBytes / 1'000'000) + " MB");
    }
    return *header;
}

// libjxl's basic information against the header's: the same stored sides.
void prepareBitmap(JxlState& state) {
    JxlBasicInfo info{};
    if (JxlDecoderGetBasicInfo(state.decoder.get(), &info) != JXL_DEC_SUCCESS) {
        refuse("its JPEG XL header is damaged");
    }
    const auto [width, height] = uprightSides(state.header);
    std::int64_t libraryWidth = info.xsize;
    std::int64_t libraryHeight = info.ysize;
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) {
        std::swap(libraryWidth, libraryHeight);
    }
    if (libraryWidth != width || libraryHeight != height) {
        refuse("libjxl reads it as " + sidesText(libraryWidth, libraryHeight) +
               " pixels where its header declares " + sidesText(width, height));
    }
    const bool alpha = info.alpha_bits > 0;
    state.format = {alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    state.picture.bitmap = Bitmap(width, height, alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24);
}

// The job decodes on several workers at once: each decode takes a share of the cores rather than
// a thread per core, which on 16 workers made 16 x 16 threads whose stacks alone passed an
// address-space limit that the join's memory was well within.
std::atomic<int> decodesUnderWay{0};

class DecodeShare {
public:
    DecodeShare() : others_(decodesUnderWay.fetch_add(1)) {}
    ~DecodeShare() { decodesUnderWay.fetch_sub(1); }
    DecodeShare(const DecodeShare&) = delete;
    DecodeShare& operator=(const DecodeShare&) = delete;

    std::size_t threads() const {
        return static_cast<std::size_t>(std::max(1, usableCores() / (others_ + 1)));
    }

private:
    int others_;
};

} // namespace

DecodedPicture decodeJxlOrRefuse(std::span<const std::uint8_t> bytes, const DecodeLimits& limits) {
    JxlState state;
    state.header = checkedHeader(bytes, limits);
    state.decoder.reset(JxlDecoderCreate(nullptr));
    const DecodeShare share;
    state.runner.reset(JxlThreadParallelRunnerCreate(nullptr, share.threads()));
    if (!state.decoder || !state.runner) {
        throw std::bad_alloc();
    }
    JxlDecoder* decoder = state.decoder.get();
    if (JxlDecoderSubscribeEvents(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING |
                                               JXL_DEC_FULL_IMAGE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetParallelRunner(decoder, JxlThreadParallelRunner, state.runner.get()) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetUnpremultiplyAlpha(decoder, JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder, bytes.data(), bytes.size()) != JXL_DEC_SUCCESS) {
        throw std::bad_alloc(); // libjxl could not set itself up
    }
    Bitmap& bitmap = state.picture.bitmap;
    // The input is left open: a file cut short then asks for more (which the flush below
    // answers) rather than failing.
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            prepareBitmap(state);
            break;
        case JXL_DEC_COLOR_ENCODING:
            state.picture.iccProfile = pixelProfile(*decoder);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            // Set once: the first frame is the picture, as the converter takes it. What libjxl
            // cannot render of a file cut short stays grey.
            std::size_t size = 0;
            if (state.outputSet || bitmap.isEmpty() ||
                JxlDecoderImageOutBufferSize(decoder, &state.format, &size) != JXL_DEC_SUCCESS ||
                size != static_cast<std::size_t>(bitmap.byteSize())) {
                refuse("libjxl cannot hand over its pixels");
            }
            bitmap.fill({MissingGrey, MissingGrey, MissingGrey, 255});
            if (JxlDecoderSetImageOutBuffer(decoder, &state.format, bitmap.data(), size) !=
                JXL_DEC_SUCCESS) {
                refuse("libjxl cannot hand over its pixels");
            }
            state.outputSet = true;
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            swapRedAndBlue(bitmap);
            return std::move(state.picture);
        case JXL_DEC_NEED_MORE_INPUT:
            // The file ends inside the frame: libjxl renders the groups that came, and the rest
            // from the coarse data before them.
            if (!state.outputSet) {
                refuse("the file ends before its first frame");
            }
            if (JxlDecoderFlushImage(decoder) != JXL_DEC_SUCCESS) {
                refuse("the file ends before enough of the picture came to draw it");
            }
            swapRedAndBlue(bitmap);
            state.picture.damage = Damage::EndsEarlyRough;
            return std::move(state.picture);
        case JXL_DEC_SUCCESS:
            refuse("it holds no frame");
        case JXL_DEC_ERROR:
        default:
            refuse("libjxl finds its data damaged");
        }
    }
}

DecodeLimits jxlLimits() {
    DecodeLimits limits;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0) {
        limits.maxLibraryBytes =
            std::max(limits.maxLibraryBytes, static_cast<std::int64_t>(pages) * pageSize / 2);
    }
    return limits;
}

std::optional<DecodedPicture> decodeJxl(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits) {
    try {
        return decodeJxlOrRefuse(bytes, limits);
    } catch (const PictureRefused&) {
        return std::nullopt;
    }
}

} // namespace plexmont
