#include "picture/codecs/heifdecoder.h"

#include "picture/heifheader.h"

#include <algorithm>
#include <climits>
#include <libheif/heif.h>
#include <memory>
#include <mutex>
#include <new>
#include <string>

namespace plexmont {

namespace {

// libheif's YCbCr planes (up to 4:4:4 with alpha at 16 bits) and its interleaved 8-bit copy come
// to at most this many bytes a pixel beside the bitmap.
constexpr std::int64_t LibraryBytesPerPixel = 12;

// libheif's plug-ins are registered once for the process; the count is never released, so that
// a decode on another thread at exit does not meet them freed.
void initialiseLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};

// Every refusal of libheif's, its memory errors too, which a hostile box size causes as often
// as a real lack: the converter, reading through the same libheif, then has its say.
bool failed(const heif_error& error) {
    return error.code != heif_error_Ok;
}

std::vector<std::uint8_t> rawProfile(const heif_image_handle& handle) {
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(&handle);
    if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC) {
        return {};
    }
    std::vector<std::uint8_t> profile(heif_image_handle_get_raw_color_profile_size(&handle));
    if (profile.empty() ||
        failed(heif_image_handle_get_raw_color_profile(&handle, profile.data()))) {
        return {};
    }
    return profile;
}

// libheif's interleaved RGB(A) rows into the bitmap's BGR(A) rows.
void copyPixels(const std::uint8_t* pixels, int stride, Bitmap& bitmap) {
    const int channels = bitmap.bytesPerPixel();
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        const std::uint8_t* in = pixels + y * stride;
        std::uint8_t* out = bitmap.row(y);
        for (std::int64_t x = 0; x < bitmap.width(); ++x, in += channels, out += channels) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            if (channels == 4) {
                out[3] = in[3];
            }
        }
    }
}

// Alpha stored premultiplied is divided out: the bitmap's alpha is straight.
void unpremultiply(Bitmap& bitmap) {
    for (std::int64_t y = 0; y < bitmap.height(); ++y) {
        std::uint8_t* pixel = bitmap.row(y);
        for (std::int64_t x = 0; x < bitmap.width(); ++x, pixel += 4) {
            const unsigned alpha = pixel[3];
            if (alpha == 0 || alpha == 255) {
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                pixel[c] = static_cast<std::uint8_t>(
                    std::min(255u, (pixel[c] * 255u + alpha / 2) / alpha));
            }
        }
    }
}

// Why the program reads no further, in words that follow the file's name.
std::string refusal(const HeifLayout& layout, std::size_t fileBytes) {
    if (layout.contradictory) {
        return std::string(HeifContradiction) + ": the file is damaged, or made to use up memory";
    }
    return "it declares " + std::to_string(layout.width) + " x " + std::to_string(layout.height) +
           " pixels, more than its " + std::to_string(fileBytes) +
           " bytes can hold: the file is damaged, or made to use up memory";
}

} // namespace

std::optional<DecodedPicture> decodeHeif(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits) {
    // The boxes are checked before libheif reads them: it would decode a grid's tiles however
    // often they are referenced, into a canvas of whatever size the grid declares.
    const std::optional<HeifLayout> layout = readHeifLayout(bytes);
    if (layout && layout->refused()) {
        throw PictureRefused(refusal(*layout, bytes.size()));
    }
    if (layout && !limits.allow(layout->width, layout->height)) {
        return std::nullopt;
    }
    initialiseLibheif();
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context) {
        throw std::bad_alloc();
    }
    // libheif's own side limit, for what the boxes did not tell.
    heif_context_set_maximum_image_size_limit(
        context.get(), static_cast<int>(std::min<std::int64_t>(limits.maxSide, INT_MAX)));
    // The bytes outlive the context, which reads from them in place.
    if (failed(heif_context_read_from_memory_without_copy(context.get(), bytes.data(), bytes.size(),
                                                          nullptr))) {
        return std::nullopt;
    }
    heif_image_handle* primary = nullptr;
    if (failed(heif_context_get_primary_image_handle(context.get(), &primary))) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    // The size after libheif's rotation and crop, which the decoded picture has.
    std::int64_t width = heif_image_handle_get_width(handle.get());
    std::int64_t height = heif_image_handle_get_height(handle.get());
    // libheif 1.15 tells a grid's size from its ispe alone, which a writer may leave out; the
    // grid's own description, which libheif decodes to, is in the layout.
    if (layout && (width == 0 || height == 0)) {
        width = layout->width;
        height = layout->height;
    }
    if (!limits.allow(width, height) ||
        width * height > limits.maxLibraryBytes / LibraryBytesPerPixel) {
        // Boxes the header reader gave up on (more of them than it walks) are not handed on
        // unchecked: the converter would decode them through the same libheif, larger still.
        if (!layout) {
            throw PictureRefused("its boxes are more than the program reads, so its size "
                                 "cannot be checked: the file is damaged, or made to use up "
                                 "memory");
        }
        return std::nullopt;
    }
    // An alpha item of another size than the picture covers pixels nobody can tell: the
    // picture is joined without it and named as damaged, rather than given a guessed
    // transparency.
    const bool alphaOfAnotherSize = layout && layout->alphaOfAnotherSize;
    const bool alpha =
        heif_image_handle_has_alpha_channel(handle.get()) != 0 && !alphaOfAnotherSize;
    const std::unique_ptr<heif_decoding_options, OptionsFree> options(
        heif_decoding_options_alloc());
    if (!options) {
        throw std::bad_alloc();
    }
    options->convert_hdr_to_8bit = 1;
    // libheif decodes a grid into planes of the whole canvas and then interleaves them, about
    // 4.5 bytes a pixel beside the bitmap: the tiles are hidden items, which libheif 1.15 does
    // not hand out to be decoded one by one into the bitmap.
    heif_image* decoded = nullptr;
    if (failed(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB,
                                 alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                                 options.get()))) {
        return std::nullopt;
    }
    const std::unique_ptr<heif_image, ImageRelease> image(decoded);
    int stride = 0;
    const std::uint8_t* pixels =
        heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const PixelFormat format = alpha ? PixelFormat::Bgra32 : PixelFormat::Bgr24;
    if (!pixels || heif_image_get_bits_per_pixel(image.get(), heif_channel_interleaved) !=
                       8 * bytesPerPixel(format)) {
        return std::nullopt;
    }
    const int decodedWidth = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int decodedHeight = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (decodedWidth != width || decodedHeight != height) {
        // The converter reads it through the same libheif, with the same disagreement.
        throw PictureRefused("its picture is " + std::to_string(decodedWidth) + " x " +
                             std::to_string(decodedHeight) + " pixels, not the " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " it declares: the file is damaged");
    }
    if (stride < width * bytesPerPixel(format)) {
        return std::nullopt;
    }
    DecodedPicture picture;
    picture.bitmap = Bitmap(width, height, format);
    copyPixels(pixels, stride, picture.bitmap);
    if (alpha && heif_image_is_premultiplied_alpha(image.get())) {
        unpremultiply(picture.bitmap);
    }
    picture.iccProfile = rawProfile(*handle);
    if (alphaOfAnotherSize || heif_image_get_decoding_warnings(image.get(), 0, nullptr, 0) > 0) {
        picture.damage = Damage::DataErrors;
    }
    return picture;
}

} // namespace plexmont
