// Feeds arbitrary bytes, as the payload of a JPEG's APP1 segment, to the EXIF readers: the date
// taken and the orientation. They must answer or find nothing, never crash or read out of
// bounds.
#include "picture/exif/exifdate.h"
#include "picture/exif/exiforientation.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> app1(data, size);
    const std::optional<QDateTime> taken = plexmont::exifDateTaken(app1);
    volatile qint64 sink = taken ? taken->toMSecsSinceEpoch() : 0;
    sink = sink + plexmont::exifOrientation(app1);
    return 0;
}
