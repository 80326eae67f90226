#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <vector>

namespace plexmont {

// Every option of plexmont-combine, and the join's options that the window keeps, declared once:
// the command line's parser, its usage text and manual page, the remembered choices and the
// layout panel are all made from these declarations. The defaults are JoinOptions{}'s.
enum class OptionId {
    Layout,
    PerRow,
    Gap,
    Background,
    Scale,
    Quality,
    Chroma,
    Lossless,
    Output,
    Workers,
    LargestPicture,
    Help,
    Version
};

// What follows the option's name on the command line.
enum class OptionValue {
    None,           // nothing: --help, --lossless
    Number,         // N, within the range
    Choice,         // one of the words
    ChoiceOrNumber, // one of the words, or N within the range
    ChoiceOrColor,  // one of the words, or #RRGGBB
    File,           // FILE
};

// How the option appears in the synopsis: in brackets, without them, or on a line of its own.
enum class OptionUse { Optional, Required, Alone };

struct OptionRange {
    std::int64_t lowest = 0;
    std::int64_t highest = 0;
};

// One value of an option that takes words, by its enumerator.
struct OptionWord {
    int value = 0;
    const char* command = nullptr; // on the command line, in any case; none: a number or colour
    const char* stored = nullptr;  // in the settings file
    const char* label = nullptr;   // the window's text for it
    const char* control = nullptr; // the object name of its own control (a layout button)
};

// A control of the layout panel: its object name, its label's text and object name, its tip.
struct WindowControl {
    const char* name = nullptr;
    const char* label = nullptr;
    const char* labelName = nullptr;
    const char* toolTip = nullptr;
};

struct OptionDeclaration {
    OptionId id = OptionId::Help;
    const char* flag = nullptr; // "--per-row"
    OptionValue value = OptionValue::None;
    OptionUse use = OptionUse::Optional;
    OptionRange range; // of the number (Number, ChoiceOrNumber)
    // The default, where the texts name it: the number, or the value of the default word.
    std::int64_t fallback = 0;
    std::vector<OptionWord> words;
    // The usage text's description, its lines after the first indented under it, and the manual
    // page's paragraph in roff. "%range" in either is the range ("1 to 999999999"), "%default"
    // the default number.
    const char* help = nullptr;
    const char* manual = nullptr;
    // Where the window keeps the choice (none: not kept), and the number or colour that goes
    // with one of its words (Scale's Pixels, Background's Custom).
    const char* settingsKey = nullptr;
    const char* detailKey = nullptr;
    WindowControl control;
    WindowControl detailControl; // the box of that number
    // The format table's output option the option sets ("quality"): only an output whose format
    // has it takes the option. "%formats" in the texts is those formats ("JPEG and WebP"),
    // "%defaults" their defaults ("JPEG 90, WebP 75").
    const char* outputOption = nullptr;
};

// In the order of the usage text and the manual page.
const std::vector<OptionDeclaration>& optionSchema();
const OptionDeclaration& optionDeclaration(OptionId id);
// The option named so on the command line ("--gap"); nullptr when there is none.
const OptionDeclaration* optionNamed(QStringView flag);

// text with the option's range and default filled in.
QString describedOption(const OptionDeclaration& option, const char* text);
// "1 to 999999999".
QString rangeText(OptionRange range);
// "JPEG and WebP": the written formats that have the option's output option, in the save
// dialog's order.
QString formatsTaking(const OptionDeclaration& option);

// The word given on the command line, in any case, or kept in the settings; nullptr when none.
const OptionWord* commandWord(const OptionDeclaration& option, const QString& text);
const OptionWord* storedWord(const OptionDeclaration& option, const QString& text);
// The word of a value; nullptr when the option has none.
const OptionWord* wordOf(const OptionDeclaration& option, int value);

} // namespace plexmont
