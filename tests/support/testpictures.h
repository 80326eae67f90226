#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

namespace plexmont::test {

// A JPEG (40 x 20 unless told) whose EXIF block asks for the given orientation (1 to 8): the
// top-left quarter red, the rest blue, so that a turn shows where the quarter went.
void makeOrientedJpeg(const QString& path, int orientation, QSize size = QSize(40, 20));

// The payload of a JPEG's APP1 segment: an EXIF block in the given byte order whose first
// directory holds DateTime (0x0132) and points to an Exif directory holding DateTimeOriginal
// (0x9003). A tag whose text is empty is left out, and the Exif directory with it when it has
// none.
QByteArray exifDateBlock(bool bigEndian, const QByteArray& dateTimeOriginal,
                         const QByteArray& dateTime);

// A 16 x 8 JPEG written by Qt with an APP1 segment of the payload right after its SOI marker.
void makeJpegWithApp1(const QString& path, const QByteArray& payload);

// A width x height JPEG of one grey, arithmetic-coded by libjpeg: flat blocks cost it a fraction
// of a bit each, far less than Huffman coding's one bit at the least.
QByteArray arithmeticJpeg(int width, int height);

// A small PNG whose header declares width x height grey pixels, with only the first rows' data:
// a file of a few kilobytes that asks a reader for gigabytes.
void makeDeclaredHugePng(const QString& path, int width, int height);

// Embeds an ICC colour profile, as it is given, in the JPEG (an APP2 segment after SOI) or PNG
// (an iCCP chunk after IHDR) at path.
void embedColorProfile(const QString& path, const QByteArray& profile);

// A w x h PNG (or whatever the name's extension asks Qt for) of one dark green, at path, which it
// returns; fails the test when it cannot be written.
QString solidPicture(const QString& path, int w, int h);

// Runs the program's converter with these arguments (options first make pictures that Qt cannot
// write) and fails the test unless it ends well.
void runConverter(const QStringList& arguments);

} // namespace plexmont::test
