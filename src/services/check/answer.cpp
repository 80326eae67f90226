/*
 * Takes the text of a service answer apart in two steps: answerLines cuts the body into lines, and
 * tagValue then reads the value out of one tagged line. Neither keeps state, and input that does
 * not fit gives an empty result.
 */
#include "services/check/answer.h"

namespace plexmont {

QStringList answerLines(const QString& body) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = body.size();
    qsizetype i = 0;
    while (i < size) {
        const QChar c = body.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines << body.mid(start, i - start);
            // CR LF counts as one break; stepping over CR alone would add an empty line for its
            // LF. So "a\r\n\r\nb" gives "a", "" and "b".
            const bool pair =
                c == QLatin1Char('\r') && i + 1 < size && body.at(i + 1) == QLatin1Char('\n');
            i += pair ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < size) {
        lines << body.mid(start);
    }
    return lines;
}

QString tagValue(const QString& line, const QString& tag) {
    if (line.isEmpty() || tag.isEmpty()) {
        return {};
    }
    const QString lowered = tag.toLower();
    const QString open = QLatin1Char('<') + lowered + QLatin1Char('>');
    const QString close = QLatin1String("</") + lowered + QLatin1Char('>');
    if (!line.startsWith(open, Qt::CaseSensitive) || !line.endsWith(close, Qt::CaseSensitive)) {
        return {};
    }
    // A line shorter than both tags together (the tags overlapping in it) has no value.
    const qsizetype length = line.size() - open.size() - close.size();
    if (length <= 0) {
        return {};
    }
    return line.mid(open.size(), length);
}

} // namespace plexmont
