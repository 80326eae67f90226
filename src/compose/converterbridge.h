#pragma once

#include "converterlog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace plexmont {

class WindowServices;

// Where the converter lives: imagemagick/magick beside the program, run from that folder.
struct ConverterLocation {
    QString program;
    QString workingFolder;

    static ConverterLocation besideProgram(const QString& programFolder);
};

// The converter's arguments for one conversion: the input, "-auto-orient", the flattening options
// when backColor is a colour (0 keeps the alpha), and the output last.
QStringList converterArguments(const QString& InputFile, const QString& OutputFile,
                               std::uint32_t BackColor);

// The options between input and output: "-auto-orient", then the flattening options when
// BackColor is a colour.
QStringList converterOptions(std::uint32_t BackColor);

// "#RRGGBB" of a colour value 0x00BBGGRR, upper-case digits.
QString ColorToHex(std::uint32_t color);

// A file's size in bytes, or -1 when nothing exists at the path.
std::int64_t FileSizeOf(const QString& path);

// Runs the converter to its end and appends everything it printed to the log, decoded in the
// locale's encoding with a decoder that keeps a character split between two reads whole. Returns
// the converter's exit status, nothing when it could not be started.
std::optional<int> RunCaptured(const QString& converter, const QStringList& arguments,
                               const QString& workingFolder, ConverterLog& log);

// What one conversion has to tell the user: the "File not found!" text of a missing converter,
// or the converter's first line without its name; empty when there is nothing to say.
struct ConversionReport {
    QString message;
};

// One conversion without showing anything, so that it can run on any thread and its message be
// shown later, at the picture's turn. The log is the caller's.
ConversionReport convert(const ConverterLocation& location, const QString& InputFile,
                         const QString& OutputFile, std::uint32_t BackColor, ConverterLog& log);

// Whether a picture can be converted together with others in one converter process: names that
// ImageMagick could read as a pattern are converted alone.
bool canConvertTogether(const QString& InputFile);

struct ConversionFiles {
    QString input;
    QString output;
};

// Several conversions with the same background in one converter process, which saves the
// converter's start-up for every picture after the first. True when the converter succeeded and
// wrote every output. Otherwise an output may hold the wrong picture, so all of them are removed
// and the caller converts the pictures one by one, each with its own message.
bool convertTogether(const ConverterLocation& location, const std::vector<ConversionFiles>& files,
                     std::uint32_t BackColor, ConverterLog& log);

// Shows a conversion's message, if it has one, in the "ERROR" box.
void report(const ConversionReport& conversion, WindowServices& window);

// The only way the program starts the converter. It reports a missing converter and the
// converter's own first message in the window's message box; the caller judges success by the
// output file (it exists and is not empty).
class ConverterBridge {
public:
    ConverterBridge(ConverterLocation location, WindowServices& window, ConverterLog& log);

    void ImageMagickIleDonustur(const QString& InputFile, const QString& OutputFile,
                                std::uint32_t BackColor);

    const ConverterLocation& location() const { return location_; }
    ConverterLog& log() { return log_; }
    WindowServices& window() { return window_; }

private:
    ConverterLocation location_;
    WindowServices& window_;
    ConverterLog& log_;
};

} // namespace plexmont
