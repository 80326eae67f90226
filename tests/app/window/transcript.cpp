/*
 * Turns widgets into lines of plain text and compares such lines with a transcript recorded
 * earlier. A walk down the widget tree writes one line per widget, action or table row, indented
 * by depth, with the properties that matter. Those lines go into a Transcript, which swaps the
 * texts it was told about, such as folders, for fixed tokens, so placeholders have to be
 * registered before the lines are added. The comparison at the end either writes the transcript
 * out, when an environment variable names a folder, or fails with a line by line difference. A
 * search for actions by their text is kept here as well.
 */
#include "transcript.h"

#include "testpaths.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSet>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

namespace plexmont::test {

// Puts the text in quotes and escapes it so that it stays on one transcript line and cannot be
// taken for the words around it. Backslash and quote are escaped too, so two different texts never
// come out the same. Letters beyond ASCII are kept as they are.
QString quoted(const QString& text) {
    QString result(QLatin1Char('"'));
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            result += QStringLiteral("\\\\");
            break;
        case '"':
            result += QStringLiteral("\\\"");
            break;
        case '\n':
            result += QStringLiteral("\\n");
            break;
        case '\r':
            result += QStringLiteral("\\r");
            break;
        case '\t':
            result += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
                // Two hexadecimal digits, filled with a zero: the escape character 0x1B becomes
                // \x1b and 0x01 becomes \x01.
                result += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            } else {
                result += c;
            }
        }
    }
    return result + QLatin1Char('"');
}

