#pragma once

#include "compose/options/joinoptions.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

class WindowServices;

// Writes the finished picture in the format its lower-case extension names, each by the program's
// own encoder; a name without a known extension is written as BMP. Every format is written to a new
// file beside the output and put in place only when complete, so a save that fails leaves an
// existing file as it was. Every failure, whichever the format, is shown the one way: an "ERROR"
// box that names the output as the user knows it and the reason.
class OutputSaver {
public:
    // Bands are painted and encoded on this many threads, where the writer takes bands; the
    // output is encoded with the options' quality, chroma sampling and lossless choice where its
    // format has them.
    OutputSaver(WindowServices& window, int workers, const JoinOptions& options);

    // Writes the joined picture, taken from rows as the format table says the writer takes them
    // (whole only for GIF and WebP, whose pictures are small), in the pixel format it asks the
    // join for. True when the new file is in place; false once the failure is shown. A stop is
    // raised as JobStopped.
    bool saveJoined(const RowSource& rows, const QString& path);

private:
    void showError(const QString& text);
    RowProgress progressShown();

    WindowServices& window_;
    int workers_;
    JoinOptions options_;
};

} // namespace plexmont
