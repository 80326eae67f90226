#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace plexmont::test {

struct HostilePicture {
    QString name;
    QByteArray bytes;
};

// Small files made to cost memory or time: "text-chunks.png" (a valid small PNG carrying about
// 2,000 zTXt chunks, each inflating to about 1 MB), "endless-chunk.png" (a tEXt chunk whose length
// says 2^31-1), "declares-30000.png" and "declares-30000.jpg" (about 20 KB, IHDR/SOF 30000 x
// 30000), "large-header.bmp" (a truncated BMP whose header declares 30000 x 30000, 24-bit),
// "iccp-bomb.png" (an iCCP chunk inflating to about 1 GB), "over-inflating.png" (a 64 x 64 picture
// whose IDAT inflates to about 1 GB). Each with its name's extension.
std::vector<HostilePicture> hostilePictures();

// The same kinds at most 100 KB each, the bombs inflating to less, for the fuzzer's seeds.
std::vector<HostilePicture> smallHostilePictures();

// A valid JPEG and PNG (photo-like noise, some hundreds of pixels a side) to cut at many offsets.
QByteArray goodJpeg(bool progressive);
QByteArray goodPng(bool interlaced);

} // namespace plexmont::test