// Acts only on lines added afterwards; those already stored are not rewritten. The list is kept
// sorted by falling length of the text, and the stable sort leaves texts of equal length in the
// order they were added.
void Transcript::addPlaceholder(const QString& text, const QString& token) {
    placeholders_.emplace_back(text, token);
    // A folder inside another one is replaced before the outer one swallows its start.
    std::stable_sort(placeholders_.begin(), placeholders_.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
}

// The replacements run one after another on the same string, so a later placeholder also sees the
// tokens that earlier ones put in.
void Transcript::add(const QString& line) {
    QString shown = line;
    for (const auto& [text, token] : placeholders_) {
        shown.replace(text, token);
    }
    lines_ << shown;
}

void Transcript::add(const QStringList& lines) {
    for (const QString& line : lines) {
        add(line);
    }
}

namespace {

// The differing lines of two transcripts, as a shortest edit script from a longest common
// subsequence: a line that went missing shows as one line, not as every line after it.
QString differences(const QStringList& recorded, const QStringList& now) {
    const auto n = static_cast<std::size_t>(recorded.size());
    const auto m = static_cast<std::size_t>(now.size());
    // common[i][j] is the length of the longest common subsequence of recorded from line i on and
    // now from line j on. The extra last row and column stand for an exhausted transcript and stay
    // 0, so the loops below need no bounds checks. The table takes (n + 1) * (m + 1) integers,
    // about a million for two transcripts of a thousand lines.
    std::vector<std::vector<int>> common(n + 1, std::vector<int>(m + 1, 0));
    // Filled from the end, because each cell needs the ones below and to the right of it. The test
    // before the decrement lets the unsigned counter reach 0 without wrapping round.
    for (std::size_t i = n; i-- > 0;) {
        for (std::size_t j = m; j-- > 0;) {
            common[i][j] = recorded[qsizetype(i)] == now[qsizetype(j)]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
        }
    }
    // Keeps a failure message readable when nearly everything has changed; the lines past this
    // limit are only counted.
    constexpr int ShownLines = 40;
    QStringList shown;
    int hidden = 0;
    const auto note = [&](const QString& line) {
        if (shown.size() < ShownLines) {
            shown << line;
        } else {
            ++hidden;
        }
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // Walks forward from the start, taking equal lines together and otherwise stepping to the side
    // that keeps the longer common rest. With A B C recorded and A C now, A matches, then
    // common[2][1] is 1 and common[1][2] is 0, so "-2: B" is noted and C matches again.
    while (i < n || j < m) {
        if (i < n && j < m && recorded[qsizetype(i)] == now[qsizetype(j)]) {
            ++i;
            ++j;
        } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
            // Numbers start at 1 and count in the transcript the line comes from: recorded for
            // "-", the new one for "+".
            note(QStringLiteral("-%1: %2").arg(i + 1).arg(recorded[qsizetype(i)]));
            ++i;
        } else {
            note(QStringLiteral("+%1: %2").arg(j + 1).arg(now[qsizetype(j)]));
            ++j;
        }
    }
    if (hidden > 0) {
        shown << QStringLiteral("... and %1 more differing lines").arg(hidden);
    }
    return shown.join(QLatin1Char('\n'));
}

// Creates the missing folders and replaces an existing file. True means that all bytes were taken
// and flushed; the flush is there because a buffered write can fail as late as that. A folder that
// cannot be made shows up as a failed open.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

// Has to return void, as the ASSERT macros and GTEST_SKIP return from the function they stand in.
// They leave only this function, so a test that calls it goes on with its next statement.
void expectAsRecorded(const QString& name, const Transcript& transcript) {
    // Every line ends in a newline, the last one too, and the text is UTF-8. Recorded files must
    // have exactly this form.
    const QByteArray now =
        (transcript.lines().join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    // Unset and empty are treated alike: both mean comparing. A folder given here makes each
    // transcript passed in be written there as its name with .txt.
    const QString writeFolder = qEnvironmentVariable("PLEXMONT_WRITE_TEXTS");
    if (!writeFolder.isEmpty()) {
        const QString path = QDir(writeFolder).filePath(name + QStringLiteral(".txt"));
        ASSERT_TRUE(writeFile(path, now)) << "cannot write " << path.toStdString();
        // Writing compares nothing: never let it pass for a comparison.
        GTEST_SKIP() << "wrote " << path.toStdString();
    }

    const QString recordedPath =
        testDataPath(QStringLiteral("texts/") + name + QStringLiteral(".txt"));
    QFile file(recordedPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly))
        << "no recorded transcript " << recordedPath.toStdString();
    const QByteArray recorded = file.readAll();
    // Bytes are compared, not lines, and the file is opened without newline translation, so other
    // line endings or a missing last newline in the recorded file count as a difference.
    if (recorded == now) {
        return;
    }
    const QString nowPath =
        buildFolder() + QStringLiteral("/tests/texts/") + name + QStringLiteral(".txt");
    // Written before the failure is reported, so that the message can say whether the new
    // transcript is there to look at.
    const bool kept = writeFile(nowPath, now);
    const auto lines = [](const QByteArray& bytes) {
        QStringList split = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        // The closing newline leaves an empty piece after the split, which is not a line of the
        // transcript and would upset the numbering.
        if (!split.isEmpty() && split.constLast().isEmpty()) {
            split.removeLast();
        }
        return split;
    };
    ADD_FAILURE() << "The transcript \"" << name.toStdString()
                  << "\" differs from the recorded one (- recorded, + now, with line numbers):\n"
                  << differences(lines(recorded), lines(now)).toStdString() << "\n"
                  << (kept ? "The whole new transcript is " + nowPath.toStdString()
                           : "The new transcript could not be kept in the build folder.");
}

// ---- Widgets ----

namespace {

// Gives the names of the set flags joined by "|", so the transcript does not depend on their
// numeric values. The flag type must be known to Qt's meta-object system.
template <typename Flags> QString flagKeys(Flags value) {
    return QString::fromLatin1(QMetaEnum::fromType<Flags>().valueToKeys(value.toInt()));
}

// The class a widget is told by: its own class when it is one of Qt's, else the Qt class it
// derives from, so that the program's class names may change.
QString qtClassName(const QObject& object) {
    // Goes from the object's own class towards QObject and stops at the first match. A name with a
    // colon is passed over because it belongs to a namespace, as plexmont::MainWindow does, even
    // if it should begin with Q.
    for (const QMetaObject* meta = object.metaObject(); meta != nullptr;
         meta = meta->superClass()) {
        const char* name = meta->className();
        if (name[0] == 'Q' && std::strchr(name, ':') == nullptr) {
            return QString::fromLatin1(name);
        }
    }
    return QStringLiteral("QObject");
}

// A short hash of the icon drawn at 24 x 24 pixels: the same picture gives the same hash, a
// swapped icon another.
QString iconHash(const QIcon& icon) {
    // The ratio of 1.0 keeps the pixel count the same on high-resolution screens, and the fixed
    // format gives four bytes a pixel in one layout whatever the icon was loaded from.
    const QImage image =
        icon.pixmap(QSize(24, 24), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Goes row by row and takes just width * 4 bytes of each, so padding at the end of a row could
    // not get into the hash.
    for (int y = 0; y < image.height(); ++y) {
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)),
                                    qsizetype(image.width()) * 4));
    }
    // The size is written as well since an icon may yield a picture smaller than the one asked
    // for. Twelve hexadecimal digits, 48 bits, are enough to tell icons apart and keep the line
    // short.
    return QStringLiteral("%1x%2:").arg(image.width()).arg(image.height()) +
           QString::fromLatin1(hash.result().toHex().left(12));
}

