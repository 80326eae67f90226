#include "app/desktopopener.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <memory>

namespace plexmont {

namespace {

const QString OpenerProgram = QStringLiteral("xdg-open");

// xdg-open's status when it found no program for the target.
constexpr int NoMethodStatus = 3;
// Its status when the program it started failed. A desktop's own opener (gio, kde-open,
// exo-open) hands the file over and ends at once, so a failure then is a failure to open. The
// generic xdg-open of a bare X session waits for the viewer it started instead: that viewer's
// status once the user has closed it says nothing about opening.
constexpr int OperationFailedStatus = 4;
constexpr qint64 HandOverMs = 10000;

// Only the end of what the opener says is kept: the reason comes last.
constexpr qsizetype KeptErrorBytes = 4096;
constexpr qsizetype ReasonCharacters = 300;

// The opener's last line, without its program's name, as a reason that fits in a sentence.
QString reasonFrom(const QByteArray& errorOutput) {
    const QList<QByteArray> lines = errorOutput.trimmed().split('\n');
    QString reason = QString::fromLocal8Bit(lines.isEmpty() ? QByteArray() : lines.last());
    for (QChar& c : reason) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    reason = reason.trimmed();
    if (reason.startsWith(OpenerProgram + QStringLiteral(": "))) {
        reason.remove(0, OpenerProgram.size() + 2);
    }
    while (reason.endsWith(QLatin1Char('.'))) {
        reason.chop(1);
    }
    return reason.left(ReasonCharacters);
}

QString cannotOpen(const QString& named, const QString& reason) {
    return QStringLiteral("%1 cannot be opened: %2.").arg(named, reason);
}

// What the user is told of an opener that ended, or nothing when it did its work.
QString endingMessage(const QString& named, int status, QProcess::ExitStatus exit,
                      const QByteArray& errorOutput, qint64 elapsedMs) {
    if (exit == QProcess::CrashExit) {
        return cannotOpen(named, QStringLiteral("the desktop's opener stopped unexpectedly"));
    }
    if (status == 0 || (status == OperationFailedStatus && elapsedMs > HandOverMs)) {
        return {};
    }
    if (status == NoMethodStatus) {
        return QStringLiteral("There is no program to open %1.").arg(named);
    }
    const QString reason = reasonFrom(errorOutput);
    return cannotOpen(named,
                      reason.isEmpty()
                          ? QStringLiteral("the desktop's opener ended with status %1").arg(status)
                          : reason);
}

} // namespace

DesktopOpener::DesktopOpener(std::function<void(const QString&)> failed, std::function<void()> idle)
    : failed_(std::move(failed)), idle_(std::move(idle)) {}

DesktopOpener::~DesktopOpener() {
    for (QProcess* process : processes_.findChildren<QProcess*>()) {
        process->disconnect();
        process->kill();
        process->waitForFinished(1000);
    }
}

void DesktopOpener::open(const QString& target, const QString& named) {
    if (QStandardPaths::findExecutable(OpenerProgram).isEmpty()) {
        fail(cannotOpen(named, QStringLiteral("xdg-open, which hands files to the desktop's "
                                              "programs, is not installed")));
        return;
    }
    auto* process = new QProcess(&processes_);
    // The program started may live long after the opener: it gets neither the window's input
    // nor a pipe that nobody reads.
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto errorOutput = std::make_shared<QByteArray>();
    auto clock = std::make_shared<QElapsedTimer>();
    QObject::connect(process, &QProcess::readyReadStandardError, process, [process, errorOutput] {
        *errorOutput += process->readAllStandardError();
        if (errorOutput->size() > KeptErrorBytes) {
            errorOutput->remove(0, errorOutput->size() - KeptErrorBytes);
        }
    });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [this, process, named](QProcess::ProcessError error) {
                         if (error != QProcess::FailedToStart) {
                             return;
                         }
                         ended(*process,
                               cannotOpen(named, QStringLiteral("xdg-open cannot be started (%1)")
                                                     .arg(process->errorString())));
                     });
    QObject::connect(
        process, &QProcess::finished, process,
        [this, process, named, errorOutput, clock](int status, QProcess::ExitStatus exit) {
            *errorOutput += process->readAllStandardError();
            ended(*process, endingMessage(named, status, exit, *errorOutput, clock->elapsed()));
        });
    clock->start();
    process->start(OpenerProgram, {target});
}

int DesktopOpener::running() const {
    int count = 0;
    for (const QProcess* process : processes_.findChildren<QProcess*>()) {
        count += process->state() != QProcess::NotRunning ? 1 : 0;
    }
    return count;
}

void DesktopOpener::ended(QProcess& process, const QString& message) {
    process.deleteLater();
    fail(message);
}

// Told from the event loop, not from within the process's signal: the message box that shows it
// runs an event loop of its own. An empty message tells only that an opener ended.
void DesktopOpener::fail(const QString& message) {
    QMetaObject::invokeMethod(
        &processes_,
        [this, message] {
            if (!message.isEmpty()) {
                failed_(message);
            }
            // After the failures of the openers that ended at the same time, queued behind.
            if (running() == 0) {
                QMetaObject::invokeMethod(&processes_, idle_, Qt::QueuedConnection);
            }
        },
        Qt::QueuedConnection);
}

} // namespace plexmont
