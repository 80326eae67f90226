#pragma once

#include "picture/bitmap.h"

#include <cstdint>
#include <stdexcept>

namespace plexmont {

// A picture too large for the resampler; what() says why, in words that follow its name.
class ScalingRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The picture resampled to width x height with libswscale's Lanczos filter (three lobes), in
// its own format. Alpha is straight: the colours are scaled premultiplied, so that transparent
// pixels lend none of their colour to their neighbours. Raises ScalingRefused for a side or a
// size the resampler cannot take, and JobStopped, between bands of rows, once a stop is asked for.
Bitmap scaledPicture(const Bitmap& picture, std::int64_t width, std::int64_t height);

} // namespace plexmont
