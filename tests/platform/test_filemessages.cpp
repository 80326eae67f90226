/*
 * Checks how file names are escaped for messages and which reason is given for a path that cannot
 * be opened. The first test compares strings only; the second makes real symbolic links but passes
 * the errno values by hand, so no open has to fail.
 */
#include "platform/filemessages.h"
#include "testpaths.h"

#include <QFile>
#include <cerrno>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

TEST(Quoted, EscapesWhatCouldBreakOrTurnAMessage) {
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("ünï €😀 a.png"), QStringLiteral("\"ünï €😀 a.png\"")},
        {"a\nb\rc\td\x1b"
         "e",
         "\"a\\nb\\rc\\td\\x1be\""},
        {QStringLiteral("x\u0085y"), "\"x\\x85y\""},
        // Bidirectional overrides, embeddings, isolates and marks.
        {QStringLiteral("a\u202egnp.exe"), "\"a\\u202egnp.exe\""},
        {QStringLiteral("\u202a\u202b\u202c\u202d"), "\"\\u202a\\u202b\\u202c\\u202d\""},
        {QStringLiteral("\u2066\u2067\u2068\u2069"), "\"\\u2066\\u2067\\u2068\\u2069\""},
        {QStringLiteral("\u200e\u200f\u061c"), "\"\\u200e\\u200f\\u061c\""},
        // Zero-width characters, the byte order mark, line and paragraph separators.
        {QStringLiteral("a\u200bb\u200dc\u2060\ufeff"), "\"a\\u200bb\\u200dc\\u2060\\ufeff\""},
        {QStringLiteral("a\u2028b\u2029c"), "\"a\\u2028b\\u2029c\""},
        // A tag character beyond the first plane, and half a pair on its own.
        {QString::fromUcs4(U"a\U000E0041b"), "\"a\\U000e0041b\""},
        {QString(QChar(0xd800)) + "z", "\"\\ud800z\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quoted(c.name), c.shown) << c.shown.toStdString();
        // escaped() must give the same text without the surrounding quotes.
        EXPECT_EQ(QLatin1Char('"') + escaped(c.name) + QLatin1Char('"'), c.shown);
    }
}

TEST(OpeningReason, LinksThatLeadNowhereSayWhatTheyAre) {
    test::TempFolder folder;
    const QString dangling = folder.file("dangling.png");
    const QString loop = folder.file("loop.png");
    ASSERT_TRUE(QFile::link(folder.file("nowhere.png"), dangling));
    // A link may be made before its target exists; the next line closes the circle.
    ASSERT_TRUE(QFile::link(folder.file("back.png"), loop));
    ASSERT_TRUE(QFile::link(loop, folder.file("back.png")));
    EXPECT_EQ(openingReason(dangling, ENOENT), DanglingLinkReason);
    // ENOENT also came with the dangling link above, so the errno alone cannot tell the two apart.
    EXPECT_EQ(openingReason(folder.file("missing.png"), ENOENT), "it does not exist");
    EXPECT_EQ(openingReason(loop, ELOOP), LinkLoopReason);
    EXPECT_EQ(failureReason(ELOOP, FileUse::Reading), LinkLoopReason);
    EXPECT_EQ(brokenLinkReason(dangling), DanglingLinkReason);
    EXPECT_EQ(brokenLinkReason(loop), LinkLoopReason);
    // An empty reason means no broken link, whether the path is missing or a real folder.
    EXPECT_EQ(brokenLinkReason(folder.file("missing.png")), "");
    EXPECT_EQ(brokenLinkReason(folder.path()), "");
}

} // namespace
} // namespace plexmont
