#include "compose/job/prefetchingloader.h"

#include "compose/converter/groupconversion.h"
#include "compose/converter/picturecheck.h"
#include "compose/job/joberror.h"
#include "compose/job/temporaryfiles.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/pictureheader.h"
#include "picture/picturerecord.h"
#include "platform/filestatus.h"
#include "platform/stoprequest.h"
#include "platform/windowservices.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace plexmont {

namespace {

// Each loader names its files apart from those of another job running at the same time.
std::atomic<int> jobCounter{0};

// A picture file this small converts in far less time than the converter takes to start, so
// such pictures go to the converter in groups.
constexpr std::int64_t SmallFileBytes = 256 * 1024;
constexpr std::size_t GroupPictures = 64;
constexpr std::size_t MinimumGroup = 16;
constexpr std::int64_t GroupBytes = 1024 * 1024;
// What a picture weighs while it is scheduled ahead of the join: a small one its file size and a
// little more, any other as much as a large picture file or, for a picture of many pixels, more.
// Twice LargeWeight per worker is scheduled.
constexpr std::int64_t PictureOverhead = 16 * 1024;
constexpr std::int64_t LargeWeight = 4 * 1024 * 1024;
// A converted small picture up to this size is read by the worker; a larger one (a small file
// can hold a large picture) waits as its file and is read when the job takes it. Workers start
// no further group while the converted pictures waiting to be taken hold convertedLimit.
constexpr std::int64_t ReadAheadBytes = 1024 * 1024;
constexpr std::int64_t ConvertedLimit = 256 * 1024 * 1024;
// What the pictures of one group that a worker decodes or reads may hold in memory, scaled where
// they are scaled; past it the rest of the group waits as converted files.
constexpr std::int64_t GroupDecodedBytes = 64 * 1024 * 1024;

// A large picture weighs more than LargeWeight once its pixels take more than this many times it
// (64 MB), so that the pixels waiting ahead stay within this many times the weight scheduled,
// however large each picture is.
constexpr std::int64_t PixelBytesPerWeight = 16;
// Large pictures ahead weigh at most this together, about 256 MB of pixels, however many workers
// there are: the memory a join says it needs holds one picture beside the bands, not one for each
// core of the machine.
constexpr std::int64_t LargeWeightAhead = 4 * LargeWeight;

// The weight of a picture file, and whether it is small. A large picture that is scaled weighs
// as the larger of its decoded and its scaled pixels, which the worker holds at once. A small one
// keeps the weight of its file: what its group holds in memory, scaled, is counted as it is held.
std::pair<std::int64_t, bool> weighPictureFile(const PrefetchingLoader::Entry& entry) {
    const PictureRecord& record = *entry.record;
    if (record.regularFile() && record.fileBytes <= SmallFileBytes &&
        canConvertTogether(record.path)) {
        return {record.fileBytes + PictureOverhead, true};
    }
    const std::optional<PictureHeader>& header = record.header;
    std::int64_t pixels = header ? std::min(header->pixels(), largestPicture()) : 0;
    if (header && entry.scaledSize) {
        const PictureSize scaled =
            entry.scaledSize({record.uprightWidth(), record.uprightHeight()});
        // Past the largest picture the resampler refuses it and nothing more is held.
        pixels = std::max(pixels, static_cast<std::int64_t>(
                                      std::min(static_cast<double>(scaled.width) * scaled.height,
                                               static_cast<double>(largestPicture()))));
    }
    return {std::max(LargeWeight, pixels * 4 / PixelBytesPerWeight), false};
}

// Brings a picture a worker loaded to the size its entry asks for. A failure is returned, the
// picture kept as it was, so that the picture's load messages still come first at its turn.
std::exception_ptr scaleAsAsked(const PrefetchingLoader::Entry& entry, Bitmap& picture) {
    if (!entry.scaledSize || picture.isEmpty()) {
        return nullptr;
    }
    try {
        scaleForJoin(*entry.path, picture, entry.scaledSize({picture.width(), picture.height()}));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// What the converter printed for the pictures a worker just loaded; nothing when none ran.
std::optional<QString> ranConverter(const ConverterLog& log) {
    return log.text().isEmpty() ? std::nullopt : std::optional(log.text());
}

} // namespace

std::int64_t mostLoadedAhead(std::vector<std::int64_t> pictureBytes, int workers) {
    // What is scheduled stops at a weight, so the largest pictures hold the most; the picture
    // asked for counts, whatever it weighs.
    std::sort(pictureBytes.begin(), pictureBytes.end(), std::greater<>());
    const std::int64_t limit =
        std::min(2 * std::int64_t{std::max(1, workers)} * LargeWeight, LargeWeightAhead);
    std::int64_t weight = 0;
    std::int64_t held = 0;
    for (const std::int64_t bytes : pictureBytes) {
        if (held > 0 && weight >= limit) {
            break;
        }
        weight += std::max(LargeWeight, bytes / PixelBytesPerWeight);
        held += bytes;
    }
    return held;
}

PrefetchingLoader::PrefetchingLoader(ConverterLocation converter, QString dataFolder, int workers,
                                     int count, std::function<Entry(int)> entryAt,
                                     WindowServices& window, Ahead ahead,
                                     ConverterLog* lastConversion)
    : converter_(std::move(converter)), dataFolder_(std::move(dataFolder)), count_(count),
      workers_(std::max(1, workers)), job_(++jobCounter), entryAt_(std::move(entryAt)),
      window_(window), ahead_(ahead), lastConversion_(lastConversion) {
    for (int i = 0; i < workers_; ++i) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Refused by the system (an address-space limit): fewer workers take the same queue.
            if (threads_.empty()) {
                throw;
            }
            break;
        }
    }
}

