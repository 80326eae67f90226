#pragma once

#include "picture/headerbytes.h"
#include "picture/pictureheader.h"

#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// The header of a file the recogniser takes for JPEG XL, bare or in its container (the codestream
// in one jxlc box or spread over jxlp boxes), read through the header reader's budget: the size,
// its orientation, alpha, bit depth and animation from the image metadata, no frame decoded.
// Nothing for a file whose boxes or header do not hold together. Raises ByteRangeError where a read
// passes the file's end or the budget.
std::optional<PictureHeader> readJxlHeader(HeaderBytes& bytes);

} // namespace plexmont
