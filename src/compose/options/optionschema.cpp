/*
 * Builds one table that declares the program's options: their flags, words, ranges, defaults, help
 * and manual texts, settings keys and window controls. The table is made on the first call of
 * optionSchema() and shared from then on; the lookups by id and by flag hand out entries of it.
 * Defaults and ranges are taken from JoinOptions and from the output formats' own rows where these
 * have them. Help and manual texts hold placeholders such as %range, which describedOption
 * replaces when a text is asked for. An option's words are found by what the user typed, by what
 * the settings hold, or by number.
 */
#include "compose/options/optionschema.h"

#include "compose/converter/picturecheck.h"
#include "compose/options/joinoptions.h"
#include "picture/pictureformats.h"

#include <QLatin1StringView>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <string_view>
#include <utility>

namespace plexmont {

namespace {

// The window's number boxes hold an int; no count or gap goes past what they show.
constexpr std::int64_t LargestCount = 999'999'999;

// A word's value is held as a plain int, whichever enum it belongs to, so numbers are comparable
// only within one option: the same number means another thing in the next.
template <typename Enum> constexpr int word(Enum value) {
    return static_cast<int>(value);
}

// The written formats that have the output option `name`, in the save dialog's order, each with
// its row.
std::vector<std::pair<const PictureFormat*, const OutputOption*>> formatsWith(const char* name) {
    // The pairs hold addresses, not copies, so the format table and the option rows must outlive
    // the returned list.
    std::vector<std::pair<const PictureFormat*, const OutputOption*>> found;
    for (const PictureFormat& format : pictureFormats()) {
        // A format without output has no writer to ask, and the next step reads through
        // format.output.
        if (!format.output) {
            continue;
        }
        if (const OutputOption* option = outputOption(format.output->writer, name)) {
            found.emplace_back(&format, option);
        }
    }
    // Texts list the formats in this order. The sort is not stable, so two formats with the same
    // position could come out either way round.
    std::ranges::sort(found, {}, [](const auto& entry) { return entry.first->saveFilterPosition; });
    return found;
}

// The range that every format's row of the option allows.
OptionRange outputRange(const char* name) {
    // Starts inside out, so that the first row replaces both ends. The result runs from the lowest
    // minimum to the highest maximum: rows of 0 to 100 and 10 to 63 give 0 to 100. When no format
    // has the option it stays inside out and contains no number.
    OptionRange range{std::numeric_limits<std::int64_t>::max(),
                      std::numeric_limits<std::int64_t>::min()};
    for (const auto& [format, option] : formatsWith(name)) {
        range.lowest = std::min<std::int64_t>(range.lowest, option->minimum);
        range.highest = std::max<std::int64_t>(range.highest, option->maximum);
    }
    return range;
}

// The length is passed along because a string_view need not end in a zero byte. Each byte becomes
// one character, so a name outside Latin-1 would come out garbled.
QString fromView(std::string_view text) {
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// The entries come out in the order they are pushed here. Nothing called from here may ask
// optionSchema(), whose static is still being initialised at that moment.
std::vector<OptionDeclaration> declarations() {
    // Fallbacks read from here follow JoinOptions by themselves when a default changes there.
    const JoinOptions defaults;
    std::vector<OptionDeclaration> schema;

    OptionDeclaration layout;
    layout.id = OptionId::Layout;
    layout.flag = "--layout";
    layout.value = OptionValue::Choice;
    // The first string of a word is what the command line takes, the second what the settings
    // hold. The second is matched exactly by storedWord, so a changed spelling no longer finds
    // choices saved before.
    layout.words = {
        {word(LayoutMode::Vertical), "vertical", "Vertical", "Merge Vertically", "verticalButton"},
        {word(LayoutMode::Horizontal), "horizontal", "Horizontal", "Merge Horizontally",
         "horizontalButton"},
        {word(LayoutMode::Grid), "grid", "Grid", "Grid Layout", "gridButton"},
    };
    // The default is written out here and in the manual text, not through %default: a change of
    // JoinOptions::layout has to be repeated in both.
    layout.help = "vertical (default): top to bottom; horizontal: left to right;\n"
                  "grid: rows of --per-row pictures, stacked";
    // Manual texts are roff source. A macro such as .I counts only at the start of a line, hence
    // the line break before each one, and \- prints a real minus sign.
    layout.manual = ".I vertical\n"
                    "(the default) stacks the pictures top to bottom,\n"
                    ".I horizontal\n"
                    "puts them left to right, and\n"
                    ".I grid\n"
                    "puts them in rows of\n"
                    ".B \\-\\-per\\-row\n"
                    "pictures, stacked.";
    layout.settingsKey = "Settings/Layout";
    schema.push_back(layout);

    OptionDeclaration perRow;
    perRow.id = OptionId::PerRow;
    perRow.flag = "--per-row";
    perRow.value = OptionValue::Number;
    perRow.range = {1, LargestCount};
    perRow.fallback = defaults.perRow;
    perRow.help = "pictures per grid row, %range (default %default)";
    perRow.manual = "Pictures per grid row, %range (default %default).";
    perRow.settingsKey = "Settings/PicturesPerRow";
    perRow.control = {"perRowBox", "Pictures per row:", "perRowLabel", "Pictures per row"};
    schema.push_back(perRow);

    OptionDeclaration gap;
    gap.id = OptionId::Gap;
    gap.flag = "--gap";
    gap.value = OptionValue::Number;
    // The lower end must stay at 0, as SizeFold::append throws on a negative gap.
    gap.range = {0, LargestCount};
    gap.fallback = defaults.gap;
    gap.help = "pixels between neighbours, %range (default %default)";
    gap.manual = "Pixels between neighbours, %range (default %default).";
    gap.settingsKey = "Settings/Gap";
    gap.control = {"spaceBox", "Space:", nullptr, nullptr};
    schema.push_back(gap);

    OptionDeclaration background;
    background.id = OptionId::Background;
    background.flag = "--background";
    background.value = OptionValue::ChoiceOrColor;
    // Custom has no command word: commandWord passes over it, and on the command line a colour is
    // given in its place.
    background.words = {
        {word(BackgroundChoice::Transparent), "transparent", "Transparent"},
        {word(BackgroundChoice::Black), "black", "Black"},
        {word(BackgroundChoice::White), "white", "White"},
        {word(BackgroundChoice::Custom), nullptr, "Custom"},
    };
    // Finds the fixed choice whose colour is the default background. Custom has to be passed over:
    // fixedBackgroundColor answers BlackColor for it too, so with the black default it would match
    // as well and, coming last, replace Black as the fallback.
    for (const OptionWord& choice : background.words) {
        if (choice.command && fixedBackgroundColor(static_cast<BackgroundChoice>(choice.value)) ==
                                  defaults.background) {
            background.fallback = choice.value;
        }
    }
    background.help = "colour of the gaps and of transparent areas (default %default)";
    background.manual = "The colour of the gaps and of transparent areas (default %default).";
    background.settingsKey = "Settings/Background";
    // The word Custom alone does not tell which colour, so the colour has a key of its own, as the
    // pixel count of --scale does below.
    background.detailKey = "Settings/CustomColor";
    schema.push_back(background);

    OptionDeclaration scale;
    scale.id = OptionId::Scale;
    scale.flag = "--scale";
    scale.value = OptionValue::ChoiceOrNumber;
    // Limits the number N only; the words are not measured against it. Pixels has no command word,
    // since typing a number is what chooses it.
    scale.range = {1, LargestCommonSide};
    scale.words = {
        {word(ScaleChoice::Mode::None), "none", "None", "None"},
        {word(ScaleChoice::Mode::Smallest), "smallest", "Smallest", "Smallest"},
        {word(ScaleChoice::Mode::Largest), "largest", "Largest", "Largest"},
        {word(ScaleChoice::Mode::Pixels), nullptr, "Pixels", "Pixels"},
    };
    // The number of a word, not a count of pixels: as the option has words, defaultText looks it
    // up and prints "none".
    scale.fallback = word(defaults.scale.mode);
    scale.help = "bring the pictures to one width (vertical), one height (horizontal) or\n"
                 "one width per column (grid), their proportions kept: that of the\n"
                 "smallest, of the largest, or N pixels, %range (default %default)";
    scale.manual =
        "Brings the pictures to one width when they are stacked, to one height side by side, "
        "and to one\n"
        "width per column in a grid, their proportions kept: that of the smallest of them, of "
        "the largest,\n"
        "or N pixels, %range (default %default: each keeps its size).\n"
        "They are resampled with a Lanczos filter; transparent ones are premultiplied around "
        "it.\n"
        "A picture too large for the resampler is left out with a message.";
    scale.settingsKey = "Settings/Scale";
    scale.detailKey = "Settings/ScalePixels";
    scale.control = {"scaleBox", "Same size:", nullptr,
                     "Bring the pictures to one width (one height side by side), keeping their "
                     "proportions"};
    scale.detailControl = {"scalePixelsBox", nullptr, nullptr, "Pixels"};
    schema.push_back(scale);

    OptionDeclaration quality;
    quality.id = OptionId::Quality;
    quality.flag = "--quality";
    quality.value = OptionValue::Number;
    quality.outputOption = "quality";
    // Reads outputOption, which must therefore be set before this line.
    quality.range = outputRange(quality.outputOption);
    // There is no single fallback, as each format has its own default: %defaults lists them format
    // by format, where %default would print one number.
    quality.help = "%formats quality, %range (default %defaults);\n"
                   "with --lossless, the effort spent on a smaller file";
    quality.manual = "The quality of %formats output, %range (default %defaults): a lower quality "
                     "makes a smaller file,\n"
                     "more visibly changed. With\n"
                     ".BR \\-\\-lossless ,\n"
                     "the pixels are exact whatever the quality, which is then the effort spent "
                     "on making the file smaller.";
    schema.push_back(quality);

    OptionDeclaration chroma;
    chroma.id = OptionId::Chroma;
    chroma.flag = "--chroma";
    chroma.value = OptionValue::Choice;
    chroma.outputOption = "chroma";
    chroma.words = {
        {word(ChromaSampling::Halved), "420", "420", "4:2:0"},
        {word(ChromaSampling::Full), "444", "444", "4:4:4"},
    };
    // One default stands for the option, that of the JPEG writer's row. It has to be the number of
    // a ChromaSampling value, or defaultText finds no word and the help shows an empty default.
    chroma.fallback = defaultOption(PictureWriter::Jpeg, chroma.outputOption);
    chroma.help = "%formats colour resolution: 420 halves it each way, 444 keeps it whole\n"
                  "(sharp coloured text, a larger file) (default %default)";
    chroma.manual = "The colour resolution of %formats output (default %default):\n"
                    ".I 420\n"
                    "halves it in both directions,\n"
                    ".I 444\n"
                    "keeps it whole, which keeps coloured text and thin coloured lines sharp, in a "
                    "larger file.";
    schema.push_back(chroma);

    OptionDeclaration lossless;
    lossless.id = OptionId::Lossless;
    lossless.flag = "--lossless";
    lossless.outputOption = "lossless";
    lossless.help = "write %formats losslessly, every pixel exact (default: lossy)";
    lossless.manual = "Writes %formats output losslessly: every pixel as joined, in a larger file "
                      "than a lossy one.";
    schema.push_back(lossless);

    OptionDeclaration output;
    output.id = OptionId::Output;
    output.flag = "--output";
    output.value = OptionValue::File;
    output.use = OptionUse::Required;
    output.help = "the picture to write; an existing file is replaced";
    output.manual =
        "The picture to write. An existing file of that name is replaced only by a complete new "
        "file:\n"
        "the picture is written beside it as a file without a name and put in its place at the "
        "end, so\n"
        "a save that fails, or a run that is killed, leaves the old file as it was and nothing "
        "beside it. A symbolic link is followed; a folder, a device\n"
        "or a file you may not write is refused.";
    schema.push_back(output);

    OptionDeclaration workers;
    workers.id = OptionId::Workers;
    workers.flag = "--jobs";
    workers.value = OptionValue::Number;
    // Each worker holds two pictures ahead of the join; more than this many would only cost
    // memory.
    workers.range = {1, 256};
    // The default depends on the machine, so it is told in words, with no fallback set and no
    // %default in the text.
    workers.help = "pictures converted at once, ahead of the join (default: one per core)";
    workers.manual = "How many pictures are converted at once, ahead of the join (default: one "
                     "per processor core).";
    schema.push_back(workers);

    OptionDeclaration largest;
    largest.id = OptionId::LargestPicture;
    largest.flag = "--max-megapixels";
    largest.value = OptionValue::Number;
    // Counted in millions: the upper end is 100,000,000,000 pixels, more than 32 bits hold, so
    // turning the value into pixels takes 64-bit arithmetic.
    largest.range = {1, 100'000};
    // From pixels to millions in whole numbers, the remainder dropped: a limit of 1,500,000 pixels
    // would be shown as 1.
    largest.fallback = DefaultLargestPicture / 1'000'000;
    largest.help = "refuse pictures of more than N million pixels, %range (default %default)";
    largest.manual = "Pictures of more than N million pixels are left out with a message, %range "
                     "(default %default).\n"
                     "A picture whose file is too small to hold the pixels its header declares is "
                     "always left out.";
    // Set by hand only: the window has no control for it.
    largest.settingsKey = "Settings/MaxMegapixels";
    schema.push_back(largest);

    OptionDeclaration help;
    help.id = OptionId::Help;
    help.flag = "--help";
    help.use = OptionUse::Alone;
    help.help = "show this text";
    help.manual = "Shows a summary of the options and exits.";
    schema.push_back(help);

    OptionDeclaration version;
    version.id = OptionId::Version;
    version.flag = "--version";
    version.use = OptionUse::Alone;
    version.help = "show the program's version";
    version.manual = "Shows the program's version and exits.";
    schema.push_back(version);
    return schema;
}

} // namespace

// Built once, at the first call, even when several threads ask at the same time. The vector is
// never changed afterwards, so references and pointers into it can be kept.
const std::vector<OptionDeclaration>& optionSchema() {
    static const std::vector<OptionDeclaration> Schema = declarations();
    return Schema;
}

// Every id asked for must have an entry in declarations(), because the search result is
// dereferenced without a test for the end. Add the entry together with a new OptionId.
const OptionDeclaration& optionDeclaration(OptionId id) {
    const std::vector<OptionDeclaration>& schema = optionSchema();
    return *std::find_if(schema.begin(), schema.end(),
                         [id](const OptionDeclaration& option) { return option.id == id; });
}

// The whole flag has to match, dashes and case included: "--gap" is found, "--Gap" and "gap" give
// null.
const OptionDeclaration* optionNamed(QStringView flag) {
    for (const OptionDeclaration& option : optionSchema()) {
        if (flag == QLatin1StringView(option.flag)) {
            return &option;
        }
    }
    return nullptr;
}

// Both ends belong to the range. The digits are not grouped, whatever the locale: {1, 256} reads
// "1 to 256" and a larger end reads 999999999.
QString rangeText(OptionRange range) {
    return QStringLiteral("%1 to %2").arg(range.lowest).arg(range.highest);
}

QString formatsTaking(const OptionDeclaration& option) {
    QStringList names;
    if (option.outputOption) {
        for (const auto& [format, row] : formatsWith(option.outputOption)) {
            names << fromView(format->name);
        }
    }
    // The last name is taken off to go after "and": A, B, C become "A, B and C". With one name the
    // list is then empty and the name stands alone; with none the text is empty, and takeLast must
    // not be called.
    const QString last = names.isEmpty() ? QString() : names.takeLast();
    return names.isEmpty() ? last
                           : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

namespace {

// "JPEG 90, WebP 75": the default of the output option in each format that has it.
QString formatDefaults(const OptionDeclaration& option) {
    QStringList defaults;
    // describedOption calls this for every option, whether or not its text has the placeholder, so
    // an option without an output option has to pass through here and give an empty text.
    if (option.outputOption) {
        for (const auto& [format, row] : formatsWith(option.outputOption)) {
            defaults << fromView(format->name) + QLatin1Char(' ') +
                            QString::number(row->defaultValue);
        }
    }
    return defaults.join(QStringLiteral(", "));
}

// A number, or the command line's word for the default choice.
QString defaultText(const OptionDeclaration& option) {
    if (option.words.empty()) {
        return QString::number(option.fallback);
    }
    // A fallback that is no word's number, or a word without a command, gives an empty text.
    const OptionWord* choice = wordOf(option, static_cast<int>(option.fallback));
    return choice && choice->command ? QString::fromLatin1(choice->command) : QString();
}

} // namespace

// Expands a help or manual text: for --per-row, "%range (default %default)" becomes "1 to
// 999999999 (default 5)". Each replacement also sees what the earlier ones put in, so no inserted
// name or word may contain a placeholder itself.
QString describedOption(const OptionDeclaration& option, const char* text) {
    // %defaults before %default, which it starts with.
    return QString::fromUtf8(text)
        .replace(QLatin1StringView("%defaults"), formatDefaults(option))
        .replace(QLatin1StringView("%formats"), formatsTaking(option))
        .replace(QLatin1StringView("%range"), rangeText(option.range))
        .replace(QLatin1StringView("%default"), defaultText(option));
}

// Case does not matter here: "Black" and "black" find the same word. Null for "custom" or
// "pixels", which have no command word, and for a typed number or colour, which the caller has to
// read by itself.
const OptionWord* commandWord(const OptionDeclaration& option, const QString& text) {
    for (const OptionWord& known : option.words) {
        if (known.command &&
            text.compare(QLatin1StringView(known.command), Qt::CaseInsensitive) == 0) {
            return &known;
        }
    }
    return nullptr;
}

// Unlike commandWord, this compares case as well and also finds the words without a command, such
// as Custom and Pixels. Null when the settings hold a text that no word has, so the caller needs a
// default at hand.
const OptionWord* storedWord(const OptionDeclaration& option, const QString& text) {
    for (const OptionWord& known : option.words) {
        if (text == QLatin1StringView(known.stored)) {
            return &known;
        }
    }
    return nullptr;
}

// The way back from word(): the entry whose number is value, or null when the option has none, as
// with an option that declares no words.
const OptionWord* wordOf(const OptionDeclaration& option, int value) {
    for (const OptionWord& known : option.words) {
        if (known.value == value) {
            return &known;
        }
    }
    return nullptr;
}

} // namespace plexmont
