#pragma once

#include <QString>
#include <QStringList>

namespace plexmont {

// The lines of an answer, split at CR LF, lone CR or lone LF. A break at the very end adds no
// empty line; an empty body has no lines.
QStringList answerLines(const QString& body);

// The value of a line of the exact form "<tag>value</tag>" (tag lowered, compared case-sensitively,
// nothing before or after), else an empty text. Never raises.
QString tagValue(const QString& line, const QString& tag);

} // namespace plexmont
