#pragma once

#include <stdexcept>

namespace plexmont {

// Raised by the output writers when a picture cannot be saved; the text is meant for the user.
class EncoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace plexmont
