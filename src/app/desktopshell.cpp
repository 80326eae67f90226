#include "app/desktopshell.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>

namespace plexmont {

namespace {

// Long enough for a file manager that is started on demand, short enough that a bus that never
// answers does not leave the user waiting for the folder.
constexpr int FileManagerTimeoutMs = 5000;

// An absolute path makes a file URL that the receiving program can resolve on its own.
QUrl fileUrl(const QString& path) {
    return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
}

void openFolderOf(const QString& path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace

void DesktopShell::openFile(const QString& path) {
    QDesktopServices::openUrl(fileUrl(path));
}

void DesktopShell::showInFileManager(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolderOf(path);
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
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [path](QDBusPendingCallWatcher* finished) {
                         if (finished->isError()) {
                             openFolderOf(path);
                         }
                         finished->deleteLater();
                     });
}

void DesktopShell::openUrl(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

} // namespace plexmont
