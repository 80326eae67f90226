#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <unistd.h>

namespace plexmont::test {

// The processes other than this one whose command line holds text, as "pid: command line". A
// test that names its own temporary folder finds the converters it started, and no one else's.
inline QStringList processesNaming(const QByteArray& text) {
    QStringList found;
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        pid.toInt(&number);
        if (!number || pid == self) {
            continue;
        }
        QFile cmdline("/proc/" + pid + "/cmdline");
        if (!cmdline.open(QIODevice::ReadOnly)) {
            continue;
        }
        QByteArray line = cmdline.readAll();
        if (line.contains(text)) {
            found << pid + ": " + QString::fromLocal8Bit(line.replace('\0', ' '));
        }
    }
    return found;
}

} // namespace plexmont::test
