#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace plexmont::test {

// The program as `cmake --install` lays it out, installed once per test program into a temporary
// prefix that the user who runs it cannot write: when the tests run as root, that user is
// "nobody"; otherwise the program folder is made read-only.
class InstalledProgram {
public:
    static InstalledProgram& instance();
    ~InstalledProgram();

    bool installed() const { return installed_; }
    const QString& installLog() const { return log_; }
    // Ends with a separator.
    QString prefix() const { return prefix_; }
    QString programFolder() const { return prefix_ + QStringLiteral("lib/plexmont/"); }
    QString bin(const QString& program) const { return prefix_ + QStringLiteral("bin/") + program; }

    // The program and arguments that run command as that user, and whether it is another one.
    QStringList asUserWithoutWriteAccess(const QStringList& command) const;
    static bool runsAsRoot();

    // Lets that user read (folders) or write (writable) what the test makes for it.
    static void openTo(const QString& path, bool writable);

private:
    InstalledProgram();

    QTemporaryDir root_;
    QString prefix_;
    QString log_;
    bool installed_ = false;
};

// Every file and folder below folder, sorted.
QStringList filesUnder(const QString& folder);

struct CommandResult {
    int status = -1; // -1 when the command did not start or did not end in time
    QString output;  // standard output and standard error, joined
};

CommandResult
runCommand(const QStringList& command,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           int timeoutMs = 300000);

} // namespace plexmont::test
