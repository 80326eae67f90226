#pragma once

#include "picture/decodedpicture.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace plexmont {

struct JpegRowState;

// A JPEG decoded with libjpeg from the top down, a few rows at a time, so that a caller that
// wants its rows in pieces never holds the whole picture. Rows are 24-bit BGR. A damaged file is
// read as far as libjpeg can, the rest grey, its damage told by libjpeg's warnings; libjpeg's
// errors never leave the reader.
class JpegRowReader {
public:
    // Over bytes in memory, which must outlive the reader.
    explicit JpegRowReader(std::span<const std::uint8_t> bytes);
    // Over a file, read as its rows are decoded; no header when it cannot be opened.
    explicit JpegRowReader(const QString& path);
    ~JpegRowReader();
    JpegRowReader(const JpegRowReader&) = delete;
    JpegRowReader& operator=(const JpegRowReader&) = delete;

    // Reads the markers up to the first scan. False for a file the program leaves to the
    // converter: no JPEG, CMYK, a size over limits or more pixels than its bytes can code.
    // coverBox > 0 scales to the smallest of libjpeg's eighths whose longer side reaches it.
    bool readHeader(const DecodeLimits& limits, int coverBox = 0);
    // After readHeader: the size of the rows, the EXIF orientation and the colour profile.
    std::int64_t width() const;
    std::int64_t height() const;
    int orientation() const;
    const std::vector<std::uint8_t>& iccProfile() const;
    // The picture comes in several scans (progressive): libjpeg holds all of its coefficients.
    bool multipleScans() const;

    // Sets the decoder up for the rows; false when libjpeg gives up before the first row (the
    // converter may read what it cannot). Raises std::bad_alloc when its memory is refused.
    bool start();
    // Rows [rowsRead(), rowsRead() + count) into rows[0 .. count), each width() x 3 bytes: those
    // past the point where the data ran out, or where libjpeg gave up, are grey.
    void readRows(std::uint8_t* const* rows, std::int64_t count);
    std::int64_t rowsRead() const;
    // A progressive file with more scans than any real encoder writes: libjpeg was stopped, and
    // the picture is to be refused.
    bool refused() const;
    // After the last row: reads the file to its end marker, and tells the damage met on the way.
    void finish();
    Damage damage() const;
    bool pixelsMissing() const;

private:
    void fillGrey(std::uint8_t* const* rows, std::int64_t count);

    std::unique_ptr<JpegRowState> state_;
};

} // namespace plexmont
