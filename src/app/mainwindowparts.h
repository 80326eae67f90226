#pragma once

#include "app/appidentity.h"
#include "compose/converter/converterarguments.h"
#include "services/check/postrequest.h"
#include "services/check/updatecheck.h"

#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace plexmont {

class Prompts;
class ShellOpener;

// Everything the main window takes from outside. The program builds the real parts once
// (ProgramServices); tests hand in fakes.
struct MainWindowParts {
    AppIdentity identity;
    ConverterLocation converter;
    // Where the program and its licence lie.
    QString programFolder;
    Prompts& prompts;
    ShellOpener& shell;
    // The maker's service, for feedback.
    QString serviceHost;
    RequestOptions requestOptions;
    // Without one, the timer never starts a checker and "Update Notifications" only moves its
    // check mark.
    std::optional<CheckEnvironment> updateCheck;
    // The program's settings file, where the window keeps its choices between runs; without it
    // every run starts from the defaults.
    std::function<std::unique_ptr<QSettings>()> openSettings;
    // Where the list's thumbnails are kept between runs; empty: only while the program runs.
    QString thumbnailFolder;
};

} // namespace plexmont
