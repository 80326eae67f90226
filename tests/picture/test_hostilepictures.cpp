#include "hostilepictures.h"
#include "picture/codecs/picturedecoder.h"
#include "picture/pictureheader.h"
#include "testpaths.h"

#include <QFile>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace plexmont {
namespace {

// What one hostile file cost and gave, in a process of its own.
struct Outcome {
    bool decoded = false;
    Damage damage = Damage::None;
    bool header = false;
    bool sameHeaderFromFile = false;
    int refusal = -1;     // a SizeRefusal, -1 for none
    bool refused = false; // PictureRefused: left out, not handed to the converter
    bool threw = false;
    long peakGrowthKb = 0;
};

// The peak resident memory of this process (VmHWM), in KB.
long peakKb() {
    std::ifstream status("/proc/self/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return 0;
}

Outcome decodeHere(const QByteArray& bytes, const QString& path) {
    Outcome outcome;
    const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    try {
        const std::optional<PictureHeader> header = readPictureHeader(span);
        const std::optional<PictureHeader> fromFile = readPictureHeader(path);
        outcome.header = header.has_value();
        outcome.sameHeaderFromFile =
            header.has_value() == fromFile.has_value() &&
            (!header || (header->pixels() == fromFile->pixels() &&
                         header->mostPixelsForBytes == fromFile->mostPixelsForBytes));
        if (header) {
            if (const std::optional<SizeRefusal> refusal = refuseDeclaredSize(*header, 0)) {
                outcome.refusal = static_cast<int>(*refusal);
            }
        }
        if (const std::optional<DecodedPicture> picture = decodePicture(span)) {
            outcome.decoded = true;
            outcome.damage = picture->damage;
        }
    } catch (const PictureRefused&) {
        outcome.refused = true;
    } catch (...) {
        outcome.threw = true;
    }
    return outcome;
}

// The decoding runs in a child process, whose peak is reset at its start (clear_refs 5), so
// that what this test process held before does not hide what the decoding takes.
std::optional<Outcome> decodeInChild(const QByteArray& bytes, const QString& path) {
    int channel[2];
    if (pipe(channel) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        {
            std::ofstream reset("/proc/self/clear_refs");
            reset << "5";
        }
        const long start = peakKb();
        Outcome outcome = decodeHere(bytes, path);
        outcome.peakGrowthKb = peakKb() - start;
        const bool sent = write(channel[1], &outcome, sizeof outcome) == sizeof outcome;
        _exit(sent ? 0 : 1);
    }
    close(channel[1]);
    Outcome outcome;
    const ssize_t received = read(channel[0], &outcome, sizeof outcome);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (received != sizeof outcome || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return outcome;
}

struct Expected {
    const char* name;
    bool decoded;
    bool refused;
    Damage damage;
    int refusal;
};

// Each of these files once took gigabytes; each must now be refused or decoded within 300 MB
// above the decoding process's size at its start.
TEST(HostilePictures, AreRefusedOrDecodedWithinBoundedMemory) {
    constexpr long MostGrowthKb = 300 * 1024;
    constexpr int NotInFile = static_cast<int>(SizeRefusal::NotInFile);
    // clang-format off
    const Expected expected[] = {
        {"text-chunks.png",    false, true,  Damage::None,       -1},
        {"endless-chunk.png",  false, true,  Damage::None,       -1},
        {"declares-30000.png", false, false, Damage::None,       NotInFile},
        {"declares-30000.jpg", false, false, Damage::None,       NotInFile},
        {"large-header.bmp",   false, false, Damage::None,       NotInFile},
        {"iccp-bomb.png",      false, true,  Damage::None,       -1},
        {"over-inflating.png", true,  false, Damage::DataErrors, -1},
    };
    // clang-format on
    const std::vector<test::HostilePicture> pictures = test::hostilePictures();
    ASSERT_EQ(pictures.size(), std::size(expected));
    const test::TempFolder folder;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const test::HostilePicture& picture = pictures[i];
        SCOPED_TRACE(picture.name.toStdString());
        ASSERT_EQ(picture.name, QString::fromLatin1(expected[i].name));
        EXPECT_LT(picture.bytes.size(), 3 * 1024 * 1024);
        const QString path = folder.file(picture.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(picture.bytes);
        file.close();

        const std::optional<Outcome> outcome = decodeInChild(picture.bytes, path);
        ASSERT_TRUE(outcome.has_value()) << "the decoding process died";
        EXPECT_FALSE(outcome->threw);
        EXPECT_EQ(outcome->refused, expected[i].refused);
        EXPECT_LT(outcome->peakGrowthKb, MostGrowthKb);
        EXPECT_EQ(outcome->decoded, expected[i].decoded);
        EXPECT_EQ(outcome->damage, expected[i].damage);
        EXPECT_TRUE(outcome->header);
        EXPECT_TRUE(outcome->sameHeaderFromFile);
        EXPECT_EQ(outcome->refusal, expected[i].refusal);
    }
}

// The seeds' smaller kinds stay small enough to keep beside the fuzzer.
TEST(HostilePictures, SmallKindsFitTheFuzzersSeeds) {
    const std::vector<test::HostilePicture> small = test::smallHostilePictures();
    ASSERT_EQ(small.size(), test::hostilePictures().size());
    for (const test::HostilePicture& picture : small) {
        EXPECT_LE(picture.bytes.size(), 100 * 1024) << picture.name.toStdString();
    }
}

} // namespace
} // namespace plexmont
