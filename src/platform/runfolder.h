#pragma once

#include <QString>

namespace plexmont {

// The folder of temporary files of one run: "<prefix>XXXXXX" in the data folder, removed when
// the object goes, and held with a lock on it for as long as it lives. A run killed outright
// cannot remove its folder, but its lock goes with it: each new run removes the folders of the
// same prefix whose lock it can take, and leaves alone those of runs going on beside it. The
// folder is registered with the stop clean-up, so a stopped run removes it too.
class RunFolder {
public:
    RunFolder(const QString& dataFolder, const QString& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    bool isValid() const { return lock_ >= 0; }
    // Ends with a separator.
    QString path() const { return path_ + QLatin1Char('/'); }
    QString errorString() const { return error_; }

private:
    QString path_;
    QString error_;
    int lock_ = -1;
};

// Removes the folders "<prefix>XXXXXX" of dataFolder whose runs have ended (their lock is free),
// and those a stop had begun to remove. Called by RunFolder; runs take turns at it.
void removeLeftRunFolders(const QString& dataFolder, const QString& prefix);

} // namespace plexmont
