/*
 * Runs the update check against a local service and looks at what it reports, what it stores and
 * how many requests it sends. A test sets the service's answer and the day, calls run() for a
 * program start, then reads the returned state, the stored settings and the service's request
 * count. Settings and request count last through a test while the state is new for each start,
 * which is how limits per day are seen. The last test adds a TLS server beside the plain one to
 * see which of the two answers counts.
 */
#include "checkservice.h"
#include "secureserver.h"
#include "services/check/updatecheck.h"
#include "testpaths.h"

#include <QSettings>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>

namespace plexmont {
namespace {

using test::TempFolder;

class UpdateCheck : public testing::Test {
protected:
    // environment_ is built from service_ and home_, so both must stay declared before it. The
    // callbacks reach today_ and important_ through this when called, so a test moves to another
    // day by changing today_.
    UpdateCheck() : environment_(test::checkEnvironmentFor(service_, home_.file("Plexmont.conf"))) {
        environment_.today = [this] { return today_; };
        environment_.showImportant = [this](const QString& text) { important_ << text; };
    }

    // One program start: a fresh shared state, as in a new process.
    CheckState& run() {
        // Held by pointer, so references returned by earlier runs stay valid when the vector
        // grows.
        states_.push_back(std::make_unique<CheckState>());
        checkNow(*states_.back(), environment_);
        EXPECT_TRUE(states_.back()->checkDone.load(std::memory_order_acquire));
        return *states_.back();
    }

    // Opens the settings anew for each read; a key that is not there gives an empty string.
    QString stored(const char* name) {
        return environment_.openSettings()->value(QStringLiteral("Settings/") + name).toString();
    }

