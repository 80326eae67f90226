/*
 * Turns the window's choices, its place and the dialog folders into settings values and back.
 * Reading goes through the length-limited text helper, and numbers and names are checked on top of
 * that, so an unusable entry falls back instead of failing. Enum values are stored by name through
 * tables that reading and writing share. Each write function ends with a sync, which hands the
 * values to the file at once.
 */
#include "app/window/rememberedchoices.h"

#include <QSettings>
#include <array>
#include <utility>

namespace plexmont {

namespace {

namespace key {
const QString Layout = QStringLiteral("Settings/Layout");
const QString PicturesPerRow = QStringLiteral("Settings/PicturesPerRow");
const QString Gap = QStringLiteral("Settings/Gap");
const QString Background = QStringLiteral("Settings/Background");
const QString CustomColor = QStringLiteral("Settings/CustomColor");
const QString LastFolder = QStringLiteral("Settings/LastFolder");
const QString AddFilesFolder = QStringLiteral("Settings/AddFilesFolder");
const QString SaveFolder = QStringLiteral("Settings/SaveFolder");
const QString MaxMegapixels = QStringLiteral("Settings/MaxMegapixels");
const QString KeepPasted = QStringLiteral("Settings/KeepPastedPictures");
const QString Scale = QStringLiteral("Settings/Scale");
const QString ScalePixels = QStringLiteral("Settings/ScalePixels");
const QString WindowGeometry = QStringLiteral("Window/Geometry");
const QString ColumnWidths = QStringLiteral("Window/ColumnWidths");
const QString Splitter = QStringLiteral("Window/Splitter");
const QString Preview = QStringLiteral("Window/Preview");
} // namespace key

// The list's columns of numbers: two, each wide enough to read and narrower than a screen.
constexpr int NumberColumns = 2;
constexpr int NarrowestColumn = 30;
constexpr int WidestColumn = 2000;

// The settings boxes' ranges.
constexpr std::int64_t LargestNumber = 999'999'999;
// Reading multiplies this by 1'000'000; the product, 100'000'000'000, needs the 64-bit type.
constexpr std::int64_t LargestMegapixels = 100'000;

// No value of these settings is longer than a path may be; a longer one is not the program's
// (a damaged or crafted file), and a folder name of megabytes would cost the file dialogs dearly.
constexpr qsizetype LongestValue = 4096;

// A missing key and an overlong value both come back empty. An overlong value is dropped whole,
// since a cut path or number would be a different, wrong one.
QString text(const QSettings& settings, const QString& key) {
    QString value = settings.value(key).toString();
    return value.size() <= LongestValue ? value : QString();
}

// These names are what the file holds: renaming one makes values already stored under the old name
// fall back to the default.
const std::array<std::pair<LayoutMode, const char*>, 3> LayoutNames{{
    {LayoutMode::Vertical, "Vertical"},
    {LayoutMode::Horizontal, "Horizontal"},
    {LayoutMode::Grid, "Grid"},
}};
const std::array<std::pair<ScaleChoice::Mode, const char*>, 4> ScaleNames{{
    {ScaleChoice::Mode::None, "None"},
    {ScaleChoice::Mode::Smallest, "Smallest"},
    {ScaleChoice::Mode::Largest, "Largest"},
    {ScaleChoice::Mode::Pixels, "Pixels"},
}};
const std::array<std::pair<BackgroundChoice, const char*>, 4> BackgroundNames{{
    {BackgroundChoice::Transparent, "Transparent"},
    {BackgroundChoice::Black, "Black"},
    {BackgroundChoice::White, "White"},
    {BackgroundChoice::Custom, "Custom"},
}};

// The comparison is exact, case included: "Grid" is found, while "grid" or an empty text gives the
// fallback.
template <typename Value, std::size_t Count>
Value named(const std::array<std::pair<Value, const char*>, Count>& names, const QString& text,
            Value fallback) {
    for (const auto& [value, name] : names) {
        if (text == QLatin1String(name)) {
            return value;
        }
    }
    return fallback;
}

// A value missing from the table is written as an empty text, which named later reads as the
// fallback.
template <typename Value, std::size_t Count>
QString nameOf(const std::array<std::pair<Value, const char*>, Count>& names, Value value) {
    for (const auto& [known, name] : names) {
        if (known == value) {
            return QString::fromLatin1(name);
        }
    }
    return {};
}

// With a lowest of 1, "12" gives 12, while "0", "abc" and an empty text give the fallback. The
// fallback is not checked against the range, so a caller can pass one outside it to recognise
// failure.
std::int64_t number(const QSettings& settings, const QString& key, std::int64_t lowest,
                    std::int64_t fallback, std::int64_t highest = LargestNumber) {
    bool ok = false;
    const qlonglong value = text(settings, key).toLongLong(&ok);
    return ok && value >= lowest && value <= highest ? value : fallback;
}

const QString& dialogKey(DialogFolder dialog) {
    return dialog == DialogFolder::AddFiles ? key::AddFilesFolder : key::SaveFolder;
}

} // namespace

RememberedChoices readRememberedChoices(const QSettings& settings) {
    // The struct starts with its defaults, and each field is passed as its own fallback, so the
    // defaults are kept in one place.
    RememberedChoices choices;
    choices.layout = named(LayoutNames, text(settings, key::Layout), choices.layout);
    choices.perRow = number(settings, key::PicturesPerRow, 1, choices.perRow);
    choices.gap = number(settings, key::Gap, 0, choices.gap);
    choices.scale.mode = named(ScaleNames, text(settings, key::Scale), choices.scale.mode);
    if (choices.scale.mode == ScaleChoice::Mode::Pixels) {
        // Zero lies below the lowest allowed value, so it can only mean that no usable size was
        // stored. The Pixels mode makes no sense without a size, so the whole scale choice is
        // reset.
        choices.scale.pixels = number(settings, key::ScalePixels, 1, 0, LargestCommonSide);
        if (choices.scale.pixels == 0) {
            choices.scale = {};
        }
    }
    choices.background =
        named(BackgroundNames, text(settings, key::Background), choices.background);
    // "#RRGGBB", as the colour is written everywhere else.
    const QString color = text(settings, key::CustomColor);
    bool hex = false;
    const uint rgb = color.mid(1).toUInt(&hex, 16);
    // The length is checked too, because toUInt alone would accept a shorter text such as "#12".
    if (hex && color.size() == 7 && color.startsWith(QLatin1Char('#'))) {
        // The file has red first, the program blue first, so the outer bytes swap: "#102030"
        // becomes 0x00302010.
        choices.customColor =
            storedCustomColor(((rgb & 0xff) << 16) | (rgb & 0xff00) | ((rgb >> 16) & 0xff));
    } else if (choices.background == BackgroundChoice::Custom) {
        choices.background = BackgroundChoice::Black;
    }
    choices.lastFolder = text(settings, key::LastFolder);
    // The file counts megapixels, the field pixels: "50" gives 50'000'000. The default is divided
    // first so that the multiplication brings it back to pixels.
    choices.largestPicture = number(settings, key::MaxMegapixels, 1,
                                    choices.largestPicture / 1'000'000, LargestMegapixels) *
                             1'000'000;
    choices.keepPasted = number(settings, key::KeepPasted, 0, 0, 1) == 1;
    return choices;
}

// MaxMegapixels is not written here, so a value set by hand survives. ScalePixels and CustomColor
// are written only with their modes; otherwise an earlier value stays in the file.
void writeRememberedChoices(QSettings& settings, const RememberedChoices& choices) {
    settings.setValue(key::Layout, nameOf(LayoutNames, choices.layout));
    settings.setValue(key::PicturesPerRow, QString::number(choices.perRow));
    settings.setValue(key::Gap, QString::number(choices.gap));
    settings.setValue(key::Scale, nameOf(ScaleNames, choices.scale.mode));
    if (choices.scale.mode == ScaleChoice::Mode::Pixels) {
        settings.setValue(key::ScalePixels, QString::number(choices.scale.pixels));
    }
    settings.setValue(key::Background, nameOf(BackgroundNames, choices.background));
    if (choices.background == BackgroundChoice::Custom) {
        const std::uint32_t c = choices.customColor;
        // Swaps the outer bytes back and pads to six digits, which reading requires: 0x00FF0000,
        // pure blue, becomes "#0000FF".
        settings.setValue(
            key::CustomColor,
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
    // Qt's saved states are binary, so they are kept as Base64 text. The length limit applies to
    // that text: 4096 characters hold at most 3072 bytes.
    place.geometry = QByteArray::fromBase64(text(settings, key::WindowGeometry).toLatin1());
    place.splitter = QByteArray::fromBase64(text(settings, key::Splitter).toLatin1());
    place.previewShown = number(settings, key::Preview, 0, 1, 1) == 1;
    // The widths come last because a bad one returns early, with the other fields already filled.
    // A missing entry splits into one empty part, which fails toInt and leaves the list empty.
    const QStringList widths = text(settings, key::ColumnWidths).split(QLatin1Char(','));
    for (const QString& width : widths) {
        bool ok = false;
        const int value = width.toInt(&ok);
        // One bad width discards them all: "120,90" gives both widths, "120,5" gives none, as 5 is
        // below the narrowest.
        if (!ok || value < NarrowestColumn || value > WidestColumn) {
            place.columnWidths.clear();
            return place;
        }
        place.columnWidths << value;
    }
    if (place.columnWidths.size() != NumberColumns) {
        place.columnWidths.clear();
    }
    return place;
}

void writeWindowPlace(QSettings& settings, const WindowPlace& place) {
    settings.setValue(key::WindowGeometry, QString::fromLatin1(place.geometry.toBase64()));
    QStringList widths;
    // Widths are written unchecked; one outside the range makes the next read drop the list.
    for (const int width : place.columnWidths) {
        widths << QString::number(width);
    }
    settings.setValue(key::ColumnWidths, widths.join(QLatin1Char(',')));
    settings.setValue(key::Splitter, QString::fromLatin1(place.splitter.toBase64()));
    settings.setValue(key::Preview, place.previewShown ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

// Whether the folder still exists is not checked here; that is left to the caller.
QString readDialogFolder(const QSettings& settings, DialogFolder dialog) {
    return text(settings, dialogKey(dialog));
}

void writeDialogFolder(QSettings& settings, DialogFolder dialog, const QString& folder) {
    settings.setValue(dialogKey(dialog), folder);
    settings.sync();
}

} // namespace plexmont
