/*
 * Turns the arguments of plexmont-combine into a CombineCommandLine, and writes the usage text,
 * the manual page's synopsis and options, and the closing line of a run. Parsing and help texts
 * both walk the declarations of optionSchema(), so the flags and value forms shown are those the
 * parser looks up. For an option with a value, parseCombineCommandLine finds the declaration,
 * readValue converts the text and store puts the result in its field; the first mistake ends
 * parsing through usageError. Checks that need the whole line, such as whether an option suits the
 * output format, wait until the loop is over. unreadableArgument works on the raw argv, because
 * bytes lost in decoding can no longer be seen in a QString.
 */
#include "app/combine/commandline.h"

#include "compose/options/joinoptions.h"
#include "compose/options/optionschema.h"
#include "picture/color/backgroundcolor.h"
#include "picture/pictureformats.h"
#include "platform/filemessages.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <string_view>
#include <vector>

namespace plexmont {

namespace {

// The usage text's lines are no wider than this; its descriptions start in this column.
constexpr qsizetype UsageWidth = 88;
// usageOptions also compares an option's head with this, to decide whether the description fits on
// the same line.
constexpr qsizetype DescriptionColumn = 16;

// Both ends of the range are allowed. Text that is not wholly a decimal number, or that overflows
// 64 bits, clears ok and is refused just like a number out of range.
std::optional<std::int64_t> parseNumber(const QString& text, OptionRange range) {
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < range.lowest || value > range.highest) {
        return std::nullopt;
    }
    return value;
}

// Starts from a fresh result, so options stored before the mistake do not reach the caller along
// with the error.
CombineCommandLine usageError(const QString& message) {
    CombineCommandLine result;
    result.action = CombineCommandLine::Action::UsageError;
    result.error = message;
    return result;
}

// A word without a command spelling is skipped: it cannot be typed here, so the help and the error
// messages must not offer it.
QStringList commandWords(const OptionDeclaration& option) {
    QStringList words;
    for (const OptionWord& known : option.words) {
        if (known.command) {
            words << QString::fromLatin1(known.command);
        }
    }
    return words;
}

// "a, b or c".
QString alternatives(QStringList words) {
    // The list must not be empty, as takeLast needs an element. It was passed by value, so the
    // caller's list keeps its last word.
    const QString last = words.takeLast();
    return words.isEmpty() ? last
                           : words.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

// What the synopsis shows after the option's name: "N", "FILE", "a|b|c".
QString valueForm(const OptionDeclaration& option) {
    // The words come first and the placeholder for free values last, so a choice of a and b that
    // also takes a number gives "a|b|N". An option without words or value gives an empty string,
    // which both synopses test for.
    QStringList forms = commandWords(option);
    switch (option.value) {
    case OptionValue::None:
    case OptionValue::Choice:
        break;
    case OptionValue::Number:
    case OptionValue::ChoiceOrNumber:
        forms << QStringLiteral("N");
        break;
    case OptionValue::ChoiceOrColor:
        forms << QStringLiteral("#RRGGBB");
        break;
    case OptionValue::File:
        forms << QStringLiteral("FILE");
        break;
    }
    return forms.join(QLatin1Char('|'));
}

// The sentence for a value the option does not take.
QString refusal(const OptionDeclaration& option, const QString& value) {
    // Flags are stored with their leading "--"; mid(2) drops it where the sentence needs the bare
    // noun.
    const QString flag = QString::fromLatin1(option.flag);
    const QString noun = flag.mid(2);
    switch (option.value) {
    case OptionValue::Choice:
        // The texts go to one arg() call, which replaces all markers in a single pass. With
        // chained calls, a "%2" typed by the user inside the value would itself be replaced.
        return QStringLiteral("Unknown %1 %2.").arg(noun, quoted(value));
    case OptionValue::ChoiceOrColor:
        return QStringLiteral("Unknown %1 %2: use %3.")
            .arg(noun, quoted(value),
                 alternatives(commandWords(option) << QStringLiteral("#RRGGBB")));
    case OptionValue::ChoiceOrNumber:
        return QStringLiteral("%1 takes %2, not %3.")
            .arg(flag,
                 alternatives(commandWords(option)
                              << QStringLiteral("a number from ") + rangeText(option.range)),
                 quoted(value));
    case OptionValue::Number:
        return QStringLiteral("%1 takes a number from %2, not %3.")
            .arg(flag, rangeText(option.range), quoted(value));
    case OptionValue::File:
        return flag + QStringLiteral(" needs a file name.");
    // Not reached from the parser, which deals with options of this kind before it reads a value.
    case OptionValue::None:
        break;
    }
    return {};
}

// The value an option was given, read by its declaration: the word's enumerator, the number or
// the colour.
struct OptionSetting {
    // -1 means that no word matched and that number or color holds the value. store tests for word
    // >= 0, so the enumerators in the schema must not be negative.
    int word = -1;
    std::int64_t number = 0;
    std::uint32_t color = 0;
};

std::optional<OptionSetting> readValue(const OptionDeclaration& option, const QString& value) {
    OptionSetting setting;
    // Words are tried before numbers and colours, so a word wins should a text be readable as
    // both.
    if (const OptionWord* known = commandWord(option, value)) {
        setting.word = known->value;
        return setting;
    }
    switch (option.value) {
    case OptionValue::Number:
    case OptionValue::ChoiceOrNumber:
        if (const auto number = parseNumber(value, option.range)) {
            setting.number = *number;
            return setting;
        }
        break;
    case OptionValue::ChoiceOrColor:
        if (const auto color = parseBackground(value)) {
            setting.color = *color;
            return setting;
        }
        break;
    case OptionValue::File:
        if (!value.isEmpty()) {
            // The setting stays at its defaults: store takes the file name from the value text
            // itself.
            return setting;
        }
        break;
    case OptionValue::None:
    case OptionValue::Choice:
        break;
    }
    return std::nullopt;
}

// Expects a setting that readValue accepted, or a default one for a switch without a value. An
// option given twice overwrites the earlier value, so the last one counts.
void store(CombineCommandLine& result, const OptionDeclaration& option,
           const OptionSetting& setting, const QString& value) {
    switch (option.id) {
    case OptionId::Layout:
        result.inputs.options.layout = static_cast<LayoutMode>(setting.word);
        break;
    case OptionId::PerRow:
        result.inputs.options.perRow = setting.number;
        break;
    case OptionId::Gap:
        result.inputs.options.gap = setting.number;
        break;
    case OptionId::Background:
        // The word is an enumerator that still has to be turned into a colour, while a #RRGGBB
        // value was already converted by parseBackground.
        result.inputs.options.background =
            setting.word >= 0 ? fixedBackgroundColor(static_cast<BackgroundChoice>(setting.word))
                              : setting.color;
        break;
    case OptionId::Scale:
        // A word selects a mode with no size of its own, hence the 0; a bare number is a size in
        // pixels.
        result.inputs.options.scale =
            setting.word >= 0 ? ScaleChoice{static_cast<ScaleChoice::Mode>(setting.word), 0}
                              : ScaleChoice{ScaleChoice::Mode::Pixels, setting.number};
        break;
    case OptionId::Quality:
        // The narrowing relies on the range declared in the schema, the only bound parseNumber has
        // checked.
        result.inputs.options.quality = static_cast<int>(setting.number);
        break;
    case OptionId::Chroma:
        result.inputs.options.chroma = static_cast<ChromaSampling>(setting.word);
        break;
    case OptionId::Lossless:
        result.inputs.options.lossless = true;
        break;
    case OptionId::Output:
        // Made absolute against the current folder now, so a later change of folder cannot
        // redirect the result.
        result.output = QFileInfo(value).absoluteFilePath();
        break;
    case OptionId::Workers:
        result.jobs = static_cast<int>(setting.number);
        break;
    case OptionId::LargestPicture:
        // The option counts in millions: 50 is stored as 50,000,000.
        result.largestPicture = setting.number * 1'000'000;
        break;
    // These end the parsing before anything is stored; they are listed to keep the switch
    // complete.
    case OptionId::Help:
    case OptionId::Version:
        break;
    }
}

QString usageSynopsis() {
    const QString start = QStringLiteral("Usage: plexmont-combine ");
    // The options one may leave out come first, in brackets, then those one may not.
    QStringList items;
    // Options with OptionUse::Alone go into neither list, so this synopsis leaves them out.
    QStringList required;
    for (const OptionDeclaration& option : optionSchema()) {
        const QString form = valueForm(option);
        const QString item = QString::fromLatin1(option.flag) +
                             (form.isEmpty() ? QString() : QLatin1Char(' ') + form);
        if (option.use == OptionUse::Optional) {
            items << QLatin1Char('[') + item + QLatin1Char(']');
        } else if (option.use == OptionUse::Required) {
            required << item;
        }
    }
    items << required;
    items << QStringLiteral("PICTURE...");
    QString text = start;
    qsizetype lineStart = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // The 1 is the blank before the item. On a line already 80 wide, an item of 7 makes 88 and
        // stays, while one of 8 makes 89 and moves down. Items are never split, so one option
        // stays together with its value.
        if (i > 0 && text.size() - lineStart + 1 + items[i].size() > UsageWidth) {
            text += QLatin1Char('\n');
            lineStart = text.size();
            // Continuation lines are indented by the length of the start text, 24 columns, to line
            // up under the first item.
            text += QString(start.size(), QLatin1Char(' '));
        } else if (i > 0) {
            text += QLatin1Char(' ');
        }
        text += items[i];
    }
    return text + QLatin1Char('\n');
}

QString usageOptions() {
    const QString indent(DescriptionColumn, QLatin1Char(' '));
    QString text;
    for (const OptionDeclaration& option : optionSchema()) {
        QString head = QStringLiteral("  ") + QString::fromLatin1(option.flag);
        // Only numbers and file names show their form here; a list of words would push most heads
        // past the description column.
        if (option.value == OptionValue::Number || option.value == OptionValue::File) {
            head += QLatin1Char(' ') + valueForm(option);
        }
        // The head must be shorter than the column so that at least one blank remains. "  --output
        // FILE" has 15 characters and is padded to 16; a head of 16 or more gets its own line,
        // with the description beginning on the next.
        head = head.size() < DescriptionColumn ? head.leftJustified(DescriptionColumn)
                                               : head + QLatin1Char('\n') + indent;
        text += head +
                describedOption(option, option.help)
                    .replace(QLatin1Char('\n'), QLatin1Char('\n') + indent) +
                QLatin1Char('\n');
    }
    return text;
}

// ".png, .jpg/.jpeg, ...; anything else is written as BMP.": the extensions of the formats the
// program writes, in the save dialog's order, and the format of every other name.
QString writtenExtensionsText() {
    const PictureWriter otherNames = outputWriterFor(QString());
    std::vector<const PictureFormat*> written;
    for (const PictureFormat& format : pictureFormats()) {
        // Formats handled by the fallback writer are left out of the list, as the closing
        // "anything else" covers them.
        if (format.output && format.output->writer != otherNames) {
            written.push_back(&format);
        }
    }
    // Sorts the pointers by the position each format declares. The sort is not stable, so formats
    // sharing a position would have no fixed order.
    std::ranges::sort(written, {}, &PictureFormat::saveFilterPosition);
    QStringList formats;
    for (const PictureFormat* format : written) {
        QStringList extensions;
        for (const std::string_view extension : format->extensions) {
            // A string_view need not end in a null character, so its length is passed along.
            extensions << QString::fromLatin1(extension.data(), qsizetype(extension.size()));
        }
        formats << extensions.join(QLatin1Char('/'));
    }
    return formats.join(QStringLiteral(", ")) + QStringLiteral("; anything else is written as ") +
           QString::fromLatin1(writtenFormat(otherNames).name.data(),
                               qsizetype(writtenFormat(otherNames).name.size())) +
           QStringLiteral(".");
}

// In roff a plain "-" may be set as a hyphen; "\-" gives the minus sign that can be searched for
// and copied into a shell. "--output" becomes "\-\-output".
QString roffName(const char* flag) {
    return QString::fromLatin1(flag).replace(QLatin1Char('-'), QStringLiteral("\\-"));
}

} // namespace

