#pragma once

#include <QString>

namespace plexmont {

// A folder held by a run with flock for as long as it lives, so that others can tell a running
// run's folder from one a killed run left.

// The folder itself opened for its lock, never through a link; -1 with errno set where it cannot
// be.
int openFolder(const QString& path);

// flock on the folder, how as flock takes it (LOCK_EX, LOCK_NB, ...), asked again when a signal
// comes between; whether the lock was taken.
bool lockFolder(int fd, int how);

} // namespace plexmont
