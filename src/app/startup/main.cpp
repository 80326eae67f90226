#include "app/startup/programservices.h"
#include "app/window/mainwindow.h"
#include "platform/bandmemory.h"
#include "platform/instancemarker.h"
#include "services/versioninfo/exeversiondata.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

using namespace plexmont;

namespace {

// As plexmont-combine ends on arguments it cannot take.
constexpr int WrongArguments = 2;

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QString usageText() {
    return QStringLiteral(
        "Usage: plexmont [FILE or FOLDER]...\n"
        "Joins pictures into one: opens the window with the named files and the pictures of the\n"
        "named folders in its list, as if they had been dropped on it.\n"
        "\n"
        "  --help     show this text\n"
        "  --version  show the program's version\n"
        "  --         the arguments that follow are names, even those that start with --\n"
        "\n"
        "plexmont-combine joins pictures from the command line; see plexmont-combine --help.\n");
}

// Qt's own options (-style, --platform ...), which QApplication takes out of the arguments.
bool isQtOption(std::string_view argument) {
    static constexpr std::string_view QtOptions[] = {"platform",      "platformpluginpath",
                                                     "platformtheme", "plugin",
                                                     "qmljsdebugger", "qwindowgeometry",
                                                     "qwindowicon",   "qwindowtitle",
                                                     "reverse",       "session",
                                                     "style",         "stylesheet",
                                                     "widgetcount",   "display",
                                                     "geometry",      "name",
                                                     "title",         "visual",
                                                     "nograb",        "dograb",
                                                     "sync"};
    argument.remove_prefix(2);
    argument = argument.substr(0, argument.find('='));
    for (const std::string_view option : QtOptions) {
        if (argument == option) {
            return true;
        }
    }
    return false;
}

// "--help" and "--version" are answered before any window exists, so they need no display, and
// so is an option the program does not know. Every other argument is a file or folder to add.
std::optional<int> answerInformationRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") {
            break;
        }
        if (argument.starts_with("--") && argument != "--help" && argument != "--version" &&
            !isQtOption(argument)) {
            print(stderr, QStringLiteral("plexmont: Unknown option ") +
                              QString::fromLocal8Bit(argv[i]) + QStringLiteral(".\n\n") +
                              usageText());
            return WrongArguments;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument(argv[i]);
        if (argument == "--") {
            break;
        }
        if (argument == "--help") {
            print(stdout, usageText());
            return EXIT_SUCCESS;
        }
        if (argument == "--version") {
            // The program's own file, found through the application as everywhere else.
            QCoreApplication application(argc, argv);
            try {
                const ExeVersionData version =
                    readExeVersionData(QCoreApplication::applicationFilePath());
                print(stdout, versionText(QStringLiteral("plexmont"), version));
                return EXIT_SUCCESS;
            } catch (const std::system_error& error) {
                print(stderr, QStringLiteral("plexmont: no version information: ") +
                                  QString::fromLocal8Bit(error.what()) + QStringLiteral("\n"));
                return EXIT_FAILURE;
            }
        }
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = answerInformationRequest(argc, argv)) {
        return *status;
    }

    setUpJoinMemory();

    // Other programs can see that Plexmont runs; a second instance starts normally.
    holdInstanceMarker(QStringLiteral("TARNWICK_Plexmont"));

    int status = EXIT_SUCCESS;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Plexmont"));
        QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/plexmont.svg")));

        std::optional<ProgramServices> services;
        try {
            services.emplace(QCoreApplication::applicationFilePath());
        } catch (const std::system_error& error) {
            // Without its version information the program cannot name itself or its data
            // folder.
            QMessageBox::critical(nullptr, QStringLiteral("Plexmont"),
                                  QString::fromLocal8Bit(error.what()));
            return EXIT_FAILURE;
        }
        MainWindow form(services->mainWindowParts());
        services->prompts().setOwner(&form);
        form.show();
        // Files and folders named on the command line (the desktop entry passes the ones the
        // user opened with the program) are taken as if they were dropped on the window.
        QStringList names;
        bool optionsEnded = false;
        for (const QString& argument : application.arguments().mid(1)) {
            if (argument == QLatin1String("--") && !optionsEnded) {
                optionsEnded = true;
                continue;
            }
            names << QDir::cleanPath(QDir::current().absoluteFilePath(argument));
        }
        if (!names.isEmpty()) {
            QTimer::singleShot(0, &form, [&form, names] { form.addDroppedNames(names); });
        }
        status = application.exec();
    }

    // The update checker runs detached and may still wait for the network, inside libcurl and
    // Qt. Static destructors and exit handlers would free what it uses under it, so the program
    // ends without them, once the window is gone and the output is out.
    std::fflush(nullptr);
    std::quick_exit(status);
}
