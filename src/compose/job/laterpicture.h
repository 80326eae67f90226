#pragma once

#include "picture/bitmap.h"
#include "picture/decodedpicture.h"
#include "picture/picturerecord.h"

#include <QString>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plexmont {

class JpegRowReader;
class SrgbTransform;

// A picture that a join need not load before it writes: a JPEG of one scan, upright, whose file
// ends where its data does. Decoded by rows from the top as the writer paints them, it gives the
// very pixels that loading it whole gives, and nothing of it is held or parked in between.
struct LaterPicture {
    QString path;
    std::int64_t width = 0;
    std::int64_t height = 0;
    PixelFormat format = PixelFormat::Bgr24; // what loading it would give: from its file's name
    // The file as it was when its header was read: one changed since is not painted.
    PictureRecord record;
};

// The record of a join's input, the file opened once: its header, and for a JPEG whether it can
// be decoded by rows later, from its markers up to the first scan (within the header reader's
// bound: a JPEG whose markers go further is loaded) and its last two bytes.
PictureRecord readJoinRecord(const QString& path);
// The records of paths, read on `workers` threads, the caller's among them; an empty path gives
// an empty record (no file, no header).
std::vector<PictureRecord> readJoinRecords(const std::vector<QString>& paths, int workers);

// The picture of record as a LaterPicture, or nothing when it is to be loaded now: another format,
// a refused or damaged header, several scans, an EXIF turn, a colour profile that cannot be
// used, or a file that does not end with its end marker (a picture cut short is told at its turn).
std::optional<LaterPicture> laterPictureFor(const PictureRecord& record);
// The same for the file at path, read now.
std::optional<LaterPicture> laterPictureFor(const QString& path);

// A LaterPicture's rows, decoded as bands ask for them. Bands may be painted on several threads,
// but each picture's rows come in order from the top: a band waits until the rows above its own
// are decoded, and bands are begun from the top down, so the earliest band under way never
// waits.
class LaterRows {
public:
    explicit LaterRows(LaterPicture picture);
    ~LaterRows();
    LaterRows(const LaterRows&) = delete;
    LaterRows& operator=(const LaterRows&) = delete;

    const LaterPicture& picture() const { return picture_; }

    // Paints the picture into band with its top-left corner at (x, y) in the band's own
    // coordinates, as Bitmap::drawRows does. Raises JobError naming the picture when
    // its file can no longer be read as it was, and after abandon().
    void paintInto(Bitmap& band, std::int64_t x, std::int64_t y);
    // Painting failed somewhere: bands waiting for rows that will not come give up.
    void abandon();

    // Once every row is painted: the damage the file's data turned out to have.
    Damage damage() const;
    bool pixelsMissing() const;

private:
    void open();
    void decodeRows(Bitmap& band, std::int64_t x, std::int64_t y, std::int64_t first,
                    std::int64_t end);

    LaterPicture picture_;
    std::unique_ptr<JpegRowReader> reader_;
    std::unique_ptr<SrgbTransform> transform_;
    mutable std::mutex mutex_;
    std::condition_variable rowsDone_;
    std::int64_t next_ = 0; // the first row not yet decoded
    bool busy_ = false;     // a band is decoding rows from next_
    bool abandoned_ = false;
    Damage damage_ = Damage::None;
    bool pixelsMissing_ = false;
};

} // namespace plexmont
