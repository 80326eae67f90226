#pragma once

#include "picture/headerbytes.h"
#include "picture/pictureheader.h"

#include <optional>

namespace plexmont {

// The header of a HEIC, HEIF or AVIF file (an ISO base media "ftyp" box with a HEIF brand), read
// through the header reader's budget. Nothing for another file or one it cannot make sense of.
// Raises ByteRangeError where a read passes the file's end or the budget.
std::optional<PictureHeader> readHeifHeader(HeaderBytes& bytes);

} // namespace plexmont
