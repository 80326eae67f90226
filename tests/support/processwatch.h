#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

// The state letter of one of this process's threads ('R' running or ready to, 'S' asleep in a
// wait, ...), '?' when it cannot be read. Reads without allocating, so that looking does not
// contend for the allocator with the threads looked at.
inline char stateOfThread(pid_t thread) {
    char name[64];
    std::snprintf(name, sizeof name, "/proc/self/task/%d/stat", static_cast<int>(thread));
    const int file = ::open(name, O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        return '?';
    }
    char text[512];
    const ssize_t got = ::read(file, text, sizeof text - 1);
    ::close(file);
    if (got <= 0) {
        return '?';
    }
    text[got] = '\0';
    const char* close = std::strrchr(text, ')');
    return close != nullptr && close[1] == ' ' ? close[2] : '?';
}

// Whether every thread of this process but the caller is asleep: none is running or ready to run,
// so none can do more until something wakes it. What a thread that waits for work, or for a
// band, looks like from outside.
inline bool otherThreadsAsleep() {
    DIR* const tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return false;
    }
    const pid_t self = ::gettid();
    bool asleep = true;
    while (const dirent* entry = ::readdir(tasks)) {
        const pid_t thread = static_cast<pid_t>(std::atoi(entry->d_name));
        if (thread > 0 && thread != self && stateOfThread(thread) != 'S') {
            asleep = false;
        }
    }
    ::closedir(tasks);
    return asleep;
}

} // namespace plexmont::test
