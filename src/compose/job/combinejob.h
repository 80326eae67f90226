#pragma once

#include "compose/converter/converterbridge.h"
#include "compose/options/joinoptions.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace plexmont {

class WindowServices;

// What a combine job reads from its host. The user may change the list and the settings while
// the job pumps events: each entry is asked for when its picture is loaded, the join's options
// once, as the job starts.
class CombineInputs {
public:
    virtual ~CombineInputs() = default;
    virtual int entryCount() const = 0;
    // Nothing when the entry no longer exists.
    virtual std::optional<QString> entryPath(int index) const = 0;
    virtual JoinOptions joinOptions() const = 0;
    // Ends with a path separator.
    virtual QString dataFolder() const = 0;
};

// Inputs that stay as they were set: the command-line program's, and the tests'.
class FixedCombineInputs : public CombineInputs {
public:
    int entryCount() const override { return static_cast<int>(entries.size()); }
    std::optional<QString> entryPath(int index) const override {
        if (index < 0 || index >= entries.size()) {
            return std::nullopt;
        }
        return entries.at(index);
    }
    JoinOptions joinOptions() const override { return options; }
    QString dataFolder() const override { return folder; }

    QStringList entries;
    JoinOptions options;
    QString folder;
};

// How the pictures of the last run went.
struct CombineTally {
    int pictures = 0;
    int leftOut = 0; // could not be read, and are not in the joined picture
    int damaged = 0; // joined, with a part that could not be read
};

enum class CombineOutcome {
    EmptyList, // one beep, nothing else
    Cancelled, // the save dialog was cancelled
    Completed, // "Process completed!"
    // "Process completed!", with some pictures left out or joined although damaged: the user has
    // seen why for each.
    CompletedWithoutSomePictures,
    CompletedWithErrors, // "Completed with some errors!": no new file was put in place
};

// The Combine command: asks for the output file, loads every entry (decoded by the program, or
// through the converter for the formats it does not read), joins them by the options, saves the
// result and reports. The options are read once, after the save dialog. The pictures are kept (or
// parked on disk) until all are in, plain JPEGs only checked and decoded as the writer paints
// them; the joined picture is whole in memory only for a writer that takes it whole (GIF, WebP),
// the others take it band by band.
// "Process completed!" only when the saver put a complete new file in place. The loader shows each
// picture's failure and the saver every save failure; any other failure is raised after the
// clean-up (cursor, progress text, beep), a JobError in its finished sentence, and the report is
// skipped; so is JobStopped when the program is being stopped.
class CombineJob {
public:
    CombineJob(CombineInputs& inputs, WindowServices& window, ConverterLocation converter,
               ConverterLog& log);

    CombineOutcome run();

    // How many workers load the pictures, ahead of the picture being joined, and paint and
    // encode the joined picture's bands; 1 loads each picture only when the job reaches it.
    void setConverterWorkers(int workers) { workers_ = workers; }
    // One per core.
    static int defaultConverterWorkers();

    // Whether a saved result is reported in the "Success" box; the command line says it in its
    // own last line.
    void setSuccessShown(bool shown) { successShown_ = shown; }
    const CombineTally& tally() const { return tally_; }

private:
    CombineInputs& inputs_;
    WindowServices& window_;
    ConverterLocation converter_;
    ConverterLog& log_;
    int workers_ = 1;
    bool successShown_ = true;
    CombineTally tally_;
};

} // namespace plexmont
