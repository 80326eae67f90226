#pragma once

#include "platform/filedescriptor.h"

#include <QString>
#include <stdexcept>
#include <sys/types.h>

namespace plexmont {

// Raised when an output file cannot be put in place; the text names the file and the reason.
class ReplaceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A new file written beside the one it replaces and put in its place only once it is complete,
// so that a save that fails, or a program stopped in the middle of one, never leaves the user's
// file truncated or half-written. The new file has no name while it is written (O_TMPFILE in the
// output's own folder): a program killed outright, at any moment before the end, leaves nothing.
// The finished file is linked under a hidden name and renamed over the output at once. Where the
// file system has no unnamed files, it is written under a hidden name marked as an unfinished
// output, locked while written (see unfinishedoutput.h), and each save in a folder removes the
// ones that killed runs left there. A symbolic link is followed: the file it leads to is replaced
// and the link stays. Anything at the name that is not a regular file (a folder, a device, a
// pipe), or a file the user may not write, is refused.
class ReplacingFile {
public:
    // Unnamed where the file system allows it, else Named; Named always, for its tests.
    enum class NewFile { Unnamed, Named };

    // Creates the new file; raises ReplaceError when the output cannot be replaced, and
    // JobStopped when the program is being stopped.
    explicit ReplacingFile(const QString& output, NewFile kind = NewFile::Unnamed);
    // Removes the new file unless it was put in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where the writer writes, through a FileSink of its own: "/proc/self/fd/N" for an unnamed
    // file, which opens the same file again. It exists, empty, until the writer fills it. A
    // writer that fails removes or empties it; commit() then refuses it.
    const QString& temporaryPath() const { return temporary_; }
    // The regular file that is replaced: the output, or the end of its chain of links.
    const QString& target() const { return target_; }

    // Gives the new file the old one's permissions, flushes it to the disk and puts it in place
    // of the target; an unnamed file's commit also removes the folder's leftovers. Raises
    // ReplaceError when it is missing or empty (a writer that failed) or cannot be put in place,
    // JobStopped when the program is being stopped; the target is then untouched.
    void commit();

private:
    bool openUnnamed(const QString& folder, int* error);
    void openNamed(const QString& folder, int* error);
    bool linkAndRename(const QString& folder, int* error);

    QString target_;
    QString temporary_;
    // The new file, open from its making to the end: an unnamed file lives by it, a named one is
    // locked through it.
    FileDescriptor file_;
    mode_t mode_ = 0;
    bool named_ = false;
    bool committed_ = false;
};

} // namespace plexmont
