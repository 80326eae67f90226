/*
 * Turns a picture into a one-frame GIF in stages that each feed the next: size check, output file,
 * palette choice, one index per pixel, then encoding. libimagequant pulls pixels out of the bitmap
 * through a row callback, and cgif pushes encoded bytes into the file sink through another. The
 * row-source overload paints a bitmap and passes it to the bitmap overload, which does the saving.
 * Failures surface as CodecError, with the library's own last message preferred over a generic
 * one.
 */
#include "picture/codecs/gifwriter.h"

#include "picture/pictureformats.h"
#include "platform/filesink.h"

#include <cgif.h>
#include <climits>
#include <libimagequant.h>
#include <memory>
#include <new>
#include <string>

namespace plexmont {

namespace {

// libimagequant takes at most INT_MAX / 4 pixels in one picture.
constexpr std::int64_t MaxQuantizedPixels = INT_MAX / 4;

// cgif takes 0 for success, so the sink's true is turned round. The sink holds on to the cause of
// a failed write, which writeGifFile asks for once cgif is closed.
int writeToSink(void* context, const std::uint8_t* data, const std::size_t size) {
    return static_cast<FileSink*>(context)->write(data, size) ? 0 : -1;
}

// Hands libimagequant one row at a time as opaque RGBA, so the picture is never copied whole.
void readRow(liq_color out[], int y, int width, void* user) {
    const auto& bitmap = *static_cast<const Bitmap*>(user);
    const std::uint8_t* in = bitmap.row(y);
    const int step = bitmap.bytesPerPixel();
    for (int x = 0; x < width; ++x, in += step) {
        // The bitmap stores blue first: bytes 10, 20, 30 become red 30, green 20, blue 10. With 4
        // bytes a pixel, the step passes over the alpha byte unread.
        out[x] = liq_color{in[2], in[1], in[0], 255};
    }
}

// Each message replaces the one before, so the text nearest to the failure is what remains.
void keepLastMessage(const liq_attr*, const char* message, void* user) {
    *static_cast<std::string*>(user) = message;
}

std::string liqErrorText(liq_error error, const std::string& logged) {
    if (!logged.empty()) {
        return logged;
    }
    switch (error) {
    case LIQ_OUT_OF_MEMORY:
        return "not enough memory to reduce the colours";
    case LIQ_ABORTED:
        return "colour reduction was stopped";
    default:
        return "colour reduction failed (libimagequant error " + std::to_string(error) + ")";
    }
}

// One deleter serves all three handle types: the overload is picked by the pointer's type.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

} // namespace

namespace {

// A picture no GIF can hold is refused before any of it is painted.
void checkGifSize(std::int64_t width, std::int64_t height, const QString& path) {
    const auto failed = [&](CodecFailure reason, const std::string& words = {}) {
        return CodecError(Codec::Gif, reason, path, 0, words);
    };
    if (width == 0 || height == 0) {
        throw failed(CodecFailure::Empty);
    }
    if (width > largestSide(PictureWriter::Gif) || height > largestSide(PictureWriter::Gif)) {
        throw failed(CodecFailure::SideTooLong);
    }
    // The product is taken in 64 bits, as two 16-bit sides can exceed 32: 65535 x 65535 is
    // 4,294,836,225. The limit is 536,870,911, so 20000 x 20000 passes and 30000 x 20000 is
    // refused.
    const std::int64_t pixels = width * height; // both sides fit 16 bits
    if (pixels > MaxQuantizedPixels) {
        throw failed(CodecFailure::TooLarge,
                     "a GIF can have at most " + std::to_string(MaxQuantizedPixels) +
                         " pixels, this picture has " + std::to_string(pixels));
    }
}

} // namespace

void writeGifFile(const RowSource& rows, const QString& path) {
    checkGifSize(rows.width(), rows.height(), path);
    writeGifFile(paintWhole(rows), path);
}

void writeGifFile(const Bitmap& bitmap, const QString& path) {
    const std::int64_t width = bitmap.width();
    const std::int64_t height = bitmap.height();
    const auto failed = [&](CodecFailure reason, const std::string& words = {}) {
        return CodecError(Codec::Gif, reason, path, 0, words);
    };
    // Checked here too, since callers can come with a bitmap directly. The narrowing casts further
    // down rely on it.
    checkGifSize(width, height, path);
    const std::int64_t pixels = width * height;

    // The file comes first: a missing folder is told at once, not after the colour reduction.
    FileSink sink(path);
    if (!sink.created()) {
        throw CodecError(Codec::Gif, CodecFailure::CannotCreate, path, sink.error());
    }

    // Declared ahead of the libimagequant handles, so it is destroyed after them: the log callback
    // keeps a pointer to it.
    std::string logged;
    std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
    if (!attr) {
        throw failed(CodecFailure::OutOfMemory, "not enough memory to reduce the colours");
    }
    liq_set_log_callback(attr.get(), keepLastMessage, &logged);
    // The image calls readRow for its pixels, so the bitmap must stay alive and unchanged through
    // the remapping. The const_cast only fits the void pointer; readRow never writes. A gamma of
    // 0.0 selects the library's default.
    std::unique_ptr<liq_image, LiqDeleter> image(
        liq_image_create_custom(attr.get(), readRow, const_cast<Bitmap*>(&bitmap),
                                static_cast<int>(width), static_cast<int>(height), 0.0));
    if (!image) {
        throw failed(CodecFailure::OutOfMemory, liqErrorText(LIQ_OUT_OF_MEMORY, logged));
    }
    liq_result* quantized = nullptr;
    const liq_error quantizeError = liq_image_quantize(image.get(), attr.get(), &quantized);
    std::unique_ptr<liq_result, LiqDeleter> result(quantized);
    if (quantizeError != LIQ_OK || !result) {
        throw failed(CodecFailure::LibraryFailed, liqErrorText(quantizeError, logged));
    }

    // One palette index per pixel is what cgif takes; it is the one full-size buffer of a save.
    const auto indexBytes = static_cast<std::size_t>(pixels);
    std::unique_ptr<std::uint8_t[]> indexes(new (std::nothrow) std::uint8_t[indexBytes]);
    if (!indexes) {
        // Whole megabytes, rounded down: 3000 x 2000 pixels need 6,000,000 bytes, told as 5 MB.
        throw failed(CodecFailure::OutOfMemory, "not enough memory for " +
                                                    std::to_string(indexBytes / (1024 * 1024)) +
                                                    " MB of palette indexes");
    }
    const liq_error remapError =
        liq_write_remapped_image(result.get(), image.get(), indexes.get(), indexBytes);
    if (remapError != LIQ_OK) {
        throw failed(CodecFailure::LibraryFailed, liqErrorText(remapError, logged));
    }
    // Read after remapping: the last refinement of the colours happens there.
    const liq_palette* palette = liq_get_palette(result.get());
    // Entry i takes bytes 3i to 3i + 2, so entry 255 ends at 767, the last byte. Entries past the
    // palette's count stay black.
    std::uint8_t rgb[256 * 3] = {};
    for (unsigned int i = 0; i < palette->count && i < 256; ++i) {
        rgb[i * 3] = palette->entries[i].r;
        rgb[i * 3 + 1] = palette->entries[i].g;
        rgb[i * 3 + 2] = palette->entries[i].b;
    }

    CGIF_Config config{};
    config.pGlobalPalette = rgb;
    config.numGlobalPaletteEntries = static_cast<std::uint16_t>(palette->count);
    config.width = static_cast<std::uint16_t>(width);
    config.height = static_cast<std::uint16_t>(height);
    config.pWriteFn = writeToSink;
    config.pContext = &sink;
    CGIF* gif = cgif_newgif(&config);
    // Starts as an error, so a null from cgif_newgif counts as a failure.
    int gifResult = CGIF_ERROR;
    if (gif) {
        CGIF_FrameConfig frame{};
        frame.pImageData = indexes.get();
        gifResult = cgif_addframe(gif, &frame);
        // Always called: it writes the frame and the trailer, and frees cgif's memory.
        const int closeResult = cgif_close(gif);
        // An error from adding the frame is kept rather than overwritten by the result of closing.
        if (gifResult == CGIF_OK) {
            gifResult = closeResult;
        }
    }
    // Asked before cgif's result: a failed write also makes cgif fail, but only the sink knows the
    // system's reason.
    if (sink.error() != 0) {
        throw CodecError(Codec::Gif, CodecFailure::CannotWrite, path, sink.error());
    }
    if (gifResult != CGIF_OK) {
        if (gifResult == CGIF_EALLOC || !gif) {
            throw failed(CodecFailure::OutOfMemory, "not enough memory to encode the GIF");
        }
        throw failed(CodecFailure::LibraryFailed,
                     "the GIF encoder failed (cgif error " + std::to_string(gifResult) + ")");
    }
    if (!sink.finish()) {
        throw CodecError(Codec::Gif, CodecFailure::CannotWrite, path, sink.error());
    }
}

} // namespace plexmont
