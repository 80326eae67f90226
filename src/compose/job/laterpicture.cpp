#include "compose/job/laterpicture.h"

#include "compose/converter/picturecheck.h"
#include "compose/job/joberror.h"
#include "picture/codecs/jpegrowreader.h"
#include "picture/color/colorprofile.h"
#include "picture/headerbytes.h"
#include "picture/pictureformats.h"
#include "platform/bytesource.h"
#include "platform/filemessages.h"
#include "platform/workerthreads.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace plexmont {

namespace {

// Larger files go to the converter, which reads them without holding the whole file.
constexpr std::int64_t LargestFileBytes = std::int64_t(1) << 30;

// A file of at most LargestFileBytes whose last bytes are a JPEG's end marker. A file cut short
// lacks it, and is loaded at its turn, where its damage is told.
bool endsWithEndMarker(const ByteSource& file) {
    if (file.size() < 4 || file.size() > static_cast<std::uint64_t>(LargestFileBytes)) {
        return false;
    }
    std::uint8_t tail[2] = {};
    file.read(file.size() - 2, tail);
    return tail[0] == 0xff && tail[1] == 0xd9;
}

// A reader past its header, set up for rows, for a file that can still be read later: one scan,
// no EXIF turn, a colour profile that can be used.
bool readsLater(JpegRowReader& reader) {
    if (!reader.readHeader(DecodeLimits{}) || reader.multipleScans() || reader.orientation() != 1) {
        return false;
    }
    if (!reader.iccProfile().empty() && !SrgbTransform::create(reader.iccProfile(), 8, false)) {
        return false;
    }
    return reader.start();
}

// Rows decoded at a time where they cannot go straight into the band.
constexpr std::int64_t RowsAtOnce = 32;

// What libjpeg reads of a JPEG's markers, from the bytes the header reader may read at most: a
// file is read further only for its pixels.
void readJpegMarkers(const ByteSource& file, PictureRecord& record) {
    if (record.header->format != HeaderFormat::Jpeg) {
        return;
    }
    try {
        const std::vector<std::uint8_t> head =
            file.bytes(0, std::min<std::uint64_t>(file.size(), HeaderBytes::MostBytes));
        JpegRowReader reader(head);
        const bool later = readsLater(reader);
        record.orientation = reader.orientation();
        record.colorProfile = !reader.iccProfile().empty();
        record.rowsLater = later && endsWithEndMarker(file) &&
                           reader.width() == record.header->width &&
                           reader.height() == record.header->height;
    } catch (...) {
        // Unreadable, or no memory for libjpeg: loaded now, where the cause is told with the
        // picture's name.
        record.rowsLater = false;
    }
}

} // namespace

PictureRecord readJoinRecord(const QString& path) {
    return readPictureRecord(path, readJpegMarkers);
}

std::vector<PictureRecord> readJoinRecords(const std::vector<QString>& paths, int workers) {
    std::vector<PictureRecord> records(paths.size());
    if (paths.empty()) {
        return records;
    }
    std::atomic<std::size_t> next{0};
    // Each header costs a few reads that wait for the disk more than for a core.
    runOnThreads(std::clamp<int>(workers, 1, static_cast<int>(paths.size())), [&] {
        for (std::size_t k = next++; k < paths.size(); k = next++) {
            if (!paths[k].isEmpty()) {
                records[k] = readJoinRecord(paths[k]);
            }
        }
    });
    return records;
}

std::optional<LaterPicture> laterPictureFor(const PictureRecord& record) {
    if (!record.rowsLater || refusedPicture(record)) {
        return std::nullopt;
    }
    return LaterPicture{record.path, record.header->width, record.header->height,
                        pixelFormatForFile(record.path), record};
}

std::optional<LaterPicture> laterPictureFor(const QString& path) {
    return laterPictureFor(readJoinRecord(path));
}

LaterRows::LaterRows(LaterPicture picture) : picture_(std::move(picture)) {}

