#pragma once

#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>

namespace plexmont {

// Thumbnails kept on disk between runs the way desktop file managers keep theirs: under
// thumbnails/ in the user's cache folder, one PNG per picture named by the MD5 of its file URI,
// carrying the URI and the file's modification time, so that thumbnails made by other programs
// serve this one and the other way round. Files that cannot be read are noted under
// fail/plexmont/. Safe to use from several threads: every write goes through a file of its own
// that is renamed into place.
class ThumbnailDiskCache {
public:
    // The size folders the desktop shares: a thumbnail fits a square of this side.
    static constexpr int NormalSide = 128;
    static constexpr int LargeSide = 256;

    // folder is the thumbnails folder itself, such as ~/.cache/thumbnails.
    explicit ThumbnailDiskCache(QString folder);

    // $XDG_CACHE_HOME/thumbnails, or ~/.cache/thumbnails.
    static QString userFolder();

    // The side of the thumbnails kept for a list that shows them at most `side` pixels large;
    // 0 when they would be larger than any the desktop keeps.
    static int sideFor(int side);

    // What the cache holds for the picture file as it was at modifiedSeconds: a thumbnail of
    // sideFor(side), a null image for a file noted as unreadable, nothing when it holds none.
    std::optional<QImage> read(const QString& path, std::int64_t modifiedSeconds, int side) const;
    // Keeps the thumbnail, or the note that the file cannot be read (a null image). Nothing is
    // said when the cache cannot be written: the thumbnail is made again next time.
    void write(const QString& path, std::int64_t modifiedSeconds, int side,
               const QImage& thumbnail) const;

    // Where the picture's thumbnail, or its failure note (side 0), is kept.
    QString fileFor(const QString& path, int side) const;

private:
    QString folder_;
};

} // namespace plexmont
