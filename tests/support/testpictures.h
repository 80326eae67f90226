#pragma once

#include <QString>

namespace plexmont::test {

// A 40 x 20 JPEG whose EXIF block asks for the given orientation (1 to 8): the top-left quarter
// red, the rest blue, so that a turn shows where the quarter went.
void makeOrientedJpeg(const QString& path, int orientation);

// A small PNG whose header declares width x height grey pixels, with only the first rows' data:
// a file of a few kilobytes that asks a reader for gigabytes.
void makeDeclaredHugePng(const QString& path, int width, int height);

} // namespace plexmont::test