// Looks through nested layouts too, but not into the widgets a layout holds, which have layouts of
// their own. The menu bar is asked for separately because a layout does not count it among its
// items.
bool layoutHolds(const QLayout& layout, const QWidget& widget) {
    if (layout.menuBar() == &widget) {
        return true;
    }
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget ||
            (item->layout() != nullptr && layoutHolds(*item->layout(), widget))) {
            return true;
        }
    }
    return false;
}

// The font attributes the program set: those the font resolves itself rather than taking from
// the desktop, whose fonts differ from machine to machine.
QString fontText(const QFont& font) {
    // One bit for each attribute that was set explicitly. An attribute without its bit is left out
    // below, even if its value is unusual.
    const uint set = font.resolveMask();
    QStringList parts;
    if ((set & (QFont::FamilyResolved | QFont::FamiliesResolved)) != 0) {
        parts << quoted(font.family());
    }
    if ((set & QFont::SizeResolved) != 0) {
        // A font sized in points reports a pixel size of -1, so a positive value means that it was
        // sized in pixels.
        parts << (font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                       : QStringLiteral("%1pt").arg(font.pointSizeF()));
    }
    if ((set & QFont::WeightResolved) != 0) {
        // QFont::bold() holds for every weight above medium, so a semi-bold font is written as
        // "bold" too; the number appears for medium and lighter weights.
        parts << (font.bold() ? QStringLiteral("bold")
                              : QStringLiteral("weight %1").arg(font.weight()));
    }
    if ((set & QFont::StyleResolved) != 0 && font.italic()) {
        parts << QStringLiteral("italic");
    }
    if ((set & QFont::UnderlineResolved) != 0 && font.underline()) {
        parts << QStringLiteral("underline");
    }
    return parts.join(QLatin1Char(' '));
}

// The colours the program set on the widget itself.
QString paletteText(const QWidget& widget) {
    QStringList parts;
    const QPalette& palette = widget.palette();
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
        const auto colorRole = static_cast<QPalette::ColorRole>(role);
        // Roles that merely come from the style or desktop are not marked as set and are left out.
        // Only the active group is looked at.
        if (palette.isBrushSet(QPalette::Active, colorRole)) {
            parts << enumKey(colorRole) + QLatin1Char('=') +
                         palette.color(QPalette::Active, colorRole).name(QColor::HexArgb);
        }
    }
    return parts.join(QLatin1Char(' '));
}

void describeActions(const QList<QAction*>& actions, int depth, QStringList& lines);

