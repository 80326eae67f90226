#pragma once

#include "picture/bitmap.h"
#include "picture/decodedpicture.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace plexmont {

// The whole of a regular file of at most 1 GB, or nothing for a larger file, a folder, a FIFO or
// a file that cannot be read.
std::optional<std::vector<std::uint8_t>> readPictureFile(const QString& path);

// Decodes JPEG, PNG, BMP, HEIC/HEIF/AVIF and JPEG XL pictures inside the program, recognised by
// their first bytes, not by their names; a damaged JPEG, PNG, HEIF or JPEG XL file comes with its
// damage. Nothing for bytes it leaves to the
// converter. With a cover box above 0 a JPEG is decoded at the smallest scale that still covers
// it (decodeJpegToCover), for thumbnails. Raises BitmapError or std::bad_alloc when there is not
// the memory for a picture within the limits.
std::optional<DecodedPicture> decodePicture(std::span<const std::uint8_t> bytes,
                                            const DecodeLimits& limits = {}, int coverBox = 0);

// A decoded picture as the converter would hand it over: in sRGB, upright, and for a colour
// background (backColor not 0) flattened onto it at 24 bits. Nothing when its colour profile
// cannot be used, so that the converter takes the picture.
std::optional<Bitmap> finishPicture(DecodedPicture picture, std::uint32_t backColor);

// decodeInProgram's answer: the picture (with its damage), or nothing when the converter is to
// read it.
struct ProgramPicture {
    Bitmap bitmap;
    Damage damage = Damage::None;
    bool pixelsMissing = false;
};

// A picture file read and decoded inside the program, at the pixel format its name calls for
// (pixelFormatForFile), or nothing when the converter is to read it: an unknown format or
// variant, one too large for the limits or for its bytes. A JPEG XL is never left to the
// converter, which cannot read one: what is not decoded of it raises PictureRefused. Raises
// BitmapError or std::bad_alloc when there is not the memory for it, so that the caller can name
// the picture. Safe to call on any thread.
std::optional<ProgramPicture> decodeInProgram(const QString& path, std::uint32_t backColor);

} // namespace plexmont
