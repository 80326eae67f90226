/*
 * Cuts the extension off a path by comparing where its last slash and last dot stand.
 */
#include "picture/extension.h"

namespace plexmont {

QString lowerCaseExtension(const QString& path) {
    // Without a slash this is 0, so a missing dot (-1) still falls below it.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart) {
        return {};
    }
    return path.mid(dot).toLower();
}

} // namespace plexmont
