#pragma once

#include <QList>
#include <QMetaEnum>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QAction;
class QWidget;

namespace plexmont::test {

// The name of an enumeration value of Qt's, its number when it has none.
template <typename Enum> QString enumKey(Enum value) {
    const char* key = QMetaEnum::fromType<Enum>().valueToKey(static_cast<int>(value));
    return key != nullptr ? QString::fromLatin1(key) : QString::number(static_cast<int>(value));
}

// A text as one transcript field: in quotes, with line breaks, tabs and other control
// characters escaped, so that every item keeps to one line and a lost "\r" shows.
QString quoted(const QString& text);

// What the program showed and wrote, one item a line. Machine-dependent parts of the lines (the
// temporary folder, the build folder) are replaced by fixed tokens as the lines are added.
class Transcript {
public:
    // Later lines name text as token; the longest text is replaced first.
    void addPlaceholder(const QString& text, const QString& token);
    void add(const QString& line);
    void add(const QStringList& lines);
    const QStringList& lines() const { return lines_; }

private:
    std::vector<std::pair<QString, QString>> placeholders_;
    QStringList lines_;
};

// Compares the transcript with the recorded one, tests/data/texts/NAME.txt, and on a difference
// fails with the first differing lines and leaves the whole new transcript in the build folder.
// With PLEXMONT_WRITE_TEXTS set to a folder, writes NAME.txt there instead and skips the test.
void expectAsRecorded(const QString& name, const Transcript& transcript);

// The user-visible state of a window and of everything in it, one line per widget or action,
// indented by depth, in the order of the widget tree: texts, tooltips, menus and tool bars with
// their actions, check marks, spin box ranges, the fonts and colours the program set, the sizes
// it fixed and the places of widgets no layout moves. Widgets are told by their Qt class only,
// never by object name.
QStringList describeWindow(const QWidget& window);

// Every action of the widget and its children, menus and tool bars included, with the given text.
QList<QAction*> actionsWithText(const QWidget& root, const QString& text);

} // namespace plexmont::test
