#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

namespace plexmont::test {

// Polls condition until it holds or the time is up.
inline bool becomesTrue(const std::function<bool()>& condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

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
