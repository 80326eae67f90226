#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace plexmont::test {

// Makes home, a temporary folder that the test program's main holds, the home of the test
// program and of every program it starts, with the XDG folders inside it: settings, caches and
// data that a program writes when its own folder is read-only land there, never in the user's,
// and no two test programs share them. Says whether the folder could be made.
inline bool useOwnHomeFolders(const QTemporaryDir& home) {
    if (!home.isValid()) {
        return false;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        qputenv(name, QFile::encodeName(home.path() + QLatin1Char('/') + QLatin1String(name)));
    }
    return true;
}

} // namespace plexmont::test