LaterRows::~LaterRows() = default;

void LaterRows::open() {
    struct stat info {};
    const bool same = ::stat(QFile::encodeName(picture_.path).constData(), &info) == 0 &&
                      picture_.record.sameFile(info);
    if (same) {
        reader_ = std::make_unique<JpegRowReader>(picture_.path);
    }
    if (!same || !readsLater(*reader_) || reader_->width() != picture_.width ||
        reader_->height() != picture_.height) {
        throw JobError(
            quoted(picture_.path) +
            QStringLiteral(" changed or went away while the pictures were being joined."));
    }
    if (!reader_->iccProfile().empty()) {
        transform_ = SrgbTransform::create(reader_->iccProfile(), 8, false);
    }
}

void LaterRows::paintInto(Bitmap& band, std::int64_t x, std::int64_t y) {
    const std::int64_t first = std::max<std::int64_t>(0, -y);
    const std::int64_t end = std::min(picture_.height, band.height() - y);
    if (first >= end) {
        return;
    }
    {
        std::unique_lock lock(mutex_);
        rowsDone_.wait(lock, [&] { return abandoned_ || (next_ >= first && !busy_); });
        if (abandoned_) {
            throw JobError(
                quoted(picture_.path) +
                QStringLiteral(" was not joined: joining stopped on a failure before it."));
        }
        if (next_ != first) {
            throw std::logic_error("LaterRows: rows asked for twice");
        }
        busy_ = true;
    }
    Damage damage = Damage::None;
    bool pixelsMissing = false;
    try {
        if (first == 0) {
            open();
        }
        decodeRows(band, x, y, first, end);
        if (end == picture_.height) {
            reader_->finish();
            damage = reader_->damage();
            pixelsMissing = reader_->pixelsMissing();
            reader_.reset();
            transform_.reset();
        }
    } catch (...) {
        abandon();
        throw;
    }
    {
        std::lock_guard lock(mutex_);
        next_ = end;
        busy_ = false;
        if (end == picture_.height) {
            damage_ = damage;
            pixelsMissing_ = pixelsMissing;
        }
    }
    rowsDone_.notify_all();
}

void LaterRows::decodeRows(Bitmap& band, std::int64_t x, std::int64_t y, std::int64_t first,
                           std::int64_t end) {
    const std::int64_t width = picture_.width;
    // Rows that land whole in a 24-bit band are decoded straight into it.
    if (band.format() == PixelFormat::Bgr24 && x >= 0 && x + width <= band.width()) {
        std::vector<std::uint8_t*> rows;
        for (std::int64_t row = first; row < end; ++row) {
            rows.push_back(band.row(y + row) + x * 3);
        }
        reader_->readRows(rows.data(), std::ssize(rows));
        if (transform_) {
            for (std::uint8_t* row : rows) {
                transform_->convert(row, row, width);
            }
        }
        return;
    }
    Bitmap decoded(width, std::min(RowsAtOnce, end - first), PixelFormat::Bgr24);
    std::vector<std::uint8_t*> rows;
    for (std::int64_t top = first; top < end; top += decoded.height()) {
        const std::int64_t count = std::min(decoded.height(), end - top);
        rows.clear();
        for (std::int64_t k = 0; k < count; ++k) {
            rows.push_back(decoded.row(k));
        }
        reader_->readRows(rows.data(), count);
        if (transform_) {
            transform_->convert(decoded.row(0), decoded.row(0), count * width);
        }
        band.drawRows(decoded, x, y + top, 0, std::min(band.height(), y + top + count));
    }
}

void LaterRows::abandon() {
    {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
    }
    rowsDone_.notify_all();
}

Damage LaterRows::damage() const {
    std::lock_guard lock(mutex_);
    return damage_;
}

bool LaterRows::pixelsMissing() const {
    std::lock_guard lock(mutex_);
    return pixelsMissing_;
}

} // namespace plexmont
