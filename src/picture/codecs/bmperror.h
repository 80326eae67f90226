#pragma once

#include <stdexcept>

namespace plexmont {

// Raised when a BMP file cannot be read or written; the text names the file and the reason.
class BmpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace plexmont
