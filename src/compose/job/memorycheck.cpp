#include "compose/job/memorycheck.h"

#include "compose/job/prefetchingloader.h"
#include "picture/codecs/rowbands.h"
#include "platform/bandmemory.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace plexmont {

namespace {

// The threads a join starts for each worker: one loading pictures (ahead of the join where there
// are several), one painting and encoding bands; and the few of its own and of the libraries.
constexpr std::int64_t ThreadsPerWorker = 2;
constexpr std::int64_t OtherThreads = 2;
// A decoded picture, at most.
constexpr std::int64_t PictureBytesPerPixel = 4;

bool addressSpaceLimited() {
    rlimit limit{};
    return ::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

} // namespace

std::int64_t memoryHeldNow() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return 0;
    }
    const QByteArray key = addressSpaceLimited() ? "VmSize:" : "VmRSS:";
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
        if (line.startsWith(key)) {
            const QList<QByteArray> words = line.mid(key.size()).simplified().split(' ');
            return words.value(0).toLongLong() * 1024; // in kB
        }
    }
    return 0;
}

namespace {

QString gigabytes(std::int64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0 * 1024.0), 'f', 1);
}

} // namespace

std::int64_t joinMemoryNeed(std::span<const PictureSize> declared, const JoinPlan& plan,
                            PictureWriter writer, int workers, std::int64_t available) {
    return joinMemoryNeed(declared, plan, writer, workers, available, memoryHeldNow());
}

std::int64_t joinMemoryNeed(std::span<const PictureSize> declared, const JoinPlan& plan,
                            PictureWriter writer, int workers, std::int64_t available,
                            std::int64_t held, bool lossless) {
    // A picture that cannot fit on its own is left out at its turn, with a message naming it.
    // Beside the largest picture that fits, which the job holds while it keeps or parks it, the
    // workers hold what they loaded ahead.
    std::int64_t largest = 0;
    std::vector<std::int64_t> fitting;
    for (const PictureSize& size : declared) {
        const std::int64_t bytes = size.width * size.height * PictureBytesPerPixel;
        if (bytes <= available) {
            largest = std::max(largest, bytes);
            fitting.push_back(bytes);
        }
    }
    const std::int64_t threads =
        std::int64_t{std::max(1, workers)} * ThreadsPerWorker + OtherThreads;
    std::int64_t stored = 0;
    for (const std::int64_t bytes : fitting) {
        stored = std::min(PicturesInMemory, stored + bytes);
    }
    const std::int64_t ahead = workers > 1 ? mostLoadedAhead(std::move(fitting), workers) : 0;
    // Sides up to 2^31 - 1 each, and gaps of up to a billion pixels: counted where nothing
    // overflows.
    const double pixels = static_cast<double>(plan.width) * static_cast<double>(plan.height);
    // No more bands than the joined picture's rows, painted, filtered and encoded; the heap
    // keeps freed no more than it held.
    const auto bands = static_cast<std::int64_t>(
        std::min(static_cast<double>(BandBytesInFlight), pixels * PictureBytesPerPixel * 3));
    const std::int64_t keptFree = std::min<std::int64_t>(HeapKeptFreeBytes, bands + stored);
    const std::int64_t fixed =
        held + threads * std::int64_t{ThreadStackBytes} + stored + bands + keptFree + ahead;
    const OutputTraits& traits = outputTraits(writer);
    const double whole =
        pixels * (lossless && traits.losslessBytesPerPixel > 0 ? traits.losslessBytesPerPixel
                                                               : traits.wholeBytesPerPixel);
    const double need = static_cast<double>(fixed + largest) + whole;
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
