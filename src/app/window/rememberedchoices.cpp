/*
 * Turns the window's choices, its place on screen and the dialogs' folders into text values in a
 * QSettings, and back. The readers fetch each value through text(), which bounds its length, then
 * check it as a word of an option's declaration, a number in a range or a colour. What fails a
 * check gives way to the caller's fallback or to an empty value, so reading reports no error. Each
 * writer must produce the form its reader accepts, and ends with sync() so that the values reach
 * the storage at once.
 */
#include "app/window/rememberedchoices.h"

#include "compose/options/optionschema.h"

#include <QSettings>

namespace plexmont {

namespace {

// The join's options are kept under the keys of their declarations (optionschema.cpp); these are
// the window's own.
namespace key {
const QString LastFolder = QStringLiteral("Settings/LastFolder");
const QString AddFilesFolder = QStringLiteral("Settings/AddFilesFolder");
const QString SaveFolder = QStringLiteral("Settings/SaveFolder");
const QString KeepPasted = QStringLiteral("Settings/KeepPastedPictures");
const QString WindowGeometry = QStringLiteral("Window/Geometry");
const QString ColumnWidths = QStringLiteral("Window/ColumnWidths");
const QString Splitter = QStringLiteral("Window/Splitter");
const QString Preview = QStringLiteral("Window/Preview");
} // namespace key

// The list's columns of numbers: two, each wide enough to read and narrower than a screen.
constexpr int NumberColumns = 2;
// Both limits are inclusive, and one width outside them discards the whole stored list, not just
// that column.
constexpr int NarrowestColumn = 30;
constexpr int WidestColumn = 2000;

constexpr OptionRange Flag{0, 1};

// No value of these settings is longer than a path may be; a longer one is not the program's
// (a damaged or crafted file), and a folder name of megabytes would cost the file dialogs dearly.
constexpr qsizetype LongestValue = 4096;

// A missing value and an overlong one both come back as an empty string, which the number, colour
// and width parsers then refuse.
QString text(const QSettings& settings, const QString& key) {
    QString value = settings.value(key).toString();
    return value.size() <= LongestValue ? value : QString();
}

QString settingsKey(OptionId id) {
    return QString::fromLatin1(optionDeclaration(id).settingsKey);
}

QString detailKey(OptionId id) {
    return QString::fromLatin1(optionDeclaration(id).detailKey);
}

// The choice stored under the option's key, by the name its declaration gives it.
template <typename Value>
Value storedChoice(const QSettings& settings, OptionId id, Value fallback) {
    const OptionWord* word = storedWord(optionDeclaration(id), text(settings, settingsKey(id)));
    // The cast relies on the declaration's word values being the enum's own numbers; storedName()
    // makes the opposite cast when writing.
    return word ? static_cast<Value>(word->value) : fallback;
}

template <typename Value> QString storedName(OptionId id, Value value) {
    const OptionWord* word = wordOf(optionDeclaration(id), static_cast<int>(value));
    return word ? QString::fromLatin1(word->stored) : QString();
}

// The whole text must be a number within the range, ends included. A value outside is replaced by
// the fallback, not clamped: with Flag, "2" gives the fallback, not 1.
std::int64_t number(const QSettings& settings, const QString& key, OptionRange range,
                    std::int64_t fallback) {
    bool ok = false;
    const qlonglong value = text(settings, key).toLongLong(&ok);
    return ok && value >= range.lowest && value <= range.highest ? value : fallback;
}

std::int64_t storedNumber(const QSettings& settings, OptionId id, std::int64_t fallback) {
    return number(settings, settingsKey(id), optionDeclaration(id).range, fallback);
}

const QString& dialogKey(DialogFolder dialog) {
    return dialog == DialogFolder::AddFiles ? key::AddFilesFolder : key::SaveFolder;
}

} // namespace

// The fallbacks come from a freshly built RememberedChoices, so defaults are changed there, not
// here.
RememberedChoices readRememberedChoices(const QSettings& settings) {
    RememberedChoices choices;
    JoinOptions& options = choices.options;
    options.layout =
        storedChoice(settings, OptionId::Layout, options.layout.value_or(*JoinOptions{}.layout));
    options.perRow = storedNumber(settings, OptionId::PerRow, options.perRow);
    options.gap = storedNumber(settings, OptionId::Gap, options.gap);
    options.scale.mode = storedChoice(settings, OptionId::Scale, options.scale.mode);
    // The size counts only in Pixels mode. Here 0 stands for a missing or refused size, and the
    // whole scale then returns to its default, since the mode means nothing without a size.
    if (options.scale.mode == ScaleChoice::Mode::Pixels) {
        options.scale.pixels = number(settings, detailKey(OptionId::Scale),
                                      optionDeclaration(OptionId::Scale).range, 0);
        if (options.scale.pixels == 0) {
            options.scale = {};
        }
    }
    choices.background = storedChoice(settings, OptionId::Background, choices.background);
    // "#RRGGBB", as the colour is written everywhere else.
    const QString color = text(settings, detailKey(OptionId::Background));
    bool hex = false;
    const uint rgb = color.mid(1).toUInt(&hex, 16);
    if (hex && color.size() == 7 && color.startsWith(QLatin1Char('#'))) {
        // The text has red first, the stored colour has blue first, so the outer bytes swap:
        // "#FF8000" becomes 0x0080FF. "#000000" becomes 0x010101, because 0 would mean
        // Transparent. The colour is read even when another background is chosen.
        choices.customColor =
            storedCustomColor(((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff));
    } else if (choices.background == BackgroundChoice::Custom) {
        // Custom without a readable colour has nothing to show.
        choices.background = BackgroundChoice::Black;
    }
    choices.lastFolder = text(settings, key::LastFolder);
    // The setting counts millions of pixels: 50 gives 50,000,000. The default is divided first so
    // that the fallback passes through the same multiplication.
    choices.largestPicture =
        storedNumber(settings, OptionId::LargestPicture, choices.largestPicture / 1'000'000) *
        1'000'000;
    choices.keepPasted = number(settings, key::KeepPasted, Flag, 0) == 1;
    return choices;
}

// The largest picture is not written here, so a value set by hand stays as it was.
void writeRememberedChoices(QSettings& settings, const RememberedChoices& choices) {
    const JoinOptions& options = choices.options;
    settings.setValue(settingsKey(OptionId::Layout),
                      storedName(OptionId::Layout, options.layout.value_or(*JoinOptions{}.layout)));
    settings.setValue(settingsKey(OptionId::PerRow), QString::number(options.perRow));
    settings.setValue(settingsKey(OptionId::Gap), QString::number(options.gap));
    settings.setValue(settingsKey(OptionId::Scale),
                      storedName(OptionId::Scale, options.scale.mode));
    // In other modes an earlier size stays in the settings, where the reader ignores it.
    if (options.scale.mode == ScaleChoice::Mode::Pixels) {
        settings.setValue(detailKey(OptionId::Scale), QString::number(options.scale.pixels));
    }
    settings.setValue(settingsKey(OptionId::Background),
                      storedName(OptionId::Background, choices.background));
    // Swaps the bytes back, 0x0080FF to "#FF8000". Padding to six digits matters, as the reader
    // accepts exactly seven characters: 0x010000 must become "#000001".
    if (choices.background == BackgroundChoice::Custom) {
        const std::uint32_t c = choices.customColor;
        settings.setValue(
            detailKey(OptionId::Background),
            QStringLiteral("#%1")
                .arg((c & 0xff) << 16 | (c & 0xff00) | (c >> 16 & 0xff), 6, 16, QLatin1Char('0'))
                .toUpper());
    }
    settings.setValue(key::LastFolder, choices.lastFolder);
    settings.setValue(key::KeepPasted,
                      choices.keepPasted ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

WindowPlace readWindowPlace(const QSettings& settings) {
    WindowPlace place;
    place.geometry = QByteArray::fromBase64(text(settings, key::WindowGeometry).toLatin1());
    place.splitter = QByteArray::fromBase64(text(settings, key::Splitter).toLatin1());
    place.previewShown = number(settings, key::Preview, Flag, 1) == 1;
    // Splitting an empty text gives one empty entry, which fails toInt(), so missing widths end as
    // an empty list.
    const QStringList widths = text(settings, key::ColumnWidths).split(QLatin1Char(','));
    for (const QString& width : widths) {
        bool ok = false;
        const int value = width.toInt(&ok);
        if (!ok || value < NarrowestColumn || value > WidestColumn) {
            place.columnWidths.clear();
            // Leaves the function early, so every other field must be read before this loop.
            return place;
        }
        place.columnWidths << value;
    }
    if (place.columnWidths.size() != NumberColumns) {
        place.columnWidths.clear();
    }
    return place;
}

// Widths are written unchecked; the limits apply at the next read. An empty list is stored as an
// empty text and reads back as empty.
void writeWindowPlace(QSettings& settings, const WindowPlace& place) {
    settings.setValue(key::WindowGeometry, QString::fromLatin1(place.geometry.toBase64()));
    QStringList widths;
    for (const int width : place.columnWidths) {
        widths << QString::number(width);
    }
    settings.setValue(key::ColumnWidths, widths.join(QLatin1Char(',')));
    settings.setValue(key::Splitter, QString::fromLatin1(place.splitter.toBase64()));
    settings.setValue(key::Preview, place.previewShown ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

// The folder is returned as stored, without a look at whether it still exists.
QString readDialogFolder(const QSettings& settings, DialogFolder dialog) {
    return text(settings, dialogKey(dialog));
}

void writeDialogFolder(QSettings& settings, DialogFolder dialog, const QString& folder) {
    settings.setValue(dialogKey(dialog), folder);
    settings.sync();
}

} // namespace plexmont
