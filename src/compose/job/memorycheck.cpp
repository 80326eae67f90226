#include "compose/job/memorycheck.h"

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>

namespace plexmont {

namespace {

// The pictures kept in memory before the rest are parked, and what the writer's bands and the
// program itself take.
constexpr std::int64_t FixedBytes = 192 * 1024 * 1024;
// A decoded picture, at most.
constexpr std::int64_t PictureBytesPerPixel = 4;
// The joined picture and what the encoder builds beside it: GIF its palette indexes and
// libimagequant's rows, WebP its YUV planes and work buffers.
constexpr std::int64_t GifBytesPerPixel = 6;
constexpr std::int64_t WebpBytesPerPixel = 8;

QString gigabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', 1);
}

} // namespace

std::int64_t joinMemoryNeed(std::span<const PictureSize> declared, const JoinPlan& plan,
                            PictureWriter writer, std::int64_t available) {
    // A picture that cannot fit on its own is left out at its turn, with a message naming it;
    // pictures loaded ahead that do not fit together wait for memory as files, or are left out
    // the same way. Only the largest picture that fits is needed at once.
    std::int64_t largest = 0;
    for (const PictureSize& size : declared) {
        const std::int64_t bytes = size.width * size.height * PictureBytesPerPixel;
        if (bytes <= available) {
            largest = std::max(largest, bytes);
        }
    }
    // Sides up to 2^31 - 1 each, and gaps of up to a billion pixels: counted where nothing
    // overflows.
    const double pixels = static_cast<double>(plan.width) * static_cast<double>(plan.height);
    double whole = 0;
    if (writer == PictureWriter::Gif) {
        whole = pixels * GifBytesPerPixel;
    } else if (writer == PictureWriter::Webp) {
        whole = pixels * WebpBytesPerPixel;
    }
    const double need = static_cast<double>(FixedBytes + largest) + whole;
    const auto most = static_cast<double>(std::numeric_limits<std::int64_t>::max() / 2);
    return static_cast<std::int64_t>(std::min(need, most));
}

std::optional<QString> joinTooLarge(const JoinPlan& plan) {
    if (static_cast<double>(plan.width) * static_cast<double>(plan.height) <=
        static_cast<double>(LargestJoinedPicture)) {
        return std::nullopt;
    }
    return QStringLiteral("The joined picture would have %1 x %2 pixels, more than the largest "
                          "joined picture allowed (%3 megapixels).")
        .arg(plan.width)
        .arg(plan.height)
        .arg(LargestJoinedPicture / 1'000'000);
}

std::int64_t memoryAvailable() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::int64_t available = pages > 0 && pageSize > 0 ? static_cast<std::int64_t>(pages) * pageSize
                                                       : std::numeric_limits<std::int64_t>::max();
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        available = std::min(available, static_cast<std::int64_t>(limit.rlim_cur));
    }
    return available;
}

std::optional<QString> memoryShortfall(std::int64_t need, std::int64_t available) {
    if (need <= available) {
        return std::nullopt;
    }
    return QStringLiteral("Joining these pictures needs %1 GB of memory; this computer has %2 GB.")
        .arg(gigabytes(need), gigabytes(available));
}

} // namespace plexmont
