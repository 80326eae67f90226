#pragma once

#include "app/appidentity.h"
#include "app/desktopshell.h"
#include "app/mainwindowparts.h"
#include "app/window/qtprompts.h"

#include <QString>

namespace plexmont {

// The window program's real services, each built once when the program starts and kept for the
// whole run: who the program is and its data folder, the converter beside it, the desktop's
// dialogs and shell, the maker's service and the update check with the program's settings.
class ProgramServices {
public:
    // Reads the version information of programFile; raises std::system_error when it has none.
    explicit ProgramServices(const QString& programFile);

    const AppIdentity& identity() const { return identity_; }
    QtPrompts& prompts() { return prompts_; }
    MainWindowParts mainWindowParts();

private:
    AppIdentity identity_;
    QString programFolder_;
    QtPrompts prompts_;
    DesktopShell shell_;
    CheckEnvironment updateCheck_;
};

} // namespace plexmont
