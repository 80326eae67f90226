#pragma once

#include "compose/converter/converterbridge.h"
#include "compose/layout/commonsize.h"
#include "compose/layout/layoutmode.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

namespace plexmont {

class WindowServices;

// What a combine job reads from its host. The user may change the list and the settings while
// the job pumps events: each entry is asked for when its picture is loaded, the layout, gap,
// pictures per row and background once, when the pictures start loading.
class CombineInputs {
public:
    virtual ~CombineInputs() = default;
    virtual int entryCount() const = 0;
    // Nothing when the entry no longer exists.
    virtual std::optional<QString> entryPath(int index) const = 0;
    // Nothing when no layout is selected.
    virtual std::optional<LayoutMode> layout() const = 0;
    virtual std::int64_t gap() const = 0;
    virtual std::int64_t picturesPerRow() const = 0;
    virtual std::uint32_t backColor() const = 0;
    // Ends with a path separator.
    virtual QString dataFolder() const = 0;
    // How the pictures are brought to a common size; read once, with the layout.
    virtual ScaleChoice scale() const { return {}; }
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
    std::optional<LayoutMode> layout() const override { return layoutMode; }
    std::int64_t gap() const override { return gapPixels; }
    std::int64_t picturesPerRow() const override { return perRow; }
    std::uint32_t backColor() const override { return background; }
    QString dataFolder() const override { return folder; }
    ScaleChoice scale() const override { return scaleChoice; }

    QStringList entries;
    std::optional<LayoutMode> layoutMode = LayoutMode::Vertical;
    std::int64_t gapPixels = 0;
    std::int64_t perRow = 5;
    std::uint32_t background = 0x010101;
    QString folder;
    ScaleChoice scaleChoice;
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

// The Combine command: asks for the output file, loads every entry through the converter, joins
// them by the layout, saves the result and reports. The layout, gap, pictures per row and
// background are read once, when the pictures start loading. The joined picture is never whole
// in memory: the pictures are kept (or parked on disk) until all are in, plain JPEGs only checked
// and decoded as the writer paints them, and the writer takes the result band by band. "Process
// completed!" only when the saver put a complete new file in place. Any error other than the ones
// the loader and the JPEG, PNG and WebP savers show is raised after the clean-up (cursor, progress
// text, beep), and the report is skipped; so is JobStopped when the program is being stopped.
class CombineJob {
public:
    CombineJob(CombineInputs& inputs, WindowServices& window, ConverterLocation converter,
               ConverterLog& log);

    CombineOutcome run();

    // How many converters run at once, ahead of the picture being joined; 1 converts each picture
    // only when the job reaches it.
    void setConverterWorkers(int workers) { workers_ = workers; }
    // One converter per core.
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
