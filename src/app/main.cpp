#include "appform.h"
#include "appidentity.h"
#include "builtinsettings.h"
#include "desktopshell.h"
#include "dialogs.h"
#include "instancemarker.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <system_error>

using namespace plexmont;

int main(int argc, char** argv) {
    // Other programs can see that Plexmont runs; a second instance starts normally.
    holdInstanceMarker(QStringLiteral("TARNWICK_Plexmont"));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexmont"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/plexmont.svg")));

    TAppIdentity identity;
    try {
        identity = makeAppIdentity(QCoreApplication::applicationFilePath());
    } catch (const std::system_error& error) {
        // Without its version information the program cannot name itself or its data folder.
        QMessageBox::critical(nullptr, QStringLiteral("Plexmont"),
                              QString::fromLocal8Bit(error.what()));
        return 1;
    }
    QtDialogs dialogs;
    DesktopShell shell;
    TAppForm form(identity,
                  ConverterLocation::besideProgram(QCoreApplication::applicationDirPath()), dialogs,
                  shell);
    form.show();
    // Files and folders named on the command line (the desktop entry passes the ones the user
    // opened with the program) are taken as if they were dropped on the window.
    QStringList names;
    for (const QString& argument : application.arguments().mid(1)) {
        names << QDir::cleanPath(QDir::current().absoluteFilePath(argument));
    }
    if (!names.isEmpty()) {
        QTimer::singleShot(0, &form, [&form, names] { form.WMDropFiles(names); });
    }
    return application.exec();
}