PrefetchingLoader::~PrefetchingLoader() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    for (const auto& [index, slot] : slots_) {
        if (!slot.convertedFile.isEmpty()) {
            QFile::remove(slot.convertedFile);
        }
    }
}

QString PrefetchingLoader::temporaryFile(int index) const {
    return temporaryfiles::convertedAhead(dataFolder_, job_, index);
}

void PrefetchingLoader::scheduleAhead(int index) {
    const std::int64_t limit = 2 * workers_ * LargeWeight;
    // Refilled in bulk, so that the workers find whole groups of small pictures waiting.
    if (scheduled_ >= index && weightAhead_ > limit / 2) {
        return;
    }
    std::vector<std::pair<int, Slot>> added;
    // The picture asked for is always scheduled, whatever it weighs.
    while (scheduled_ < count_ - 1 &&
           (scheduled_ < index || (ahead_ == Ahead::Loads && weightAhead_ < limit &&
                                   largeWeightAhead_ < std::min(limit, LargeWeightAhead)))) {
        const int next = ++scheduled_;
        Slot slot;
        slot.entry = entryAt_(next);
        if (slot.entry.path &&
            (!slot.entry.record || slot.entry.record->path != *slot.entry.path)) {
            slot.entry.record = readJoinRecord(*slot.entry.path);
        }
        if (slot.entry.path) {
            std::tie(slot.weight, slot.small) = weighPictureFile(slot.entry);
        } else {
            slot.weight = PictureOverhead;
            slot.done = true;
        }
        weightAhead_ += slot.weight;
        if (!slot.small) {
            largeWeightAhead_ += slot.weight;
        }
        added.emplace_back(next, std::move(slot));
    }
    if (added.empty()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        for (auto& [next, slot] : added) {
            if (!slot.done) {
                queue_.push_back(next);
            }
            slots_[next] = std::move(slot);
        }
    }
    changed_.notify_all();
}