    test::CheckService service_;
    TempFolder home_;
    CheckEnvironment environment_;
    QString today_ = QStringLiteral("15/12/2026");
    QStringList important_;
    std::vector<std::unique_ptr<CheckState>> states_;
};

TEST_F(UpdateCheck, FirstStartAsksCountsAndStoresTheAnswer) {
    service_.answer(test::checkAnswer("2.2"));
    const CheckState& state = run();
    EXPECT_EQ(service_.requests(), 1);
    EXPECT_TRUE(state.newVersionAvailable);
    EXPECT_EQ(state.latestVersion, "2.2");
    EXPECT_EQ(state.downloadUrl, "https://dl.example/p.exe");
    EXPECT_EQ(stored("LastUpdateCheck"), today_);
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    EXPECT_EQ(stored("CurrentVersion"), "2.2");
    EXPECT_NE(stored("CurrentURL"), "https://dl.example/p.exe") << "not kept as plain text";
    // rfind with position 0 tests for a prefix. Spaces may be sent as %20 or as +, and the value
    // after os= is left open because it depends on the machine.
    EXPECT_EQ(service_.lastBody().rfind("cmd=check&appname=TARNWICK%20-%20Plexmont&version=2.1&os=",
                                        0) == 0 ||
                  service_.lastBody().rfind("cmd=check&appname=TARNWICK+-+Plexmont&version=2.1&os=",
                                            0) == 0,
              true)
        << service_.lastBody();
    // The next start reads the stored address back.
    service_.answer("ERROR");
    // This answer carries no address, so the one returned can only come from the settings.
    EXPECT_EQ(run().downloadUrl, "https://dl.example/p.exe");
}

TEST_F(UpdateCheck, OnlyAnotherNumericVersionNotifies) {
    // Version 2.1 is the one the request sends as its own. A different numeric version notifies,
    // even the lower 2.0; text after the number or an empty version does not.
    const struct {
        const char* version;
        bool notifies;
    } cases[] = {{"2.1", false}, {"2.0", true}, {"2.1.1", true}, {"2.2 beta", false}, {"", false}};
    for (const auto& c : cases) {
        today_ = QString::fromLatin1(c.version) + " day"; // a new day for every case
        service_.answer(test::checkAnswer(c.version));
        EXPECT_EQ(run().newVersionAvailable, c.notifies) << c.version;
    }
}

TEST_F(UpdateCheck, ADayHasFiveRequestsAndThreeMayNotify) {
    service_.answer(test::checkAnswer("2.2"));
    // Starts 1 to 3 ask and notify, 4 and 5 ask without notifying, and 6 sends nothing, so
    // requests and stored count both stay at min(6, 5) = 5.
    for (int start = 1; start <= 6; ++start) {
        const CheckState& state = run();
        EXPECT_EQ(service_.requests(), std::min(start, 5)) << "start " << start;
        EXPECT_EQ(state.newVersionAvailable, start <= 3) << "start " << start;
        EXPECT_EQ(stored("LastUpdateCheckCount"), QString::number(std::min(start, 5)));
    }
    EXPECT_EQ(stored("LastUpdateCheck"), today_);
    // The next day counts from 1 again; a stored count of 0 for today is attempt 1 as well.
    today_ = QStringLiteral("16/12/2026");
    EXPECT_TRUE(run().newVersionAvailable);
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

TEST_F(UpdateCheck, SwitchedOffSendsNothing) {
    writeShowUpdate(*environment_.openSettings(), false);
    service_.answer(test::checkAnswer("2.2"));
    const CheckState& state = run();
    EXPECT_EQ(service_.requests(), 0);
    EXPECT_EQ(state.showUpdate, 0);
    EXPECT_FALSE(state.newVersionAvailable);
    EXPECT_EQ(stored("ShowUpdate"), "0");
    writeShowUpdate(*environment_.openSettings(), true);
    EXPECT_TRUE(run().newVersionAvailable);
}

TEST_F(UpdateCheck, InvalidAnswersAreNotUsed) {
    const std::string answers[] = {"ERROR: no such product", test::checkAnswer("2.2", "2"),
                                   "<version>2.2</version>\n<url>u</url>\n<x></x>\n"};
    for (const std::string& answer : answers) {
        // The changed text counts as a new day, so no case is held back by the daily limits.
        today_ += "+";
        service_.answer(answer);
        const CheckState& state = run();
        EXPECT_FALSE(state.newVersionAvailable) << answer;
        EXPECT_TRUE(state.checkErrorText.contains("INVALIDSERVERRESPONSE")) << answer;
        EXPECT_EQ(state.latestVersion, "") << answer;
    }
    // Still empty after all three answers: a rejected answer stores no version.
    EXPECT_EQ(stored("CurrentVersion"), "");
}

TEST_F(UpdateCheck, AnImportantMessageIsShownOnlyWhenNotBlank) {
    service_.answer(test::checkAnswer("2.2", "0", " \t "));
    run();
    EXPECT_TRUE(important_.isEmpty());
    today_ += "+";
    service_.answer(test::checkAnswer("2.2", "0", " Please update now. "));
    EXPECT_TRUE(run().newVersionAvailable);
    // The list gathers messages from both runs, so one entry means the blank one added none; the
    // spaces around the text are kept.
    EXPECT_EQ(important_, QStringList{" Please update now. "});
}

TEST_F(UpdateCheck, NoServiceMeansNoNotificationButTheAttemptCounts) {
    environment_.serviceHost = QStringLiteral("127.0.0.1:1"); // nothing listens there
    const CheckState& state = run();
    EXPECT_FALSE(state.newVersionAvailable);
    // The text tells of both attempts, secure first and plain second.
    EXPECT_TRUE(state.checkErrorText.startsWith("HTTPS Response:\r"))
        << state.checkErrorText.toStdString();
    EXPECT_TRUE(state.checkErrorText.contains("\r\rHTTP Response:\r"));
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

// The secure attempt takes only a server whose certificate is trusted and made for its address:
// an impostor's newer version is never seen, and the check falls back to the plain answer.
TEST_F(UpdateCheck, TheSecureAnswerCountsOnlyFromATrustedServer) {
    const TempFolder certificates;
    const test::TestCertificate forThisServer =
        test::makeTestCertificate(certificates, "loopback", "IP:127.0.0.1,DNS:localhost");
    const test::TestCertificate forAnother =
        test::makeTestCertificate(certificates, "elsewhere", "DNS:elsewhere.example");
    service_.answer(test::checkAnswer("2.1"));
    environment_.serviceHost = QStringLiteral("127.0.0.1");
    // host() gives address and port joined by a colon; section 1 is the port. The secure port is
    // set per case below.
    environment_.plainPort = service_.host().section(QLatin1Char(':'), 1).toInt();
    const struct {
        const char* name;
        const test::TestCertificate& certificate;
        QString trusted;
        const char* latest;
    } cases[] = {
        {"self-signed, trusted by no one", forThisServer, {}, "2.1"},
        {"trusted, for another name", forAnother, forAnother.certificate, "2.1"},
        {"trusted, for this address", forThisServer, forThisServer.certificate, "9.9"},
    };
    int plainRequests = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        today_ += "+";
        const test::SecureServer secure(c.certificate, test::checkAnswer("9.9"), "text/plain");
        environment_.securePort = secure.port();
        environment_.caFile = c.trusted;
        const CheckState& state = run();
        EXPECT_EQ(state.latestVersion, c.latest);
        EXPECT_EQ(state.newVersionAvailable, std::string(c.latest) == "9.9");
        const bool refused = std::string(c.latest) != "9.9";
        EXPECT_EQ(secure.requests(), refused ? 0 : 1) << "the request went out before the check";
        plainRequests += refused ? 1 : 0;
        // service_ lives through all cases, so its count adds up: 1, 2, then still 2 once the
        // secure server answers.
        EXPECT_EQ(service_.requests(), plainRequests);
    }
}

} // namespace
} // namespace plexmont
