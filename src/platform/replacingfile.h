#pragma once

#include <QString>
#include <stdexcept>

namespace plexmont {

// Raised when an output file cannot be put in place; the text names the file and the reason.
class ReplaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new file written beside the one it replaces and renamed over it only once it is complete, so
// that a save that fails, or a program stopped in the middle of one, never leaves the user's file
// truncated or half-written. The new file is hidden ("." and the output's name), in the output's
// own folder, with the output's extension last so that a converter still picks the format from
// it. A symbolic link is followed: the file it leads to is replaced and the link stays. Anything
// at the name that is not a regular file (a folder, a device, a pipe), or a file the user may not
// write, is refused.
class ReplacingFile {
public:
    // Creates the temporary file; raises ReplaceError when the output cannot be replaced, and
    // JobStopped when the program is being stopped.
    explicit ReplacingFile(const QString& output);
    // Removes the temporary file unless it was put in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the writer writes, through a FileSink of its own; it exists, empty, until the writer
    // fills it. A writer that fails removes it; commit() then refuses the missing file.
    const QString& temporaryPath() const { return temporary_; }
    // The regular file that is replaced: the output, or the end of its chain of links.
    const QString& target() const { return target_; }

    // Flushes the new file to the disk and renames it over the target. Raises ReplaceError when
    // it is missing or empty (a writer that failed) or cannot be put in place, JobStopped when
    // the program is being stopped; the target is then untouched.
    void commit();

private:
    QString target_;
    QString temporary_;
    bool committed_ = false;
};

} // namespace plexmont
