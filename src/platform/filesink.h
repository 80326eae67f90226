#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <span>
#include <sys/uio.h>

namespace plexmont {

// The file a writer fills, from its first byte to a checked close. It is created, or emptied,
// when the sink is made. Every write is written whole: a write cut short by a signal goes on,
// and a write that takes nothing counts as a full disk (ENOSPC). The first failure is kept with
// its errno and every later write is refused, so a writer may check once at the end. Unless
// finish() succeeds, the file is removed again; a device or a pipe met at the name is never
// removed, only a file or a link, and a file named by its descriptor ("/proc/self/fd/N") is
// emptied instead.
//
// A save of the program writes into the temporary file of a ReplacingFile, which puts the
// finished file in place; the sink only sees to it that a file it did not complete is gone.
class FileSink {
public:
    enum class Access { WriteOnly, ReadWrite };
    enum class Leftover { Remove, Keep };

    explicit FileSink(const QString& path, Access access = Access::WriteOnly,
                      Leftover leftover = Leftover::Remove);
    ~FileSink();
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // False when the file could not be created; error() says why.
    bool created() const { return created_; }
    // Writes all of bytes; false once this or an earlier step failed.
    bool write(const void* bytes, std::size_t size);
    // Writes the pieces in order, in as few calls as the system allows; the array is not kept.
    bool write(std::span<const iovec> pieces);
    // Closes the file and keeps it when everything reached it: some file systems report a failed
    // write only when the file is closed.
    bool finish();
    // The errno of the first failure, 0 while there is none.
    int error() const { return error_; }
    // For writers that also seek and read back what they wrote (libtiff); a failure of theirs is
    // told with fail() so that the sink keeps it.
    int descriptor() const { return fd_; }
    void fail(int error);

private:
    void close();

    QByteArray name_;
    int fd_ = -1;
    int error_ = 0;
    bool created_ = false;
    bool finished_ = false;
    enum class Unfinished { Kept, Removed, Emptied };
    Unfinished leftover_ = Unfinished::Kept;
};

} // namespace plexmont
