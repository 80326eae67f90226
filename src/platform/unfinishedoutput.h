#pragma once

#include "platform/filedescriptor.h"

#include <QByteArray>
#include <QString>

namespace plexmont {

// An output that is written under a name of its own, where the file system has no unnamed files
// (and for the moment between linking a finished unnamed file and renaming it over the output),
// is called ".NAME.plexmont-XXXXXX.EXT" beside it: NAME the output's file name, six random letters
// or digits, EXT the output's extension, kept last. The process writing it holds an flock on it
// all the while. A run killed outright cannot remove the file, but its lock goes with it: the
// next save in the folder knows the file for a leftover by its name and its free lock.

// The name for an output's file name with the six letters still "XXXXXX"; *suffixLength is the
// length of what follows them. A name near the file system's limit gets a short stand-in.
QByteArray unfinishedOutputTemplate(const QString& fileName, int* suffixLength);

// True for a name of that form only.
bool isUnfinishedOutputName(const QByteArray& name);

// A folder's turn at unfinished outputs: while one save holds it, no other makes such a file there
// or removes one, so that a file just made and not yet locked is never taken for a leftover.
// Where the folder cannot be locked (a file system without locks) saves still work, only less
// carefully.
class FolderTurn {
public:
    explicit FolderTurn(const QString& folder);
    FolderTurn(const FolderTurn&) = delete;
    FolderTurn& operator=(const FolderTurn&) = delete;

    // Removes the folder's unfinished outputs whose lock can be taken at once: regular files of
    // this user, with nobody writing them. Nothing else of the folder is ever touched.
    void removeLeftovers();

private:
    FileDescriptor folder_;
};

} // namespace plexmont
