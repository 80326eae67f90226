#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <cstdint>
#include <span>

namespace plexmont {

// A picture made small for the image list, upright and in sRGB, no larger than the box it was
// asked for (a smaller picture keeps its size). A null image: the file cannot be read as a
// picture, or it is too large to make small here.
struct ThumbnailPicture {
    QImage image;
    // The size the pixels were decoded at before the last shrink; for a JPEG, libjpeg's scaled
    // size, far below the picture's own.
    QSize decodedSize;
    // The file's data ended early or had errors: part of the picture is grey or wrong.
    bool damaged = false;
};

// JPEG through libjpeg's scaled decoding, PNG and BMP through the program's decoders and then
// shrunk, any other format Qt can read through Qt at a scaled size. Safe to call on any thread.
ThumbnailPicture decodeThumbnail(std::span<const std::uint8_t> bytes, int box);

// The same for a file, read whole; a null image for a file that cannot be read.
ThumbnailPicture decodeThumbnailFile(const QString& path, int box);

} // namespace plexmont
