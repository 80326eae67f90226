#pragma once

#include "picture/codecs/pngcolortype.h"
#include "picture/rowsource.h"

#include <QString>
#include <cstdint>
#include <stdexcept>

namespace plexmont {

class WindowServices;

// A GIF, TIFF or BMP save that failed, with the words that name the output and the reason.
class SaveFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the finished picture in the format its lower-case extension names, each by the program's
// own encoder; a name without a known extension is written as BMP. Every format is written to a new
// file beside the output and put in place only when complete, so a save that fails leaves an
// existing file as it was. JPEG, PNG and WebP failures are shown here; GIF, TIFF and BMP failures
// are raised as SaveFailed.
class OutputSaver {
public:
    // A PNG is compressed on this many threads.
    OutputSaver(WindowServices& window, int workers);

    // Writes the joined picture, taken from rows band by band (whole only for GIF and WebP, whose
    // pictures are small); pngType is the smallest PNG colour type that holds its pixels. True
    // when the new file is in place.
    bool saveJoined(const RowSource& rows, PngColorType pngType, const QString& path,
                    std::uint32_t backColor);

private:
    void showSaving();
    void showError(const QString& text);
    RowProgress progressShown();
    template <typename Save> bool showingFailures(Save save);
    bool saveJpeg(const RowSource& rows, const QString& path);
    bool savePng(const RowSource& rows, PngColorType type, const QString& path);
    bool saveWebp(const RowSource& rows, const QString& path, std::uint32_t backColor);
    template <typename Write> bool savingShown(const QString& path, Write write);

    WindowServices& window_;
    int workers_;
};

} // namespace plexmont
