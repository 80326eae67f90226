#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace plexmont {

// When the picture was taken as the payload of a JPEG's APP1 segment records it: DateTimeOriginal
// (0x9003) of the Exif directory, else DateTime (0x0132) of the first directory. EXIF keeps no
// time zone, so the time is taken as this computer's local time. Nothing when the block records
// neither date, or cannot be read.
std::optional<QDateTime> exifDateTaken(std::span<const std::uint8_t> app1);

// The same for a JPEG file, reading its marker segments up to the first EXIF block and never the
// compressed picture. Nothing when the file is not a JPEG, cannot be read or records no date.
std::optional<QDateTime> jpegDateTaken(const QString& path);

} // namespace plexmont
