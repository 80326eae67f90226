#pragma once

#include "picture/bitmap.h"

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

    // Takes the bitmap over, so that the BMP writer can drop its alpha in place. True when the
    // new file is in place.
    bool saveCombinedBitmap(Bitmap bitmap, const QString& path, std::uint32_t backColor);

private:
    void showSaving();
    void showError(const QString& text);
    template <typename Save> bool showingFailures(Save save);
    bool saveJpeg(const Bitmap& bitmap, const QString& path);
    bool savePng(const Bitmap& bitmap, const QString& path);
    bool saveWebp(const Bitmap& bitmap, const QString& path, std::uint32_t backColor);
    template <typename Write> bool savingShown(const QString& path, Write write);

    WindowServices& window_;
    int workers_;
};

} // namespace plexmont
