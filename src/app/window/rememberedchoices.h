#pragma once

#include "app/window/backgroundmenu.h"
#include "compose/converter/picturecheck.h"
#include "compose/job/combinejob.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

class QSettings;

namespace plexmont {

// The window's choices that outlast a run, kept in the program's settings file beside the update
// check's keys. A value that is missing, cannot be read or is longer than any of the program's
// keeps the window's default. The join's options are kept under the keys and names that their
// declarations give (compose/options/optionschema.cpp), and start as JoinOptions{}.
struct RememberedChoices {
    // The layout (a missing one is kept as the default), pictures per row, gap and common size;
    // its background is the two below.
    JoinOptions options;
    BackgroundChoice background = BackgroundChoice::Black;
    std::uint32_t customColor = BlackColor; // 0x00BBGGRR; kept only with the Custom choice
    QString lastFolder;                     // where Add Folder starts
    // The largest picture the window reads, in pixels ("MaxMegapixels", set by hand only).
    std::int64_t largestPicture = DefaultLargestPicture;
    // Edit > Keep Pasted Pictures: pasted and fetched pictures stay in the data folder after
    // the run.
    bool keepPasted = false;
};

RememberedChoices readRememberedChoices(const QSettings& settings);
void writeRememberedChoices(QSettings& settings, const RememberedChoices& choices);

// Where the main window was left: its geometry as Qt saves it (empty when none is stored), the
// widths of the list's Width and Height columns (empty, or one for each) and the preview beside
// the list.
struct WindowPlace {
    QByteArray geometry;
    QList<int> columnWidths;
    QByteArray splitter; // the list's and the preview's shares, as QSplitter saves them
    bool previewShown = true;
};
WindowPlace readWindowPlace(const QSettings& settings);
void writeWindowPlace(QSettings& settings, const WindowPlace& place);

// The folders where the file dialogs were left, kept in the same file: where Add Files and the
// save dialog of Combine open at the next start. Empty when none is stored.
enum class DialogFolder { AddFiles, Save };
QString readDialogFolder(const QSettings& settings, DialogFolder dialog);
void writeDialogFolder(QSettings& settings, DialogFolder dialog, const QString& folder);

} // namespace plexmont
