/*
 * Keeps the converter's output as one text and splits it only when lines() is called, so pieces
 * may end anywhere.
 */
#include "compose/converter/converterlog.h"

#include <QRegularExpression>

namespace plexmont {

void ConverterLog::addLine(const QString& line) {
    if (!text_.isEmpty() && !text_.endsWith(QLatin1Char('\n')) &&
        !text_.endsWith(QLatin1Char('\r'))) {
        text_ += QLatin1Char('\n');
    }
    text_ += line;
    text_ += QLatin1Char('\n');
}

QStringList ConverterLog::lines() const {
    // CR LF stands first in the pattern so that the pair counts as one break, not two.
    static const QRegularExpression LineBreak(QStringLiteral("\r\n|\n|\r"));
    QStringList result = text_.split(LineBreak);
    // "a\n" splits into "a" and an empty end, which is dropped; an empty log gives no lines.
    if (!result.isEmpty() && result.last().isEmpty()) {
        result.removeLast();
    }
    return result;
}

} // namespace plexmont
