#include "app/desktopshell.h"

#include "platform/filemessages.h"
#include "platform/prompts.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QStringList>

namespace plexmont {

namespace {

// Long enough for a file manager that is started on demand, short enough that a bus that never
// answers does not leave the user waiting for the folder.
constexpr int FileManagerTimeoutMs = 5000;

// Several failures in one box: Open of many files with no viewer for their type.
constexpr qsizetype FailuresInOneBox = 10;
constexpr std::chrono::milliseconds GatheringMs(3000);

// An absolute path makes a file URL that the receiving program can resolve on its own.
QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

} // namespace

DesktopShell::DesktopShell(Prompts& prompts)
    : prompts_(prompts),
      opener_([this](const QString& message) { tell(message); }, [this] { tellUntold(); }) {
    gathering_.setSingleShot(true);
    QObject::connect(&gathering_, &QTimer::timeout, &answers_, [this] { tellUntold(); });
}

// The opener is given the absolute path itself: it never begins with "-", and no "%" or quote in
// a name is taken for an escape.
void DesktopShell::openFile(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    opener_.open(absolute, quoted(absolute));
}

void DesktopShell::showInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString folder = QFileInfo(path).absolutePath();
    if (!bus.isConnected()) {
        opener_.open(folder, quoted(folder));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{fileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so that the window keeps painting while the file manager starts; the
    // watcher belongs to the application in case the program ends before the answer.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, FileManagerTimeoutMs),
                                                QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &answers_,
                     [this, folder](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             opener_.open(folder, quoted(folder));
                         }
                         finished->deleteLater();
                     });
}

void DesktopShell::openUrl(const QUrl& url) {
    if (url.isLocalFile()) {
        openFile(url.toLocalFile());
        return;
    }
    opener_.open(url.toString(QUrl::FullyEncoded), quoted(url.toDisplayString()));
}

// Open of several files fails for each at about the same time: the box waits until no opener
// runs, a few seconds at most (the generic xdg-open runs as long as its viewer), and tells them
// together. Failures that come while a box is open are told once it closes.
void DesktopShell::tell(const QString& message) {
    untold_.append(message);
    if (telling_) {
        return;
    }
    if (!gathering_.isActive()) {
        gathering_.start(GatheringMs);
    }
}

void DesktopShell::tellUntold() {
    gathering_.stop();
    if (telling_ || untold_.isEmpty()) {
        return;
    }
    telling_ = true;
    while (!untold_.isEmpty()) {
        QStringList shown = untold_.mid(0, FailuresInOneBox);
        if (untold_.size() > FailuresInOneBox) {
            shown.append(QStringLiteral("... and %1 more.").arg(untold_.size() - FailuresInOneBox));
        }
        untold_.clear();
        prompts_.showMessage(shown.join(QLatin1Char('\n')), QCoreApplication::applicationName(),
                             MessageIcon::Error);
    }
    telling_ = false;
}

} // namespace plexmont
