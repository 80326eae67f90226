#pragma once

#include "polling.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plexmont::test {

// The named pipe that holds a job at one of its steps (PLEXMONT_HOLD): the job waits there,
// reading the pipe, until release(). Held while this end can be opened for writing at once, which
// it can only while the job has the pipe open.
class HeldJob {
public:
    // step: "loaded" or "writing"; pipe: a path in the test's own folder.
    HeldJob(const QString& step, const QString& pipe) : step_(step), pipe_(pipe) {
        created_ = ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0;
        EXPECT_TRUE(created_) << "cannot make the pipe " << pipe.toStdString();
    }
    HeldJob(const HeldJob&) = delete;
    HeldJob& operator=(const HeldJob&) = delete;
    ~HeldJob() {
        release();
        if (created_) {
            QFile::remove(pipe_);
        }
    }

    // The value of PLEXMONT_HOLD for the program held.
    QString variable() const { return step_ + QLatin1Char(':') + pipe_; }

    // Whether the job reached the step within limit, or stopped waiting (stillRunning false).
    bool waitUntilHeld(
        std::chrono::milliseconds limit,
        const std::function<bool()>& stillRunning = [] { return true; }) {
        becomesTrue([&] { return tryOpen() || !stillRunning(); }, limit);
        return writer_ >= 0;
    }
    bool held() const { return writer_ >= 0; }

    // The job goes on.
    void release() {
        if (writer_ >= 0) {
            ::close(writer_);
            writer_ = -1;
        }
    }

private:
    bool tryOpen() {
        if (writer_ < 0) {
            // ENXIO while nobody reads the pipe.
            writer_ =
                ::open(QFile::encodeName(pipe_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        }
        return writer_ >= 0;
    }

    QString step_;
    QString pipe_;
    bool created_ = false;
    int writer_ = -1;
};

} // namespace plexmont::test