// Builds the one line for an action. Its state is named mostly where it departs from the usual, so
// an enabled, visible action says nothing about either.
QString actionText(const QAction& action) {
    if (action.isSeparator()) {
        return QStringLiteral("separator");
    }
    QStringList parts{action.menu() != nullptr ? QStringLiteral("menu") : QStringLiteral("action"),
                      quoted(action.text())};
    // Qt derives these two from the action's text when they are not set, so they are written each
    // time and never depend on whether the program set them.
    parts << QStringLiteral("icon-text") << quoted(action.iconText());
    parts << QStringLiteral("tooltip") << quoted(action.toolTip());
    if (!action.statusTip().isEmpty()) {
        parts << QStringLiteral("status-tip") << quoted(action.statusTip());
    }
    QStringList keys;
    for (const QKeySequence& key : action.shortcuts()) {
        // The portable form reads the same on all platforms, for example "Ctrl+O", where the
        // native form would use the symbols of the system.
        keys << key.toString(QKeySequence::PortableText);
    }
    if (!keys.isEmpty()) {
        parts << QStringLiteral("shortcut") << quoted(keys.join(QStringLiteral(", ")));
        parts << enumKey(action.shortcutContext());
    }
    if (action.isCheckable()) {
        parts << (action.isChecked() ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    }
    if (!action.isEnabled()) {
        parts << QStringLiteral("disabled");
    }
    if (!action.isVisible()) {
        parts << QStringLiteral("hidden");
    }
    if (!action.icon().isNull()) {
        parts << QStringLiteral("icon") << iconHash(action.icon());
    }
    return parts.join(QLatin1Char(' '));
}

// Goes depth first: the entries of a submenu follow its own line, two spaces further in.
void describeActions(const QList<QAction*>& actions, int depth, QStringList& lines) {
    for (const QAction* action : actions) {
        lines << QString(depth * 2, QLatin1Char(' ')) + actionText(*action);
        if (action->menu() != nullptr) {
            describeActions(action->menu()->actions(), depth + 1, lines);
        }
    }
}

// Collects the words of a widget's line, first what all widgets share and then what its class
// adds. The class checks are not exclusive: a push button passes both the button and the push
// button check, and a label is a frame as well. The order of the words is part of the recorded
// transcripts, so moving a block changes them.
QStringList widgetFields(const QWidget& widget) {
    QStringList parts{qtClassName(widget)};
    const QWidget* parent = widget.parentWidget();
    if (widget.isWindow()) {
        parts << QStringLiteral("window") << quoted(widget.windowTitle());
        parts << QStringLiteral("size %1x%2").arg(widget.width()).arg(widget.height());
        if (widget.minimumSize() == widget.maximumSize()) {
            parts << QStringLiteral("fixed");
        }
        parts << QStringLiteral("flags") << flagKeys(widget.windowFlags());
        if (widget.windowModality() != Qt::NonModal) {
            parts << enumKey(widget.windowModality());
        }
        if (widget.testAttribute(Qt::WA_DeleteOnClose)) {
            parts << QStringLiteral("deleted-on-close");
        }
        if (!widget.windowIcon().isNull()) {
            parts << QStringLiteral("window-icon") << iconHash(widget.windowIcon());
        }
    } else if (parent != nullptr &&
               (parent->layout() == nullptr || !layoutHolds(*parent->layout(), widget))) {
        // Placed by the program itself, not by a layout that follows the fonts.
        const QRect place = widget.geometry();
        parts << QStringLiteral("at %1,%2 size %3x%4")
                     .arg(place.x())
                     .arg(place.y())
                     .arg(place.width())
                     .arg(place.height());
    } else {
        // In a layout the real geometry follows the fonts, so only the limits are written. The
        // full match comes first because it would satisfy the later checks too. A minimum of 0x24
        // with a maximum of 16777215x24 differs in width but agrees in height and gives "fixed
        // height 24".
        const QSize minimum = widget.minimumSize();
        const QSize maximum = widget.maximumSize();
        if (minimum == maximum) {
            parts << QStringLiteral("fixed size %1x%2").arg(minimum.width()).arg(minimum.height());
        } else if (minimum.width() == maximum.width()) {
            parts << QStringLiteral("fixed width %1").arg(minimum.width());
        } else if (minimum.height() == maximum.height()) {
            parts << QStringLiteral("fixed height %1").arg(minimum.height());
        } else if (!minimum.isNull()) {
            parts << QStringLiteral("minimum %1x%2").arg(minimum.width()).arg(minimum.height());
        }
    }
    // isHidden() tells of the widget itself; isVisible() would also be false for everything inside
    // a window that is not shown.
    if (widget.isHidden()) {
        parts << QStringLiteral("hidden");
    }
    // A widget inside a disabled parent is disabled as well, so this word can appear on a whole
    // subtree.
    if (!widget.isEnabled()) {
        parts << QStringLiteral("disabled");
    }
    if (!widget.toolTip().isEmpty()) {
        parts << QStringLiteral("tooltip") << quoted(widget.toolTip());
    }
    if (!widget.statusTip().isEmpty()) {
        parts << QStringLiteral("status-tip") << quoted(widget.statusTip());
    }
    if (!widget.whatsThis().isEmpty()) {
        parts << QStringLiteral("whats-this") << quoted(widget.whatsThis());
    }
    if (!widget.accessibleName().isEmpty()) {
        parts << QStringLiteral("accessible-name") << quoted(widget.accessibleName());
    }
    // The attribute is set by setFont() on this very widget. Without the check, a font inherited
    // from a parent would be repeated on each child. The palette and cursor checks below work the
    // same way.
    if (widget.testAttribute(Qt::WA_SetFont)) {
        parts << QStringLiteral("font") << fontText(widget.font());
    }
    if (widget.testAttribute(Qt::WA_SetPalette)) {
        parts << QStringLiteral("colours") << paletteText(widget);
    }
    if (widget.autoFillBackground()) {
        parts << QStringLiteral("filled");
    }
    if (!widget.styleSheet().isEmpty()) {
        parts << QStringLiteral("style") << quoted(widget.styleSheet());
    }
    if (widget.testAttribute(Qt::WA_SetCursor)) {
        parts << QStringLiteral("cursor") << enumKey(widget.cursor().shape());
    }
    if (widget.acceptDrops()) {
        parts << QStringLiteral("accepts-drops");
    }

    if (const auto* frame = qobject_cast<const QFrame*>(&widget);
        frame != nullptr && frame->frameShape() != QFrame::NoFrame) {
        parts << QStringLiteral("frame") << enumKey(frame->frameShape())
              << enumKey(frame->frameShadow()) << QString::number(frame->lineWidth());
    }
    if (const auto* label = qobject_cast<const QLabel*>(&widget)) {
        parts << QStringLiteral("text") << quoted(label->text());
        parts << enumKey(label->textFormat()) << flagKeys(label->alignment());
        if (label->wordWrap()) {
            parts << QStringLiteral("word-wrap");
        }
        // Only the size of the picture is written, not a hash as for icons.
        if (!label->pixmap().isNull()) {
            parts << QStringLiteral("picture %1x%2")
                         .arg(label->pixmap().width())
                         .arg(label->pixmap().height());
        }
        if (label->hasScaledContents()) {
            parts << QStringLiteral("scaled");
        }
        if (label->openExternalLinks()) {
            parts << QStringLiteral("opens-links");
        }
        if (label->buddy() != nullptr) {
            parts << QStringLiteral("buddy") << qtClassName(*label->buddy());
        }
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        parts << QStringLiteral("text") << quoted(button->text());
        if (button->isCheckable()) {
            parts << (button->isChecked() ? QStringLiteral("checked")
                                          : QStringLiteral("unchecked"));
        }
        if (!button->shortcut().isEmpty()) {
            parts << QStringLiteral("shortcut")
                  << quoted(button->shortcut().toString(QKeySequence::PortableText));
        }
        if (!button->icon().isNull()) {
            parts << QStringLiteral("icon") << iconHash(button->icon())
                  << QStringLiteral("icon-size %1x%2")
                         .arg(button->iconSize().width())
                         .arg(button->iconSize().height());
        }
    }
    if (const auto* push = qobject_cast<const QPushButton*>(&widget)) {
        if (push->isDefault()) {
            parts << QStringLiteral("default");
        }
        if (push->isFlat()) {
            parts << QStringLiteral("flat");
        }
    }
    if (const auto* tool = qobject_cast<const QToolButton*>(&widget)) {
        parts << enumKey(tool->toolButtonStyle());
        if (tool->autoRaise()) {
            parts << QStringLiteral("auto-raise");
        }
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(&widget)) {
        // text() is the real content whatever the echo mode, so what a masked field holds is
        // written out in full.
        parts << QStringLiteral("text") << quoted(line->text());
        parts << QStringLiteral("placeholder") << quoted(line->placeholderText());
        parts << QStringLiteral("max-length %1").arg(line->maxLength());
        if (line->echoMode() != QLineEdit::Normal) {
            parts << enumKey(line->echoMode());
        }
        if (line->isReadOnly()) {
            parts << QStringLiteral("read-only");
        }
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget)) {
        parts << QStringLiteral("text") << quoted(plain->toPlainText());
        parts << QStringLiteral("placeholder") << quoted(plain->placeholderText());
        if (plain->isReadOnly()) {
            parts << QStringLiteral("read-only");
        }
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget)) {
        // Only the plain text is taken, so a change of formatting alone does not show.
        parts << QStringLiteral("text") << quoted(rich->toPlainText());
        parts << QStringLiteral("placeholder") << quoted(rich->placeholderText());
    }
    // Prefix and suffix are written apart from the value, so a change to either shows on its own.
    // A QDoubleSpinBox is not a QSpinBox and gets none of this.
    if (const auto* spin = qobject_cast<const QSpinBox*>(&widget)) {
        parts << QStringLiteral("range %1..%2 value %3 step %4")
                     .arg(spin->minimum())
                     .arg(spin->maximum())
                     .arg(spin->value())
                     .arg(spin->singleStep());
        parts << QStringLiteral("prefix") << quoted(spin->prefix()) << QStringLiteral("suffix")
              << quoted(spin->suffix());
        if (!spin->specialValueText().isEmpty()) {
            parts << QStringLiteral("special") << quoted(spin->specialValueText());
        }
    }
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget)) {
        parts << enumKey(view->selectionMode()) << enumKey(view->dragDropMode());
    }
    if (const auto* status = qobject_cast<const QStatusBar*>(&widget)) {
        parts << QStringLiteral("message") << quoted(status->currentMessage());
    }
    if (const auto* menu = qobject_cast<const QMenu*>(&widget)) {
        parts << QStringLiteral("title") << quoted(menu->title());
    }
    if (const auto* bar = qobject_cast<const QToolBar*>(&widget)) {
        parts << enumKey(bar->toolButtonStyle())
              << QStringLiteral("icon-size %1x%2")
                     .arg(bar->iconSize().width())
                     .arg(bar->iconSize().height());
        parts << (bar->isMovable() ? QStringLiteral("movable") : QStringLiteral("fixed-place"));
        parts << (bar->isFloatable() ? QStringLiteral("floatable") : QStringLiteral("docked"));
    }
    return parts;
}

