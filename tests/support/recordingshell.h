#pragma once

#include "platform/shellopener.h"

#include <QStringList>
#include <QUrl>

namespace plexmont::test {

// A desktop that remembers what it was asked to open or show.
class RecordingShell : public ShellOpener {
public:
    void openFile(const QString& path) override { opened << path; }
    void showInFileManager(const QString& path) override { shown << path; }
    void openUrl(const QUrl& url) override { urls << url.toString(); }

    QStringList opened;
    QStringList shown;
    QStringList urls;
};

} // namespace plexmont::test
