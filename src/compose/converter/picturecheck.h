#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace plexmont {

struct PictureRecord;

// Why a file cannot be given to the converter, or to the program's own decoders, as a picture: it
// is not a regular file (a folder, a device, a pipe the converter would wait on for ever), or its
// header declares more pixels than its bytes can hold (a damaged file or a bomb), more than the
// largest picture allowed, or more than this computer can hold. Only the header is read, a bounded
// number of bytes. A file that cannot be looked at (missing, a link that leads to no file or round
// a loop) is refused with the reason. Nothing when it may be read. The text names the picture.
std::optional<QString> refusedPicture(const QString& path);
// The same from what was read of the file already, without looking at it again.
std::optional<QString> refusedPicture(const PictureRecord& record);

// The largest picture the program reads, in pixels; DefaultLargestPicture until set. The
// command line's --max-megapixels and the window's setting set it for the whole process.
constexpr std::int64_t DefaultLargestPicture = 500'000'000;
std::int64_t largestPicture();
void setLargestPicture(std::int64_t pixels);

} // namespace plexmont