// The synopsis, extensions and options come from the tables, but the exit codes and line breaks of
// the last paragraph are written by hand and must be kept in step with the program.
QString combineUsageText() {
    return usageSynopsis() +
           QStringLiteral(
               "\n"
               "Joins the pictures, in the order given, into FILE. The format follows FILE's "
               "extension:\n") +
           writtenExtensionsText() + QStringLiteral("\n\n") + usageOptions() +
           QStringLiteral(
               "\n"
               "The last line says how the run ended. Exit status: 0 done; 1 completed with "
               "errors: a\n"
               "picture left out or joined although damaged, or the result not written (every "
               "failed\n"
               "save); 2 wrong arguments; 3 the job failed (no folder for temporary files, not "
               "enough\n"
               "memory to join the pictures).\n");
}

QString combineManualSynopsis() {
    QString roff = QStringLiteral(".B plexmont-combine\n");
    // As in the usage text: the options one may leave out, in brackets, then those one may not.
    for (const OptionUse use : {OptionUse::Optional, OptionUse::Required}) {
        const bool optional = use == OptionUse::Optional;
        for (const OptionDeclaration& option : optionSchema()) {
            if (option.use != use) {
                continue;
            }
            const QString form = valueForm(option);
            if (form.isEmpty()) {
                // .RB alternates roman and bold and sets its arguments without blanks between
                // them, so the brackets are roman and the flag between them bold.
                roff += (optional ? QStringLiteral(".RB [ ") + roffName(option.flag) +
                                        QStringLiteral(" ]")
                                  : QStringLiteral(".B ") + roffName(option.flag)) +
                        QLatin1Char('\n');
                continue;
            }
            // Splitting the form again relies on no word containing "|".
            const QStringList forms = form.split(QLatin1Char('|'));
            roff +=
                (optional ? QStringLiteral(".RB [ ") : QStringLiteral(".B ")) +
                roffName(option.flag) + QLatin1Char('\n') +
                (forms.size() > 1 || optional ? QStringLiteral(".IR ") : QStringLiteral(".I ")) +
                forms.join(QStringLiteral(" | ")) + (optional ? QStringLiteral(" ]") : QString()) +
                QLatin1Char('\n');
        }
    }
    roff += QStringLiteral(".IR PICTURE ...\n");
    QStringList alone;
    for (const OptionDeclaration& option : optionSchema()) {
        if (option.use == OptionUse::Alone) {
            alone << roffName(option.flag);
        }
    }
    if (!alone.isEmpty()) {
        // .br starts a second synopsis line for options used on their own. The quotes make each "
        // | " one argument with its blanks, so .BR sets the flags bold and the bars roman.
        roff += QStringLiteral(".br\n.B plexmont-combine\n.BR ") +
                alone.join(QStringLiteral(" \" | \" ")) + QLatin1Char('\n');
    }
    return roff;
}

