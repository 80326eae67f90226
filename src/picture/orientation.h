#pragma once

#include "picture/bitmap.h"

namespace plexmont {

// The picture turned and mirrored so that it stands as an EXIF orientation (1 to 8) says it is to
// be seen; 5 to 8 swap width and height. Orientation 1, or a value out of range, returns it as it
// is.
Bitmap orientUpright(Bitmap picture, int orientation);

} // namespace plexmont
