#include "picture/codecs/pngdecoder.h"

#include "picture/color/colorprofile.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <memory>
#include <png.h>
#include <vector>

namespace plexmont {

namespace {

// Everything the decoding touches lives here, on the heap, so that nothing in the frame that
// libpng's errors jump back to changes after the jump point.
struct PngState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    bool warned = false;
    DecodedPicture picture;
    std::vector<png_bytep> rows;
    std::unique_ptr<SrgbTransform> deepTransform;
    std::vector<std::uint16_t> deepPixels;

    ~PngState() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

void readBytes(png_structp png, png_bytep target, png_size_t count) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    if (count > state->bytes.size() - state->position) {
        png_error(png, "the file ends early");
    }
    std::copy_n(state->bytes.begin() + static_cast<std::ptrdiff_t>(state->position), count, target);
    state->position += count;
}

[[noreturn]] void leave(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void noteWarning(png_structp png, png_const_charp) {
    static_cast<PngState*>(png_get_error_ptr(png))->warned = true;
}

} // namespace

std::optional<DecodedPicture> decodePng(std::span<const std::uint8_t> bytes,
                                        const DecodeLimits& limits) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
        return std::nullopt;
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
        return std::nullopt;
    }
    png_set_read_fn(png, state.get(), readBytes);
    png_set_user_limits(
        png, static_cast<png_uint_32>(std::min<std::int64_t>(limits.maxSide, 0x7fffffff)),
        static_cast<png_uint_32>(std::min<std::int64_t>(limits.maxSide, 0x7fffffff)));
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (!limits.allow(width, height)) {
        return std::nullopt;
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profileLength = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profileLength) && profile) {
        state->picture.iccProfile.assign(profile, profile + profileLength);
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
        static_cast<png_size_t>(width) * bytesPerPixel(format) * channelBytes) {
        return std::nullopt;
    }
    state->picture.bitmap = Bitmap(width, height, format);
    Bitmap& bitmap = state->picture.bitmap;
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
            png_read_image(png, state->rows.data());
        }
        for (png_uint_32 y = 0; y < height; ++y) {
            if (passes == 1) {
                png_read_row(png, state->rows[0], nullptr);
            }
            state->deepTransform->convert(state->rows[passes > 1 ? y : 0], bitmap.row(y), width);
        }
        state->picture.iccProfile.clear();
    } else {
        state->rows.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            state->rows[y] = bitmap.row(y);
        }
        png_read_image(png, state->rows.data());
    }
    png_read_end(png, nullptr);
    if (state->warned) {
        return std::nullopt;
    }
    return std::move(state->picture);
}

} // namespace plexmont
