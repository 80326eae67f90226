#pragma once

#include "compose/converter/converterbridge.h"
#include "compose/job/imageloader.h"
#include "compose/job/laterpicture.h"
#include "compose/layout/sizefold.h"
#include "picture/picturerecord.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace plexmont {

class WindowServices;

// The one loader of a combine job: loads its pictures on worker threads, ahead of the one being
// joined unless told to load each only when it is asked for, decoded by the program where it can,
// else converted into a temporary file of its own in the data folder. It hands them over
// strictly in list order. A picture's converter message is shown when the job takes that
// picture, never earlier. Small picture files go to the converter in groups, one process for
// several pictures, as its start-up costs more than converting them. At most two large pictures
// per worker, and about 256 MB of their pixels in all, wait ahead; converted small pictures wait up
// to a limit in bytes, those that turn out large as their temporary files. So a long list never
// fills the memory. Pictures of a join to a common size are scaled by the worker that loaded them,
// those that waited as their files when they are taken.
class PrefetchingLoader {
public:
    struct Entry {
        std::optional<QString> path; // nothing when the list no longer has the entry
        std::uint32_t backColor = 0;
        // The job may decode this picture itself while it paints the result: a picture that
        // allows it is only checked here, not loaded.
        bool mayDecodeLater = false;
        // For a join of pictures of a common size: from the size the picture is decoded at, the
        // size it is brought to; nothing keeps it as it is. Called on the workers: the one that
        // loads the picture scales it, and a failure waits for the picture's turn, after its
        // load messages.
        std::function<PictureSize(PictureSize)> scaledSize = {};
        // What was read of the file already, for this path; nothing reads it when the entry is
        // scheduled.
        std::optional<PictureRecord> record = {};
    };

    // How far the loader goes ahead of the picture asked for.
    enum class Ahead {
        Loads,     // up to two pictures per worker, within a weight
        WaitsTurn, // none: each picture is loaded when it is asked for
    };

    // entryAt is asked on the caller's thread, when an entry is scheduled. lastConversion, when
    // given, holds the log of the last conversion of a picture taken.
    PrefetchingLoader(ConverterLocation converter, QString dataFolder, int workers, int count,
                      std::function<Entry(int)> entryAt, WindowServices& window,
                      Ahead ahead = Ahead::Loads, ConverterLog* lastConversion = nullptr);
    // Stops the workers, waits for the conversions that run, and removes their files.
    ~PrefetchingLoader();
    PrefetchingLoader(const PrefetchingLoader&) = delete;
    PrefetchingLoader& operator=(const PrefetchingLoader&) = delete;

    // The picture of entry index, in increasing order of index. While it waits, the window keeps
    // processing its events. A picture left for the painting comes as later, with no bitmap.
    Bitmap take(int index, std::optional<LaterPicture>& later);
    // Pictures taken that were joined although damaged.
    int damagedPictures() const { return damaged_; }

private:
    struct Slot {
        Entry entry;
        std::int64_t weight = 0; // counts against the limit of what is scheduled ahead
        bool small = false;      // converted in a group with its small neighbours
        bool done = false;
        LoadedPicture result;
        std::optional<LaterPicture> later; // to decode while painting, instead of result
        // A small picture file that holds a large picture waits as its temporary BMP file and
        // is read when taken.
        QString convertedFile;
        std::int64_t convertedBytes = 0; // of a small picture, read or not, while it waits
        std::exception_ptr error;
        // Why the picture could not be scaled: raised at its turn, after its load messages.
        std::exception_ptr scalingError;
        // What the converter printed for it, when it was converted.
        std::optional<QString> converterLog;
    };

    void scheduleAhead(int index);
    std::vector<int> nextGroup();
    std::vector<Slot> loadGroup(const std::vector<ConversionFiles>& files,
                                const std::vector<Entry>& entries, bool small,
                                ConverterLog& log) const;
    void work();
    QString temporaryFile(int index) const;

    const ConverterLocation converter_;
    const QString dataFolder_;
    const int count_;
    const int workers_;
    const int job_;
    std::function<Entry(int)> entryAt_;
    WindowServices& window_;
    const Ahead ahead_;
    ConverterLog* const lastConversion_;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int, Slot> slots_;
    std::deque<int> queue_;
    int scheduled_ = -1;
    std::int64_t weightAhead_ = 0; // of the scheduled pictures not yet taken; caller's thread only
    std::int64_t largeWeightAhead_ = 0; // the part of it of large pictures
    std::int64_t convertedBytes_ = 0;   // of the converted small pictures not yet taken
    bool stopping_ = false;
    int damaged_ = 0; // caller's thread only
    std::vector<std::thread> threads_;
};

// The most bytes of decoded pictures that `workers` workers hold loaded ahead at once, for
// pictures of these decoded sizes in bytes.
std::int64_t mostLoadedAhead(std::vector<std::int64_t> pictureBytes, int workers);

} // namespace plexmont
