/*
 * Turns a damage verdict and the picture's shown name into one sentence for the user, or an empty
 * string when there is nothing to report.
 */
#include "picture/decodedpicture.h"

#include "platform/filemessages.h"

namespace plexmont {

QString damageMessage(const QString& shownName, Damage damage, bool pixelsMissing) {
    QString what;
    switch (damage) {
    case Damage::None:
        return {};
    case Damage::EndsEarly:
        // pixelsMissing splits this case in two: a cut that cost pixels explains the grey area,
        // one that cost none says the end came after the picture's data.
        what = pixelsMissing ? QStringLiteral("the picture's data ends early; the missing part is "
                                              "grey.")
                             : QStringLiteral("the file ends early, after the picture's data.");
        break;
    case Damage::EndsEarlyRough:
        what = QStringLiteral("the picture's data ends early; the missing part is only roughly "
                              "drawn.");
        break;
    case Damage::DataErrors:
        what = QStringLiteral("the picture's data has errors; parts of it may look wrong.");
        break;
    }
    return quoted(shownName) + QStringLiteral(" is damaged: ") + what;
}

} // namespace plexmont
