#pragma once

#include <QString>

namespace plexmont {

// Lets other programs see that an instance runs: the file "<name>.lock" in $XDG_RUNTIME_DIR (else
// the temporary folder) is held with a shared lock for the life of the process. Taking an
// exclusive lock on it fails while any instance runs; it never stops a second instance.
// Failures are silent: the program runs on without the marker.
void holdInstanceMarker(const QString& name);

// Whether some process holds the marker (an exclusive lock cannot be had).
bool instanceMarkerHeld(const QString& name);

} // namespace plexmont
