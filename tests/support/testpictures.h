#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

namespace plexmont::test {

// A JPEG (40 x 20 unless told) whose EXIF block asks for the given orientation (1 to 8): the
// top-left quarter red, the rest blue, so that a turn shows where the quarter went.
void makeOrientedJpeg(const QString& path, int orientation, QSize size = QSize(40, 20));

// A small PNG whose header declares width x height grey pixels, with only the first rows' data:
// a file of a few kilobytes that asks a reader for gigabytes.
void makeDeclaredHugePng(const QString& path, int width, int height);

// Runs the program's converter with these arguments (options first make pictures that Qt cannot
// write) and fails the test unless it ends well.
void runConverter(const QStringList& arguments);

} // namespace plexmont::test
