#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <random>
#include <vector>

namespace plexmont::test {

// A side x side picture of noise in ImageMagick's own uncompressed format: only the converter
// reads it, and at 3000 x 3000 that takes it a good part of a second. False when it cannot be
// written.
inline bool writeNoisePicture(const QString& path, int side) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(QStringLiteral("id=ImageMagick  version=1.0\nclass=DirectClass  colors=0  "
                              "matte=False\ncolumns=%1  rows=%1  depth=8\n"
                              "colorspace=sRGB\ncompression=None\n\f\n:\x1a")
                   .arg(side)
                   .toLatin1());
    std::mt19937 random(7);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(side) * 3 / 4 + 1);
    for (int y = 0; y < side; ++y) {
        for (std::uint32_t& word : row) {
            word = random();
        }
        file.write(reinterpret_cast<const char*>(row.data()), qint64(side) * 3);
    }
    return file.flush() && file.error() == QFileDevice::NoError;
}

} // namespace plexmont::test
