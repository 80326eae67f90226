#pragma once

#include <QString>
#include <cstdint>

namespace plexmont {

// A file's size in bytes, or -1 when nothing exists at the path.
std::int64_t fileSizeOf(const QString& path);

// The size of a regular file, or -1 when there is none at the path (a folder is no file).
std::int64_t regularFileSize(const QString& path);

// Whether the disk holding folder has (almost) no room left. A converter that runs out of room
// writes a truncated file, and says at most that a write failed, or nothing.
bool diskIsFull(const QString& folder);

} // namespace plexmont
