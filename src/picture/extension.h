#pragma once

#include <QString>

namespace plexmont {

// The extension of a file name, from its last dot on, dot included, in lower case; empty when the
// name has no dot. Dots in folder names do not count.
QString lowerCaseExtension(const QString& path);

} // namespace plexmont
