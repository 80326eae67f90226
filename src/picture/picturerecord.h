#pragma once

#include "picture/pictureheader.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <sys/types.h>

struct stat;

namespace plexmont {

class ByteSource;

// What is known of one picture file from the moment it is first looked at: the file as it was
// then and what its header declares. Read once, it goes with the picture wherever the picture
// goes, so that the file is opened again only for its pixels.
struct PictureRecord {
    QString path;
    // Why the file could not be looked at (an errno: missing, a link that leads to no file, a
    // loop of links); 0 when it could.
    int lookError = 0;
    mode_t mode = 0;
    std::int64_t fileBytes = 0;
    // The file's modification time, in nanoseconds since the epoch.
    std::int64_t modified = 0;
    // Format, size as stored, quarter turn, alpha, bit depth; nothing for a format the header
    // reader does not know or a header it cannot make sense of, and for anything but a regular
    // file, which is never opened (a pipe would be waited on).
    std::optional<PictureHeader> header;
    // What a reader that looks further than the header found (a JPEG's libjpeg markers): the EXIF
    // orientation, whether a colour profile is embedded, and whether the picture can be decoded
    // by rows from the top while the result is painted. 1, false and false when nothing looked.
    int orientation = 1;
    bool colorProfile = false;
    bool rowsLater = false;

    bool regularFile() const;
    // The declared size turned upright; 0 x 0 without a header.
    std::int64_t uprightWidth() const;
    std::int64_t uprightHeight() const;
    // Whether info (of a later look at the path) shows the same file, unchanged since.
    bool sameFile(const struct stat& info) const;
};

// Reads more of a file in the same opening as its header, into the record; called only for a
// header that was read. It must not throw.
using RecordReading = std::function<void(const ByteSource& file, PictureRecord& record)>;

// Looks at the file at path, and for a regular file opens it once to read its header (a bounded
// number of bytes) and whatever more asks for. Never throws; the record says what failed.
PictureRecord readPictureRecord(const QString& path, const RecordReading& more = {});

} // namespace plexmont
