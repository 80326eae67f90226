#pragma once

#include <QString>
#include <optional>

namespace plexmont {

// Why a file cannot be given to the converter as a picture: it is not a regular file (a folder,
// a device, a pipe the converter would wait on for ever), or it declares more pixels than this
// computer can hold. Nothing when it may be converted; a missing file is left to the converter,
// whose message says so. The text names the picture.
std::optional<QString> refusedPicture(const QString& path);

} // namespace plexmont