QString combineManualOptions() {
    QString roff;
    for (const OptionDeclaration& option : optionSchema()) {
        // .TP takes the next line as the tag and what follows as its indented text, so the flag
        // and its value must stay on one line.
        roff += QStringLiteral(".TP\n");
        const QString name = roffName(option.flag);
        switch (option.value) {
        case OptionValue::None:
            roff += QStringLiteral(".B ") + name;
            break;
        case OptionValue::Number:
        case OptionValue::File:
            // The quoted argument begins with a blank, which separates the italic value from the
            // bold flag.
            roff += QStringLiteral(".BI %1 \" %2\"").arg(name, valueForm(option));
            break;
        case OptionValue::Choice:
        case OptionValue::ChoiceOrNumber:
        case OptionValue::ChoiceOrColor: {
            QStringList forms = valueForm(option).split(QLatin1Char('|'));
            for (QString& form : forms) {
                // All the choices form one roman argument of .BR, so each word needs its own
                // switch to italic and back.
                form = QStringLiteral("\\fI") + form + QStringLiteral("\\fR");
            }
            roff += QStringLiteral(".BR %1 \" %2\"").arg(name, forms.join(QStringLiteral(" | ")));
            break;
        }
        }
        roff += QLatin1Char('\n') + describedOption(option, option.manual) + QLatin1Char('\n');
    }
    return roff;
}

