// plexmont-combine's options as its users meet them: the usage text the program prints, the
// manual page the build writes, and what the parser takes and refuses, against the one schema
// that declares them.
#include "app/combine/commandline.h"
#include "compose/options/optionschema.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

// Holds the help text, the built manual page and the parser to the options that optionSchema()
// declares. Both texts are reduced to sets of option names, which the first test compares with the
// schema in both directions, so a name missing on either side fails. The other two tests call
// parseCombineCommandLine() in the test's own process and check the action and the exact sentence
// it returns. The program and the page are taken from test::buildFolder(), so both have to be
// built before the first test runs.
QSet<QString> optionsNamedIn(const QString& text) {
    // The lookbehind refuses dashes that follow a word character or another dash, so "---x" gives
    // no name. The match ends at the first character that is neither a lowercase letter nor a
    // hyphen: "--gap=7" gives "--gap", while "--per-row" stays whole.
    static const QRegularExpression Option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*"));
    QSet<QString> names;
    for (const QRegularExpressionMatch& match : Option.globalMatch(text)) {
        names << match.captured();
    }
    return names;
}

// Only standard output is returned, so help printed to standard error would fail the test. The
// checks are EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
QString programsHelp() {
    QProcess program;
    program.start(test::buildFolder() + "/plexmont-combine", {"--help"});
    EXPECT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 0);
    return QString::fromUtf8(program.readAllStandardOutput());
}

