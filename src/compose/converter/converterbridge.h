#pragma once

#include "compose/converter/converterarguments.h"
#include "compose/converter/converterlog.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace plexmont {

struct PictureRecord;
class WindowServices;

// Runs the converter to its end and appends everything it printed to the log, decoded in the
// locale's encoding with a decoder that keeps a character split between two reads whole. Returns
// the converter's exit status, nothing when it could not be started (startError: why, as errno).
std::optional<int> runCaptured(const QString& converter, const QStringList& arguments,
                               const QString& workingFolder, ConverterLog& log,
                               int* startError = nullptr);

// What one conversion has to tell the user: the "File not found!" text of a missing converter,
// why it could not be started, or the converter's first line without its name; empty when there
// is nothing to say. A conversion succeeded when the converter ended with status 0 and wrote a
// file that is not empty: warnings about a slightly damaged picture do not make it fail, and
// whatever a failed converter left is no picture.
struct ConversionReport {
    QString message;
    bool succeeded = false;
};

// How the files of a conversion are named to the user. The converter names the files it was
// given; the user knows none of the temporary ones.
struct ConversionNames {
    // The file the conversion is about, named when the disk is full.
    QString subject;
    // Temporary file, and the name shown for it (the output it will become).
    std::vector<std::pair<QString, QString>> shown;
    // A temporary file that means nothing to the user (a picture's converted copy): a message
    // naming it, or naming neither it nor the subject, is told as the subject's: "\"SUBJECT\"
    // cannot be converted: no images defined".
    QString unnamed;
};

// One conversion without showing anything, so that it can run on any thread and its message be
// shown later, at the picture's turn. The log is the caller's. A failed conversion leaves nothing
// at outputFile.
ConversionReport convertPicture(const ConverterLocation& location, const QString& inputFile,
                                const QString& outputFile, std::uint32_t backColor,
                                ConverterLog& log, const ConversionNames& names = {});

struct ConversionFiles {
    QString input;
    QString output;
    // What was read of input already; null when nothing was.
    const PictureRecord* record = nullptr;
};

// Several conversions with the same background in one converter process, which saves the
// converter's start-up for every picture after the first. True when the converter succeeded and
// wrote every output. Otherwise an output may hold the wrong picture, so all of them are removed
// and the caller converts the pictures one by one, each with its own message.
bool convertTogether(const ConverterLocation& location, const std::vector<ConversionFiles>& files,
                     std::uint32_t backColor, ConverterLog& log);

// Shows a conversion's message, if it has one, in the "ERROR" box.
void showConversionMessage(const ConversionReport& conversion, WindowServices& window);

// The only way the program starts the converter. It reports a missing converter and the
// converter's own first message in the window's message box, and says whether the conversion
// succeeded.
class ConverterBridge {
public:
    ConverterBridge(ConverterLocation location, WindowServices& window, ConverterLog& log);

    bool convertAndReport(const QString& inputFile, const QString& outputFile,
                          std::uint32_t backColor, const ConversionNames& names = {});

    const ConverterLocation& location() const { return location_; }
    ConverterLog& log() { return log_; }
    WindowServices& window() { return window_; }

private:
    ConverterLocation location_;
    WindowServices& window_;
    ConverterLog& log_;
};

} // namespace plexmont