// Writes the widget's line and then what lies below it. The checks run from special to general,
// and several return early, so their order decides which children are visited.
void describeWidget(const QWidget& widget, int depth, QStringList& lines) {
    const QString indent(depth * 2, QLatin1Char(' '));
    lines << indent + widgetFields(widget).join(QLatin1Char(' '));

    // Menus and tool bars are what their actions say; their buttons are Qt's, but for the
    // minimum size a tool bar's buttons may be given.
    if (qobject_cast<const QMenuBar*>(&widget) != nullptr ||
        qobject_cast<const QMenu*>(&widget) != nullptr) {
        describeActions(widget.actions(), depth + 1, lines);
        return;
    }
    if (const auto* bar = qobject_cast<const QToolBar*>(&widget)) {
        // Unlike a menu's entries, these are not followed into a submenu, and a widget placed in
        // the bar shows only as the line of its action.
        for (QAction* action : bar->actions()) {
            QString line = QString((depth + 1) * 2, QLatin1Char(' ')) + actionText(*action);
            const QWidget* button = bar->widgetForAction(action);
            if (button != nullptr && !button->minimumSize().isNull()) {
                line += QStringLiteral(" button minimum %1x%2")
                            .arg(button->minimumWidth())
                            .arg(button->minimumHeight());
            }
            lines << line;
        }
        return;
    }
    if (!widget.actions().isEmpty()) {
        describeActions(widget.actions(), depth + 1, lines);
    }
    // The parts of Qt's composite widgets (a spin box's line edit, a view's scroll bars) are
    // Qt's; what they show is told with the widget. Only the contents of a scroll area are the
    // program's.
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget);
        view != nullptr && view->model() != nullptr) {
        // Headers and cells are read from the model, so the rows need not be scrolled into view or
        // painted. Only rows directly under the view's root index are listed, not the children of
        // a tree's rows.
        const QAbstractItemModel& model = *view->model();
        QStringList headers;
        for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
            headers << quoted(model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString());
        }
        lines << indent + QStringLiteral("  headers ") + headers.join(QLatin1Char(' '));
        for (int row = 0; row < model.rowCount(view->rootIndex()); ++row) {
            QStringList cells;
            for (int column = 0; column < model.columnCount(view->rootIndex()); ++column) {
                const QModelIndex index = model.index(row, column, view->rootIndex());
                cells << quoted(model.data(index, Qt::DisplayRole).toString());
                const QString tip = model.data(index, Qt::ToolTipRole).toString();
                if (!tip.isEmpty()) {
                    cells << QStringLiteral("tooltip") << quoted(tip);
                }
            }
            lines << indent + QStringLiteral("  row %1 ").arg(row) + cells.join(QLatin1Char(' '));
        }
    }
    // Must come before the check for QAbstractScrollArea, which a QScrollArea also passes and
    // which would drop its contents.
    if (const auto* area = qobject_cast<const QScrollArea*>(&widget)) {
        if (area->widget() != nullptr) {
            describeWidget(*area->widget(), depth + 1, lines);
        }
        return;
    }
    // Item views and text editors are scroll areas too, so they end here along with spin boxes.
    if (qobject_cast<const QAbstractSpinBox*>(&widget) != nullptr ||
        qobject_cast<const QAbstractScrollArea*>(&widget) != nullptr) {
        return;
    }
    // Takes direct children in Qt's own order, normally that of creation, which raise() and
    // lower() change. A dialog or menu that has this widget as its parent is a child too and is
    // described here.
    for (const QObject* child : widget.children()) {
        if (const auto* childWidget = qobject_cast<const QWidget*>(child)) {
            describeWidget(*childWidget, depth + 1, lines);
        }
    }
}

void collectActions(const QList<QAction*>& actions, QList<QAction*>& found) {
    for (QAction* action : actions) {
        // An action often sits in both a menu and a tool bar; the check lists it once, at the
        // place first met, and also ends the recursion if a menu is reached again.
        if (!found.contains(action)) {
            found << action;
            if (action->menu() != nullptr) {
                collectActions(action->menu()->actions(), found);
            }
        }
    }
}

} // namespace

QStringList describeWindow(const QWidget& window) {
    QStringList lines;
    describeWidget(window, 0, lines);
    return lines;
}

// Compares the whole text, mnemonic mark included: an action called "&Open" is not found by
// "Open". The result is empty when nothing matches, and the actions still belong to their owners.
QList<QAction*> actionsWithText(const QWidget& root, const QString& text) {
    QList<QAction*> all;
    collectActions(root.actions(), all);
    // findChildren() leaves out the root itself, which is why its actions were collected above.
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        collectActions(widget->actions(), all);
    }
    // Adds actions that some object in the window owns but that no widget shows.
    collectActions(root.findChildren<QAction*>(), all);
    QList<QAction*> matching;
    for (QAction* action : all) {
        if (action->text() == text) {
            matching << action;
        }
    }
    return matching;
}

} // namespace plexmont::test
