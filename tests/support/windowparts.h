#pragma once

#include "app/mainwindowparts.h"
#include "testpaths.h"

#include <optional>

namespace plexmont::test {

// The main window's parts as the built program has them, with the dialogs and the desktop of
// the test; the feedback goes where the update check goes. Thumbnails are kept in memory only, so
// that no test writes to the user's cache, and the data folder (pasted pictures, run folders) is
// the test's own.
inline MainWindowParts windowParts(Prompts& prompts, ShellOpener& shell,
                                   std::optional<CheckEnvironment> updateCheck = std::nullopt) {
    MainWindowParts parts{makeAppIdentity(buildFolder() + "/plexmont"),
                          ConverterLocation::besideProgram(buildFolder()),
                          buildFolder(),
                          prompts,
                          shell,
                          {},
                          {},
                          std::move(updateCheck),
                          {},
                          {}};
    parts.identity.dataFolder = testDataFolder();
    if (parts.updateCheck) {
        parts.serviceHost = parts.updateCheck->serviceHost;
        parts.requestOptions.caFile = parts.updateCheck->caFile;
    }
    return parts;
}

} // namespace plexmont::test
