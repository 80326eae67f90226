#include "childprocess.h"
#include "testpaths.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace plexmont {
namespace {

struct ChildRun {
    bool started = false;
    int status = -1;
    std::string output;
    std::vector<std::size_t> pieces;
};

ChildRun run(const QString& program, const QStringList& arguments, const QString& folder = {},
             std::size_t chunk = 255) {
    ChildRun result;
    const std::optional<int> status = runWithJoinedOutput(
        program, arguments, folder,
        [&](std::string_view piece) {
            result.output += piece;
            result.pieces.push_back(piece.size());
        },
        chunk);
    result.started = status.has_value();
    result.status = status.value_or(-1);
    return result;
}

TEST(ChildProcess, ArgumentsArriveOneByOneAndUnchanged) {
    const QStringList arguments{"a b",  "%d",    "50%",   "&", "^",  "\"q\"",
                                "it's", "ünï €", "$HOME", "*", "-x", ""};
    QStringList printfArguments{"[%s]"};
    printfArguments << arguments;
    const ChildRun result = run("/usr/bin/printf", printfArguments);
    ASSERT_TRUE(result.started);
    std::string expected;
    for (const QString& argument : arguments) {
        expected.append("[").append(argument.toStdString()).append("]");
    }
    EXPECT_EQ(result.output, expected);
}

TEST(ChildProcess, JoinsBothStreamsInOrderInPiecesOfAtMostTheChunkSize) {
    const ChildRun result = run("/bin/sh",
                                {"-c", "printf out1; printf err1 >&2; head -c 1000 /dev/zero | tr "
                                       "'\\0' x; printf err2 >&2"},
                                {}, 100);
    ASSERT_TRUE(result.started);
    EXPECT_EQ(result.output, "out1err1" + std::string(1000, 'x') + "err2");
    for (std::size_t piece : result.pieces) {
        EXPECT_LE(piece, 100u);
    }
}

TEST(ChildProcess, RunsInTheWorkingFolder) {
    test::TempFolder folder;
    const ChildRun result = run("/bin/pwd", {}, folder.path());
    ASSERT_TRUE(result.started);
    EXPECT_EQ(QString::fromStdString(result.output).trimmed() + "/",
              QFileInfo(folder.path()).canonicalFilePath() + "/");
}

TEST(ChildProcess, ReportsTheExitStatusAndASignal) {
    EXPECT_EQ(run("/bin/sh", {"-c", "exit 0"}).status, 0);
    EXPECT_EQ(run("/bin/sh", {"-c", "exit 3"}).status, 3);
    EXPECT_EQ(run("/bin/sh", {"-c", "kill -TERM $$"}).status, 128 + 15);
}

TEST(ChildProcess, AMissingProgramIsNotStarted) {
    test::TempFolder folder;
    EXPECT_FALSE(run(folder.file("no such program"), {}).started);
}

} // namespace
} // namespace plexmont