QString completionLine(const CombineTally& tally) {
    if (tally.leftOut == 0 && tally.damaged == 0) {
        return QStringLiteral("Process completed!");
    }
    // Pictures left out take precedence for the leading count, and the noun follows the total.
    // With 2 left out and 1 damaged of 10, the line reads "Completed: 2 of 10 pictures left out, 1
    // damaged."
    const QString of =
        QStringLiteral("Completed: %1 of %2 %3 ")
            .arg(tally.leftOut > 0 ? tally.leftOut : tally.damaged)
            .arg(tally.pictures)
            .arg(tally.pictures == 1 ? QStringLiteral("picture") : QStringLiteral("pictures"));
    if (tally.leftOut == 0) {
        return of + QStringLiteral("damaged.");
    }
    if (tally.damaged == 0) {
        return of + QStringLiteral("left out.");
    }
    return of + QStringLiteral("left out, %1 damaged.").arg(tally.damaged);
}

// Returns the first argument that does not survive decoding, in a printable form, or nothing when
// all of them do.
std::optional<QString> unreadableArgument(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray raw(argv[i]);
        // Decoding replaces bytes that are invalid in the file name encoding, so encoding again
        // gives different bytes. Such a name could not be used to open the file it came from.
        if (QFile::encodeName(QFile::decodeName(raw)) == raw) {
            continue;
        }
        QString shown;
        for (const char byte : raw) {
            // char may be signed; without the cast a byte such as 0xE9 would be negative and not
            // print as \xe9.
            const auto value = static_cast<unsigned char>(byte);
            shown += value >= 0x20 && value < 0x7F
                         ? QString(QLatin1Char(byte))
                         : QStringLiteral("\\x%1").arg(value, 2, 16, QLatin1Char('0'));
        }
        return shown;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parseBackground(const QString& text) {
    // For the background option readValue has already tried these words; this lookup serves
    // callers that come here directly.
    if (const OptionWord* word = commandWord(optionDeclaration(OptionId::Background), text)) {
        return fixedBackgroundColor(static_cast<BackgroundChoice>(word->value));
    }
    static const QRegularExpression Hex(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    if (!Hex.match(text).hasMatch()) {
        return std::nullopt;
    }
    // The pattern has already ensured six hex digits, so the conversion needs no ok flag. For
    // #FF8000, red 0xFF moves to the low byte, green 0x8000 stays and blue 0 goes to the top,
    // giving 0x000080FF.
    const std::uint32_t rgb = text.mid(1).toUInt(nullptr, 16);
    // #RRGGBB to 0x00BBGGRR.
    const std::uint32_t value = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
    return storedCustomColor(value);
}

CombineCommandLine parseCombineCommandLine(const QStringList& arguments) {
    CombineCommandLine result;
    QStringList pictures;
    std::vector<const OptionDeclaration*> given;
    QString outputAsGiven;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        QString argument = arguments.at(i);
        // Only a leading "--" marks an option, so "-" or "-x.png" is a picture. After a bare "--"
        // everything is, which allows names that begin with two dashes.
        if (optionsEnded || !argument.startsWith(QLatin1String("--"))) {
            pictures << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        // The first "=" divides option and value, so "--output=a=b.png" keeps "a=b.png" as the
        // value.
        const qsizetype equals = argument.indexOf(QLatin1Char('='));
        const OptionDeclaration* option =
            optionNamed(equals > 0 ? QStringView(argument).left(equals) : QStringView(argument));
        if (option && option->value == OptionValue::None && option->use != OptionUse::Alone) {
            if (equals > 0) {
                return usageError(QString::fromLatin1(option->flag) +
                                  QStringLiteral(" takes no value."));
            }
            given.push_back(option);
            store(result, *option, OptionSetting{}, QString());
            continue;
        }
        // Help and version end the parsing at once: later arguments are not examined, though a
        // mistake before them has already been reported.
        if (option && option->value == OptionValue::None && equals < 0) {
            result.action = option->id == OptionId::Version ? CombineCommandLine::Action::Version
                                                            : CombineCommandLine::Action::Help;
            return result;
        }
        QString value;
        if (equals > 0) {
            value = argument.mid(equals + 1);
            // Cut back to the flag, so that a message about an unknown option does not repeat the
            // value.
            argument.truncate(equals);
        } else if (i + 1 < arguments.size()) {
            // The next argument is taken whatever it looks like, even with a leading "--", and the
            // increment keeps it from being read again.
            value = arguments.at(++i);
        } else {
            return usageError(argument + QStringLiteral(" needs a value."));
        }
        // Also catches a help or version option written with "=value". Past this point the
        // declaration is not null and takes a value, as readValue and refusal expect.
        if (!option || option->value == OptionValue::None) {
            return usageError(QStringLiteral("Unknown option %1.").arg(escaped(argument)));
        }
        const std::optional<OptionSetting> setting = readValue(*option, value);
        if (!setting) {
            return usageError(refusal(*option, value));
        }
        given.push_back(option);
        if (option->id == OptionId::Output) {
            // store keeps only the absolute path; the later message should quote the name as it
            // was typed.
            outputAsGiven = value;
        }
        store(result, *option, *setting, value);
    }
    if (result.output.isEmpty()) {
        return usageError(QStringLiteral("Name the picture to write with --output FILE."));
    }
    // An encoding the output's format has no setting for is a mistake about the output, not a
    // choice to pass over.
    const PictureWriter writer = outputWriterFor(result.output);
    // Checked after the loop because --output may follow the options it affects. An option without
    // an outputOption is not tied to a format and passes.
    for (const OptionDeclaration* option : given) {
        if (option->outputOption && !outputOption(writer, option->outputOption)) {
            const std::string_view format = writtenFormat(writer).name;
            return usageError(
                QStringLiteral("%1 is for %2 output; %3 is written as %4.")
                    .arg(QString::fromLatin1(option->flag), formatsTaking(*option),
                         quoted(outputAsGiven),
                         QString::fromLatin1(format.data(), qsizetype(format.size()))));
        }
    }
    if (pictures.isEmpty()) {
        return usageError(QStringLiteral("Name at least one picture to join."));
    }
    for (const QString& picture : pictures) {
        // The order given is the order of joining, and a picture named twice is kept twice.
        // Whether the files exist is not checked here.
        result.inputs.entries << QFileInfo(picture).absoluteFilePath();
    }
    // Set only once every check has passed.
    result.action = CombineCommandLine::Action::Combine;
    return result;
}

} // namespace plexmont
