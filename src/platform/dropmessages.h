#pragma once

namespace plexmont {

// Lets the shell's drop messages through the platform's message filter when the program runs
// with more rights than the file manager. Linux has no such filter: drops from the file manager
// always arrive, and there is nothing to admit.
inline void allowDropMessages() {}

} // namespace plexmont
