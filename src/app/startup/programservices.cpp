/*
 * Wires up what the main window needs from the path of the program file. The path yields the
 * identity, which fills in the update check, and the folder where the converter is looked for.
 * mainWindowParts() then bundles these with the prompts, the shell and the thumbnail folder.
 */
#include "app/startup/programservices.h"

#include "app/thumbnails/thumbnaildiskcache.h"
#include "builtinsettings.h"

#include <QDate>
#include <QFileInfo>
#include <QLocale>

namespace plexmont {

namespace {

// The update check of this run: the maker's service, the program's settings, today as the
// user's locale writes a short date (the locale as it was at start).
CheckEnvironment updateCheckEnvironment(const AppIdentity& identity) {
    CheckEnvironment environment;
    environment.serviceHost = QString::fromUtf8(builtin::ServiceHost);
    environment.timeoutMs = 10000;
    environment.caption = identity.caption;
    environment.shortVersion = identity.shortVersion;
    environment.openSettings = openProgramSettings;
    // Only the locale is captured; the date is read on each call, so a run that passes midnight
    // gets the new day.
    environment.today = [locale = QLocale::system()] {
        return locale.toString(QDate::currentDate(), QLocale::ShortFormat);
    };
    return environment;
}

} // namespace

// Members are built in the order the class declares them: identity_ must stay before updateCheck_,
// and prompts_ before shell_, since the later ones take the earlier.
ProgramServices::ProgramServices(const QString& programFile)
    : identity_(makeAppIdentity(programFile)),
      programFolder_(QFileInfo(programFile).absolutePath()), shell_(prompts_),
      updateCheck_(updateCheckEnvironment(identity_)) {
    prompts_.rememberFoldersIn(openProgramSettings);
}

MainWindowParts ProgramServices::mainWindowParts() {
    RequestOptions requestOptions;
    // The window's own requests use the same caFile and host as the update check, so the two
    // cannot differ.
    requestOptions.caFile = updateCheck_.caFile;
    return MainWindowParts{identity_,
                           ConverterLocation::besideProgram(programFolder_),
                           programFolder_,
                           prompts_,
                           shell_,
                           updateCheck_.serviceHost,
                           requestOptions,
                           updateCheck_,
                           openProgramSettings,
                           ThumbnailDiskCache::userFolder()};
}

} // namespace plexmont
