#pragma once

#include "picture/codecs/codecerror.h"

namespace plexmont {

// What the BMP reader and writer raise when a file cannot be read or written.
using BmpError = CodecError;

} // namespace plexmont
