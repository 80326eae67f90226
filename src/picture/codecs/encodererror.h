#pragma once

#include "picture/codecs/codecerror.h"

namespace plexmont {

// What the output writers raise when a picture cannot be saved.
using EncoderError = CodecError;

} // namespace plexmont