Bitmap PrefetchingLoader::take(int index, std::optional<LaterPicture>& later) {
    scheduleAhead(index);
    Slot slot;
    {
        std::unique_lock lock(mutex_);
        while (!slots_[index].done) {
            // Short waits with the window's events in between keep it responsive, and let a
            // stop asked for meanwhile (the window closing) end the wait.
            changed_.wait_for(lock, std::chrono::milliseconds(20));
            if (!slots_[index].done) {
                lock.unlock();
                window_.processEvents();
                throwIfStopRequested();
                lock.lock();
            }
        }
        // A conversion that a stop cut short reports no error of its own.
        throwIfStopRequested();
        slot = std::move(slots_[index]);
        slots_.erase(index);
        convertedBytes_ -= slot.convertedBytes;
    }
    changed_.notify_all();
    weightAhead_ -= slot.weight;
    if (!slot.small) {
        largeWeightAhead_ -= slot.weight;
    }
    if (slot.error) {
        std::rethrow_exception(slot.error);
    }
    if (!slot.entry.path) {
        throw JobError(QStringLiteral("The list of pictures changed while they were being "
                                      "combined: picture %1 is no longer in it.")
                           .arg(index + 1));
    }
    if (slot.later) {
        later = std::move(slot.later);
        return {};
    }
    if (lastConversion_ && slot.converterLog) {
        lastConversion_->clear();
        lastConversion_->appendText(*slot.converterLog);
    }
    damaged_ += showLoadMessages(slot.result, window_) ? 1 : 0;
    if (slot.scalingError) {
        std::rethrow_exception(slot.scalingError);
    }
    if (!slot.convertedFile.isEmpty()) {
        Bitmap picture = readConvertedPicture(*slot.entry.path, slot.convertedFile);
        if (const std::exception_ptr error = scaleAsAsked(slot.entry, picture)) {
            std::rethrow_exception(error);
        }
        return picture;
    }
    return std::move(slot.result.bitmap);
}

// The pictures a worker converts next, taken from the front of the queue: one picture, or a
// group of small ones with the same background. A group takes its share of the small pictures
// waiting, so that every worker gets some. Called with the lock held and the queue not empty.
std::vector<int> PrefetchingLoader::nextGroup() {
    std::vector<int> group{queue_.front()};
    queue_.pop_front();
    const Slot& first = slots_[group.front()];
    if (!first.small) {
        return group;
    }
    const std::size_t workers = static_cast<std::size_t>(workers_);
    // A few pictures left at the end are not split further: each process costs its start-up.
    const std::size_t waiting = queue_.size() + 1;
    const std::size_t share = std::clamp<std::size_t>(
        (waiting + workers - 1) / workers, std::min(waiting, MinimumGroup), GroupPictures);
    std::int64_t bytes = first.weight;
    while (group.size() < share && !queue_.empty()) {
        const Slot& next = slots_[queue_.front()];
        if (!next.small || next.entry.backColor != first.entry.backColor ||
            bytes + next.weight > GroupBytes) {
            break;
        }
        bytes += next.weight;
        group.push_back(queue_.front());
        queue_.pop_front();
    }
    return group;
}

