#include "checkservice.h"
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
    UpdateCheck() : environment(test::checkEnvironmentFor(service, home.file("Plexmont.conf"))) {
        environment.today = [this] { return today; };
        environment.showImportant = [this](const QString& text) { important << text; };
    }

    // One program start: a fresh shared state, as in a new process.
    CheckState& run() {
        states.push_back(std::make_unique<CheckState>());
        CheckNow(*states.back(), environment);
        EXPECT_TRUE(states.back()->CheckDone.load(std::memory_order_acquire));
        return *states.back();
    }

    QString stored(const char* name) {
        return environment.openSettings()->value(QStringLiteral("Settings/") + name).toString();
    }

    test::CheckService service;
    TempFolder home;
    CheckEnvironment environment;
    QString today = QStringLiteral("15/12/2026");
    QStringList important;
    std::vector<std::unique_ptr<CheckState>> states;
};

TEST_F(UpdateCheck, FirstStartAsksCountsAndStoresTheAnswer) {
    service.answer(test::checkAnswer("2.2"));
    const CheckState& state = run();
    EXPECT_EQ(service.requests(), 1);
    EXPECT_TRUE(state.NewVersionAvailable);
    EXPECT_EQ(state.LatestVersion, "2.2");
    EXPECT_EQ(state.DownloadURL, "https://dl.example/p.exe");
    EXPECT_EQ(stored("LastUpdateCheck"), today);
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
    EXPECT_EQ(stored("CurrentVersion"), "2.2");
    EXPECT_NE(stored("CurrentURL"), "https://dl.example/p.exe") << "not kept as plain text";
    EXPECT_EQ(service.lastBody().rfind("cmd=check&appname=TARNWICK%20-%20Plexmont&version=2.1&os=",
                                       0) == 0 ||
                  service.lastBody().rfind("cmd=check&appname=TARNWICK+-+Plexmont&version=2.1&os=",
                                           0) == 0,
              true)
        << service.lastBody();
    // The next start reads the stored address back.
    service.answer("ERROR");
    EXPECT_EQ(run().DownloadURL, "https://dl.example/p.exe");
}

TEST_F(UpdateCheck, OnlyAnotherNumericVersionNotifies) {
    const struct {
        const char* version;
        bool notifies;
    } cases[] = {{"2.1", false}, {"2.0", true}, {"2.1.1", true}, {"2.2 beta", false}, {"", false}};
    for (const auto& c : cases) {
        today = QString::fromLatin1(c.version) + " day"; // a new day for every case
        service.answer(test::checkAnswer(c.version));
        EXPECT_EQ(run().NewVersionAvailable, c.notifies) << c.version;
    }
}

TEST_F(UpdateCheck, ADayHasFiveRequestsAndThreeMayNotify) {
    service.answer(test::checkAnswer("2.2"));
    for (int start = 1; start <= 6; ++start) {
        const CheckState& state = run();
        EXPECT_EQ(service.requests(), std::min(start, 5)) << "start " << start;
        EXPECT_EQ(state.NewVersionAvailable, start <= 3) << "start " << start;
        EXPECT_EQ(stored("LastUpdateCheckCount"), QString::number(std::min(start, 5)));
    }
    EXPECT_EQ(stored("LastUpdateCheck"), today);
    // The next day counts from 1 again; a stored count of 0 for today is attempt 1 as well.
    today = QStringLiteral("16/12/2026");
    EXPECT_TRUE(run().NewVersionAvailable);
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

TEST_F(UpdateCheck, SwitchedOffSendsNothing) {
    writeShowUpdate(*environment.openSettings(), false);
    service.answer(test::checkAnswer("2.2"));
    const CheckState& state = run();
    EXPECT_EQ(service.requests(), 0);
    EXPECT_EQ(state.ShowUpdate, 0);
    EXPECT_FALSE(state.NewVersionAvailable);
    EXPECT_EQ(stored("ShowUpdate"), "0");
    writeShowUpdate(*environment.openSettings(), true);
    EXPECT_TRUE(run().NewVersionAvailable);
}

TEST_F(UpdateCheck, InvalidAnswersAreNotUsed) {
    const std::string answers[] = {"ERROR: no such product", test::checkAnswer("2.2", "2"),
                                   "<version>2.2</version>\n<url>u</url>\n<x></x>\n"};
    for (const std::string& answer : answers) {
        today += "+";
        service.answer(answer);
        const CheckState& state = run();
        EXPECT_FALSE(state.NewVersionAvailable) << answer;
        EXPECT_TRUE(state.CheckErrorText.contains("INVALIDSERVERRESPONSE")) << answer;
        EXPECT_EQ(state.LatestVersion, "") << answer;
    }
    EXPECT_EQ(stored("CurrentVersion"), "");
}

TEST_F(UpdateCheck, AnImportantMessageIsShownOnlyWhenNotBlank) {
    service.answer(test::checkAnswer("2.2", "0", " \t "));
    run();
    EXPECT_TRUE(important.isEmpty());
    today += "+";
    service.answer(test::checkAnswer("2.2", "0", " Please update now. "));
    EXPECT_TRUE(run().NewVersionAvailable);
    EXPECT_EQ(important, QStringList{" Please update now. "});
}

TEST_F(UpdateCheck, NoServiceMeansNoNotificationButTheAttemptCounts) {
    environment.serviceHost = QStringLiteral("127.0.0.1:1"); // nothing listens there
    const CheckState& state = run();
    EXPECT_FALSE(state.NewVersionAvailable);
    EXPECT_TRUE(state.CheckErrorText.startsWith("HTTPS Response:\r"))
        << state.CheckErrorText.toStdString();
    EXPECT_TRUE(state.CheckErrorText.contains("\r\rHTTP Response:\r"));
    EXPECT_EQ(stored("LastUpdateCheckCount"), "1");
}

} // namespace
} // namespace plexmont
