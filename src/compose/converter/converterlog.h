#pragma once

#include <QString>
#include <QStringList>

namespace plexmont {

// What the converter printed during the last conversion, kept as one text so that a line that
// arrived in several pieces reads back whole. The first line records the command that was run.
class ConverterLog {
public:
    void clear() { text_.clear(); }
    // Adds a whole line after what is there.
    void addLine(const QString& line);
    // Adds text as it arrived: it may continue the last line and may hold line breaks.
    void appendText(const QString& text) { text_ += text; }

    const QString& text() const { return text_; }
    // The text split at line breaks (CR LF, LF or CR); a final line break ends the last line.
    QStringList lines() const;

private:
    QString text_;
};

} // namespace plexmont
