// The update check outliving the main window that started it: the checker is detached and may
// still wait for the service, or for its message to be shown, when the window goes.
#include "app/window/mainwindow.h"
#include "checkservice.h"
#include "polling.h"
#include "recordingshell.h"
#include "recordingwindow.h"
#include "testpaths.h"
#include "windowparts.h"

#include <QSettings>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace plexmont {
namespace {

using test::TempFolder;

// A window whose check is answered with a message marked important, the answer held back
// until the test lets it go.
class WindowGoesFirst : public testing::Test {
protected:
    void SetUp() override {
        service_.answer(test::checkAnswer("2.2", "1", "Please read this."));
        service_.holdAnswers();
        CheckEnvironment environment = test::checkEnvironmentFor(service_, settingsFile_);
        environment.timeoutMs = 30000;
        environment.today = [] { return QStringLiteral("15/12/2026"); };
        window_ = std::make_unique<MainWindow>(test::windowParts(dialogs_, shell_, environment));
        // The timer starts the checker after a second; its request then waits here.
        ASSERT_TRUE(QTest::qWaitFor([&] { return service_.requests() == 1; }, 20000));
    }

    // The checker ends on its own, showing nothing.
    void expectCheckerEnds() {
        const CheckState& state = processCheckState();
        EXPECT_TRUE(QTest::qWaitFor([&] { return state.checkDone.load(std::memory_order_acquire); },
                                    20000));
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialogs_.messages.empty());
        EXPECT_TRUE(state.newVersionAvailable);
    }

    test::CheckService service_;
    TempFolder home_;
    const QString settingsFile_ = home_.file("Plexmont.conf");
    test::RecordingPrompts dialogs_;
    test::RecordingShell shell_;
    std::unique_ptr<MainWindow> window_;
};

// The window is gone before the answer comes: the message has nowhere to go.
TEST_F(WindowGoesFirst, BeforeTheAnswerComes) {
    window_.reset();
    service_.releaseAnswers();
    expectCheckerEnds();
}

// The answer has come and its message waits for the window's thread, which never takes it
// before the window goes: the checker must not wait for it for ever.
TEST_F(WindowGoesFirst, WhileTheMessageWaitsToBeShown) {
    service_.releaseAnswers();
    // The address is stored just before the message is handed over. The window's events are
    // not processed meanwhile, so the message cannot be shown.
    test::becomesTrue(
        [&] {
            return !QSettings(settingsFile_, QSettings::IniFormat)
                        .value("Settings/CurrentURL")
                        .isNull();
        },
        std::chrono::seconds(20));
    window_.reset();
    expectCheckerEnds();
}

} // namespace
} // namespace plexmont