// The page is read as roff source, not rendered, because section() and the paragraph count look
// for the .SH and .TP lines themselves.
QString builtManualPage() {
    QFile page(test::buildFolder() + "/data/plexmont-combine.1");
    EXPECT_TRUE(page.open(QIODevice::ReadOnly)) << page.fileName().toStdString();
    // roff writes a hyphen of an option's name as \-.
    return QString::fromUtf8(page.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The part of a manual page from one section heading to the next.
QString section(const QString& page, const QString& name) {
    // The newline after the name makes the whole heading match, so a longer heading that begins
    // with the same word is not taken for it.
    const qsizetype start = page.indexOf(".SH " + name + "\n");
    EXPECT_GE(start, 0) << name.toStdString();
    // After the last section no further heading is found, the length comes out negative, and mid()
    // then takes all the rest of the page.
    return page.mid(start, page.indexOf(QStringLiteral("\n.SH "), start + 1) - start);
}

// Only the start of the error decides. An option refused for its value still counts as taken:
// "--layout 1" is an unknown layout, not an unknown option, so the same "1" can be tried with
// every name.
bool parserTakes(const QString& option) {
    const CombineCommandLine command =
        parseCombineCommandLine({option, "1", "--output", "o.png", "a.png"});
    return !command.error.startsWith(QStringLiteral("Unknown option"));
}

TEST(CombineOptions, EveryOptionTheParserTakesIsInTheUsageTextAndTheManualPage) {
    const QString help = programsHelp();
    const QString page = builtManualPage();
    const QSet<QString> inHelp = optionsNamedIn(help);
    const QSet<QString> inPage = optionsNamedIn(section(page, "OPTIONS"));
    const QSet<QString> inSynopsis = optionsNamedIn(section(page, "SYNOPSIS"));
    const QString usageSynopsis = help.left(help.indexOf(QStringLiteral("\n\n")));

    // Shows that parserTakes() can answer no. If the parser worded this refusal differently, every
    // check of parserTakes() below would pass without proving anything.
    ASSERT_FALSE(parserTakes("--frobnicate"));
    QSet<QString> taken;
    for (const OptionDeclaration& option : optionSchema()) {
        taken << QString::fromLatin1(option.flag);
    }
    // From the texts to the schema: a name that is described anywhere must be declared and taken.
    for (const QString& name : inHelp + inPage + inSynopsis) {
        EXPECT_TRUE(parserTakes(name)) << name.toStdString() << " is described but not taken";
        EXPECT_TRUE(taken.contains(name)) << name.toStdString();
    }
    // From the schema to the texts: each declared option must be in every one of them, so one left
    // out of a single text is named in the failure.
    for (const QString& name : taken) {
        EXPECT_TRUE(parserTakes(name)) << name.toStdString();
        EXPECT_TRUE(inHelp.contains(name)) << name.toStdString() << " is not in --help";
        EXPECT_TRUE(inPage.contains(name)) << name.toStdString() << " is not in the manual";
        EXPECT_TRUE(inSynopsis.contains(name)) << name.toStdString() << " is not in the synopsis";
        // --help and --version have a synopsis line of their own in the manual only.
        if (name != "--help" && name != "--version") {
            EXPECT_TRUE(optionsNamedIn(usageSynopsis).contains(name))
                << name.toStdString() << " is not in the usage synopsis";
        }
    }
    // The manual page's roff stays readable: each option is a tagged paragraph of its own.
    EXPECT_EQ(section(page, "OPTIONS").count(QStringLiteral("\n.TP\n")), taken.size());
}

// Each number is refused one past either end of the range its declaration gives, with the same
// sentence for every option, and taken at both ends.
TEST(CombineOptions, NumbersOutsideTheirRangeAreRefused) {
    // Gathers the options really tried, so that the last check fails if the loop skipped them, for
    // instance because a declaration changed its kind of value.
    QSet<QString> numbers;
    for (const OptionDeclaration& option : optionSchema()) {
        if (option.value != OptionValue::Number) {
            continue;
        }
        const QString flag = QString::fromLatin1(option.flag);
        numbers << flag;
        const OptionRange range = option.range;
        // For --jobs, whose range is 1 to 256, this takes 1 and 256 and then refuses 0, 257 and
        // "ten". For --gap the lowest refused value is "-1", which must be read as the option's
        // value and not as another option.
        for (const std::int64_t value : {range.lowest, range.highest}) {
            const CombineCommandLine taken =
                parseCombineCommandLine({flag, QString::number(value), "--output", "o.jpg", "a"});
            EXPECT_EQ(taken.action, CombineCommandLine::Action::Combine)
                << flag.toStdString() << ' ' << value << ": " << taken.error.toStdString();
        }
        for (const QString& value : {QString::number(range.lowest - 1),
                                     QString::number(range.highest + 1), QStringLiteral("ten")}) {
            const CombineCommandLine refused =
                parseCombineCommandLine({flag, value, "--output", "o.jpg", "a"});
            EXPECT_EQ(refused.action, CombineCommandLine::Action::UsageError);
            EXPECT_EQ(refused.error.toStdString(),
                      QStringLiteral("%1 takes a number from %2 to %3, not \"%4\".")
                          .arg(flag)
                          .arg(range.lowest)
                          .arg(range.highest)
                          .arg(value)
                          .toStdString());
        }
    }
    // Asks only that these four are among the options tried, so a new number option needs no
    // change here.
    EXPECT_TRUE(
        numbers.contains(QSet<QString>{"--per-row", "--gap", "--jobs", "--max-megapixels"}));
}

// The sentences as the program has always written them.
TEST(CombineOptions, RefusalsKeepTheirWords) {
    // The rows mix "--gap=N" with "--jobs N", since both spellings must lead to the same
    // sentences. An unknown option is named without its value: "--help=1" is told as "--help".
    const struct {
        QStringList arguments;
        const char* error;
    } cases[] = {
        {{"--per-row", "0"}, "--per-row takes a number from 1 to 999999999, not \"0\"."},
        {{"--gap=1000000000"}, "--gap takes a number from 0 to 999999999, not \"1000000000\"."},
        {{"--jobs", "257"}, "--jobs takes a number from 1 to 256, not \"257\"."},
        {{"--max-megapixels", "100001"},
         "--max-megapixels takes a number from 1 to 100000, not \"100001\"."},
        {{"--scale", "1000001"},
         "--scale takes none, smallest, largest or a number from 1 to 1000000, not \"1000001\"."},
        {{"--scale", "pixels"},
         "--scale takes none, smallest, largest or a number from 1 to 1000000, not \"pixels\"."},
        {{"--layout", "diagonal"}, "Unknown layout \"diagonal\"."},
        {{"--background", "custom"},
         "Unknown background \"custom\": use transparent, black, white or #RRGGBB."},
        {{"--output="}, "--output needs a file name."},
        {{"--help=1"}, "Unknown option --help."},
        {{"--frobnicate", "1"}, "Unknown option --frobnicate."},
        {{"--gap"}, "--gap needs a value."},
    };
    for (const auto& c : cases) {
        // The picture goes before the options so that the lone "--gap" is the last argument. With
        // "a" behind it, "a" would be there to be read as its value.
        const CombineCommandLine refused = parseCombineCommandLine(QStringList{"a"} + c.arguments);
        EXPECT_EQ(refused.action, CombineCommandLine::Action::UsageError)
            << c.arguments.join(' ').toStdString();
        EXPECT_EQ(refused.error.toStdString(), c.error) << c.arguments.join(' ').toStdString();
    }
}

} // namespace
} // namespace plexmont
