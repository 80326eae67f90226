#pragma once

#include "testpaths.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace plexmont::test {

// How a program a test ran ended: its exit status, -1 when it crashed or did not end, and all
// it printed, output and errors in the order it printed them.
struct Finished {
    int status = -1;
    QString output;
};

// Runs program with arguments; one still running after two minutes is killed and said not to
// have ended.
inline Finished runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return {-1, program + " did not end: " + QString::fromLocal8Bit(process.readAll())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

// The build's plexmont-combine.
inline Finished runCombine(const QStringList& arguments) {
    return runProgram(buildFolder() + QStringLiteral("/plexmont-combine"), arguments);
}

} // namespace plexmont::test
