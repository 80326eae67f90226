#include "picture/mostpixels.h"

#include <algorithm>
#include <limits>

namespace plexmont {

namespace {

constexpr std::int64_t DeflateExpansion = 1032;

// fileBytes x perByte, held below the top of the type for any file size and above 0, which would
// say that there is no bound.
std::int64_t scaled(std::int64_t fileBytes, std::int64_t perByte) {
    const std::int64_t most = std::numeric_limits<std::int64_t>::max() / perByte;
    return std::clamp<std::int64_t>(fileBytes, 1, most) * perByte;
}

int pngChannels(int colorType) {
    switch (colorType) {
    case 0: // grey
    case 3: // palette
        return 1;
    case 4: // grey and alpha
        return 2;
    case 2: // RGB
        return 3;
    case 6: // RGBA
        return 4;
    default:
        return 0;
    }
}

bool pngDepthAllowed(int colorType, int bitDepth) {
    switch (colorType) {
    case 0:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
    case 3:
        return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
    case 2:
    case 4:
    case 6:
        return bitDepth == 8 || bitDepth == 16;
    default:
        return false;
    }
}

} // namespace

std::int64_t mostPngPixels(std::int64_t fileBytes, int colorType, int bitDepth) {
    if (!pngDepthAllowed(colorType, bitDepth)) {
        return 0;
    }
    const std::int64_t bitsPerPixel = std::int64_t{pngChannels(colorType)} * bitDepth;
    // Raw bytes >= pixels x bitsPerPixel / 8, so pixels <= inflated bits / bitsPerPixel.
    return scaled(fileBytes, DeflateExpansion * 8) / bitsPerPixel;
}

std::int64_t mostJpegPixels(std::int64_t fileBytes, bool arithmetic) {
    return arithmetic ? 0 : scaled(fileBytes, 8 * 64);
}

std::int64_t mostGifPixels(std::int64_t fileBytes) {
    return scaled(fileBytes, 4096);
}

std::int64_t mostJxlPixels(std::int64_t fileBytes) {
    return scaled(fileBytes, std::int64_t{1} << 26);
}

std::int64_t mostHevcPixels(std::int64_t codedBytes) {
    return scaled(codedBytes, 65'536);
}

std::int64_t mostAv1Pixels(std::int64_t codedBytes) {
    return scaled(codedBytes, 1'048'576);
}

} // namespace plexmont
