#pragma once

#include <QString>
#include <sys/types.h>

namespace plexmont {

// What a file that is not a regular one is, for a message: "it is a folder", "it is a named pipe,
// not a file", "it is a device, not a file", ...
QString nonRegularFileKind(mode_t mode);

} // namespace plexmont
