#pragma once

#include <QString>

namespace plexmont {

// The installation identifier: an application-specific id derived from the machine id, as a GUID
// text "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (lower-case hex); empty when the machine has no id
// (raises std::runtime_error only when the id is present but unreadable). The raw
// machine id is never returned.
QString getMachineGuid();

// The user's locale as a language tag with region ("en-US"); US English when the system reports
// only the C locale; "xx" on any failure. Never raises.
QString userLocaleName();

// "PRETTY_NAME (Version major.minor, Build patch, 64-bit Edition)" of the running system, e.g.
// "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)".
QString operatingSystemDescription();

} // namespace plexmont