// Loads a large picture, or a group of small ones: those the job may decode while painting are
// only checked, those the program decodes itself are decoded one by one, the others go to one
// converter process. A large picture's converted result is read here; a small one's is read here
// up to a size, larger ones wait as their files, and both count against the limit of what waits.
// Each picture read here is scaled as soon as it is read, and what the group holds in memory counts
// the scaled pictures.
std::vector<PrefetchingLoader::Slot>
PrefetchingLoader::loadGroup(const std::vector<ConversionFiles>& files,
                             const std::vector<Entry>& entries, bool small,
                             ConverterLog& log) const {
    const std::uint32_t backColor = entries.front().backColor;
    std::vector<Slot> loaded(files.size());
    std::vector<ConversionFiles> toConvert;
    std::vector<std::size_t> converted;
    std::int64_t heldBytes = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const PictureRecord& record = *entries[k].record;
        if (entries[k].mayDecodeLater) {
            loaded[k].later = laterPictureFor(record);
            if (loaded[k].later) {
                continue;
            }
        }
        // A picture refused before conversion gets its message from the group's conversion. Small
        // files can hold large pictures: past a limit, the rest of the group waits as converted
        // files, as converted pictures do.
        if (heldBytes < GroupDecodedBytes && !refusedPicture(record) && programMayDecode(record) &&
            decodeIntoLoaded(files[k].input, backColor, loaded[k].result)) {
            loaded[k].scalingError = scaleAsAsked(entries[k], loaded[k].result.bitmap);
            heldBytes += loaded[k].result.bitmap.byteSize();
            loaded[k].convertedBytes = loaded[k].result.bitmap.byteSize();
            continue;
        }
        toConvert.push_back(files[k]);
        converted.push_back(k);
    }
    if (toConvert.empty()) {
        return loaded;
    }
    std::vector<ConversionReport> reports;
    std::exception_ptr error;
    try {
        reports = convertPictures(converter_, toConvert, backColor, log);
    } catch (...) {
        error = std::current_exception();
    }
    for (std::size_t j = 0; j < converted.size(); ++j) {
        Slot& result = loaded[converted[j]];
        const ConversionFiles& file = toConvert[j];
        if (error) {
            QFile::remove(file.output);
            result.error = error;
            continue;
        }
        result.result.conversion = reports[j];
        result.convertedBytes = std::max<std::int64_t>(0, fileSizeOf(file.output));
        if (small && (result.convertedBytes > ReadAheadBytes || heldBytes >= GroupDecodedBytes)) {
            result.convertedFile = file.output;
            continue;
        }
        try {
            result.result.bitmap = readConvertedPicture(file.input, file.output);
        } catch (...) {
            result.error = std::current_exception();
            continue;
        }
        result.scalingError = scaleAsAsked(entries[converted[j]], result.result.bitmap);
        result.convertedBytes = result.result.bitmap.byteSize();
        heldBytes += result.convertedBytes;
    }
    return loaded;
}

void PrefetchingLoader::work() {
    ConverterLog log;
    for (;;) {
        log.clear();
        std::vector<int> group;
        std::vector<ConversionFiles> files;
        std::vector<Entry> entries;
        bool small = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] {
                return stopping_ || (!queue_.empty() && (convertedBytes_ < ConvertedLimit ||
                                                         !slots_[queue_.front()].small));
            });
            if (stopping_) {
                return;
            }
            group = nextGroup();
            for (int index : group) {
                entries.push_back(slots_[index].entry);
            }
            for (std::size_t k = 0; k < group.size(); ++k) {
                files.push_back({*entries[k].path, temporaryFile(group[k]), &*entries[k].record});
            }
            small = slots_[group.front()].small;
        }
        std::vector<Slot> loaded;
        std::exception_ptr error;
        try {
            loaded = loadGroup(files, entries, small, log);
        } catch (...) {
            error = std::current_exception(); // no memory for the group's own bookkeeping
        }
        std::lock_guard lock(mutex_);
        for (std::size_t k = 0; k < group.size(); ++k) {
            Slot& slot = slots_[group[k]];
            if (error) {
                slot.error = error;
            } else {
                slot.result = std::move(loaded[k].result);
                slot.later = std::move(loaded[k].later);
                slot.error = loaded[k].error;
                slot.scalingError = loaded[k].scalingError;
                slot.convertedFile = loaded[k].convertedFile;
                // Only small pictures count against the limit of converted pictures waiting; a
                // large one's weight holds its place.
                slot.convertedBytes = small ? loaded[k].convertedBytes : 0;
            }
            slot.converterLog = ranConverter(log);
            convertedBytes_ += slot.convertedBytes;
            slot.done = true;
        }
        changed_.notify_all();
    }
}

} // namespace plexmont
