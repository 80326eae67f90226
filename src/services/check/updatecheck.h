#pragma once

#include <QDate>
#include <QSettings>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace plexmont {

// What the update check shares with the window that started it. One set per process; the
// checker writes everything else before it sets checkDone (release), and the window reads only
// after it has seen checkDone (acquire).
struct CheckState {
    std::atomic<bool> checkDone{false};
    bool newVersionAvailable = false;
    int showUpdate = 1;
    QString latestVersion;
    QString downloadUrl;
    bool checkError = false;
    QString checkErrorText;

    void addCheckError(const QString& text);
    void clearCheckErrors();
};

// The process's check state. It is never freed, so that a checker still waiting for the network
// when the program ends cannot write into freed memory.
CheckState& processCheckState();

// Everything a check run takes from outside, so that tests can point it at their own server,
// settings file and day.
struct CheckEnvironment {
    QString serviceHost;
    QString caFile; // an extra certificate authority for the secure attempt; empty: none
    // The ports of the secure and the plain attempt; 0: the scheme's own (or serviceHost's).
    int securePort = 0;
    int plainPort = 0;
    int timeoutMs = 10000;
    QString caption; // "TARNWICK - Plexmont", sent as the application name
    QString shortVersion;
    // A new handle on the settings ("Settings" group of the program's settings); each thread
    // opens its own.
    std::function<std::unique_ptr<QSettings>()> openSettings;
    // Today as the short date text of the user's locale.
    std::function<QString()> today;
    // Shows a message marked important and returns when the user has closed it.
    std::function<void(const QString&)> showImportant;
};

// One run of the update check (the checker thread's work), from clearing the error report to
// setting checkDone.
void checkNow(CheckState& state, const CheckEnvironment& environment);

// The checker thread: started once per program run, it frees itself when its run ends and nobody
// waits for it.
class UpdateChecker {
public:
    static void start(CheckState& state, CheckEnvironment environment);

private:
    // The thread body: checkDone goes false, then the run.
    static void execute(CheckState& state, const CheckEnvironment& environment);
};

// The settings of the program: "~/.config/TARNWICK/Plexmont.conf", INI form.
std::unique_ptr<QSettings> openProgramSettings();

// Switches update notifications for later starts: writes "ShowUpdate" as "1" or "0".
void writeShowUpdate(QSettings& settings, bool on);

} // namespace plexmont
