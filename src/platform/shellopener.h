#pragma once

#include <QString>
#include <QUrl>

namespace plexmont {

// What the program asks of the desktop: opening files and web pages with the user's programs and
// showing a file in the file manager. Nothing is reported back; a request that fails is lost.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;

    // Opens the file with the user's default program for its type.
    virtual void openFile(const QString& path) = 0;
    // Opens the file's folder in the file manager with the file highlighted.
    virtual void showInFileManager(const QString& path) = 0;
    virtual void openUrl(const QUrl& url) = 0;
};

} // namespace plexmont
