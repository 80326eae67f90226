#include "testpictures.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace plexmont::test {

void makeOrientedJpeg(const QString& path, int orientation) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(Qt::blue);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 20; ++x) {
            image.setPixel(x, y, qRgb(255, 0, 0));
        }
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "JPG", 100));
    }
    // APP1 "Exif": a big-endian TIFF header and one IFD entry, Orientation (0x0112) SHORT.
    const char exif[] = {
        '\xFF', '\xE1', 0, 34, 'E', 'x', 'i', 'f', 0, 0,
        'M',    'M',    0, 42, 0,   0,   0,   8,   0, 1,
        '\x01', '\x12', 0, 3,  0,   0,   0,   1,   0, static_cast<char>(orientation),
        0,      0,      0, 0,  0,   0};
    jpeg.insert(2, QByteArray(exif, sizeof exif));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(jpeg);
}

} // namespace plexmont::test
