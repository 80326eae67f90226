#include "picture/codecs/jxldecoder.h"

#include <algorithm>
#include <cstring>
#include <jxl/decode.h>
#include <jxl/thread_parallel_runner.h>
#include <memory>
#include <new>

namespace plexmont {

namespace {

// libjxl keeps the frame in floating point, a plane a channel, with its own caches beside: up
// to this many bytes a pixel besides the bitmap.
constexpr std::int64_t LibraryBytesPerPixel = 24;

constexpr std::uint8_t ContainerSignature[] = {0x00, 0x00, 0x00, 0x0c, 'J',  'X',
                                               'L',  ' ',  0x0d, 0x0a, 0x87, 0x0a};

struct DecoderDestroy {
    void operator()(JxlDecoder* decoder) const { JxlDecoderDestroy(decoder); }
};
struct RunnerDestroy {
    void operator()(void* runner) const { JxlThreadParallelRunnerDestroy(runner); }
};

// The colour of the pixels libjxl hands over; nothing when that is plain sRGB, which the
// pixels need no conversion from.
std::vector<std::uint8_t> pixelProfile(const JxlDecoder& decoder) {
    JxlColorEncoding encoding{};
    if (JxlDecoderGetColorAsEncodedProfile(&decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA,
                                           &encoding) == JXL_DEC_SUCCESS &&
        (encoding.color_space == JXL_COLOR_SPACE_RGB ||
         encoding.color_space == JXL_COLOR_SPACE_GRAY) &&
        encoding.white_point == JXL_WHITE_POINT_D65 &&
        (encoding.color_space == JXL_COLOR_SPACE_GRAY ||
         encoding.primaries == JXL_PRIMARIES_SRGB) &&
        encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB) {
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

struct JxlState {
    std::unique_ptr<JxlDecoder, DecoderDestroy> decoder;
    std::unique_ptr<void, RunnerDestroy> runner;
    JxlPixelFormat format{};
    DecodedPicture picture;
    bool outputSet = false;
};

// The basic information read: the bitmap for the upright picture, given to libjxl to fill.
bool prepareBitmap(JxlState& state, const DecodeLimits& limits) {
    JxlBasicInfo info{};
    if (JxlDecoderGetBasicInfo(state.decoder.get(), &info) != JXL_DEC_SUCCESS) {
        return false;
    }
    // The stored sides; libjxl's turn swaps them for orientations 5 to 8.
    std::int64_t width = info.xsize;
    std::int64_t height = info.ysize;
    if (info.orientation >= JXL_ORIENT_TRANSPOSE) {
        std::swap(width, height);
    }
    if (!limits.allow(width, height) ||
        width * height > limits.maxLibraryBytes / LibraryBytesPerPixel) {
        return false;
    }
    const bool alpha = info.alpha_bits > 0;
    state.format = {alpha ? 4u : 3u, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    state.picture.bitmap = Bitmap(width, height, alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24);
    return true;
}

bool setOutput(JxlState& state) {
    Bitmap& bitmap = state.picture.bitmap;
    std::size_t size = 0;
    if (bitmap.isEmpty() ||
        JxlDecoderImageOutBufferSize(state.decoder.get(), &state.format, &size) !=
            JXL_DEC_SUCCESS ||
        size != static_cast<std::size_t>(bitmap.byteSize())) {
        return false;
    }
    // What libjxl cannot render of a file cut short stays grey.
    bitmap.fill({MissingGrey, MissingGrey, MissingGrey, 255});
    state.outputSet = JxlDecoderSetImageOutBuffer(state.decoder.get(), &state.format, bitmap.data(),
                                                  size) == JXL_DEC_SUCCESS;
    return state.outputSet;
}

DecodedPicture finished(JxlState& state) {
    swapRedAndBlue(state.picture.bitmap);
    return std::move(state.picture);
}

} // namespace

bool looksLikeJxl(std::span<const std::uint8_t> bytes) {
    return (bytes.size() >= 2 && bytes[0] == 0xff && bytes[1] == 0x0a) ||
           (bytes.size() >= sizeof ContainerSignature &&
            std::equal(std::begin(ContainerSignature), std::end(ContainerSignature),
                       bytes.begin()));
}

std::optional<DecodedPicture> decodeJxl(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits) {
    JxlState state;
    state.decoder.reset(JxlDecoderCreate(nullptr));
    state.runner.reset(
        JxlThreadParallelRunnerCreate(nullptr, JxlThreadParallelRunnerDefaultNumWorkerThreads()));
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
        return std::nullopt;
    }
    // The input is left open: a file cut short then asks for more (which the flush below
    // answers) rather than failing.
    for (;;) {
        switch (JxlDecoderProcessInput(decoder)) {
        case JXL_DEC_BASIC_INFO:
            if (!prepareBitmap(state, limits)) {
                return std::nullopt;
            }
            break;
        case JXL_DEC_COLOR_ENCODING:
            state.picture.iccProfile = pixelProfile(*decoder);
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER:
            if (!setOutput(state)) {
                return std::nullopt;
            }
            break;
        case JXL_DEC_FULL_IMAGE:
            // The first frame of an animation is the picture, as the converter takes it.
            return finished(state);
        case JXL_DEC_NEED_MORE_INPUT:
            // The file ends inside the frame: libjxl renders the groups that came, and the rest
            // from the coarse data before them.
            if (!state.outputSet || JxlDecoderFlushImage(decoder) != JXL_DEC_SUCCESS) {
                return std::nullopt;
            }
            state.picture.damage = Damage::EndsEarlyRough;
            return finished(state);
        case JXL_DEC_SUCCESS:
        case JXL_DEC_ERROR:
        default:
            // Ended without a frame, refused, or an event not asked for.
            return std::nullopt;
        }
    }
}

} // namespace plexmont
