/*
 * Drives one Background through its choices in a fixed order, each step starting from the colour
 * the step before it left. The recording window stands in for the colour dialog: a queued answer
 * is the colour picked, an empty queue is a cancel, and the preset of each dialog is kept for
 * checking.
 */
#include "app/window/backgroundmenu.h"
#include "recordingwindow.h"

#include <gtest/gtest.h>

namespace plexmont {
namespace {

TEST(BackgroundCommands, EachCommandStoresItsValueAndTakesTheCheckMark) {
    test::RecordingWindow window;
    Background background;
    EXPECT_EQ(background.backColor(), 0x010101u);
    EXPECT_EQ(background.checked(), BackgroundChoice::Black);

    background.chooseWhite();
    EXPECT_EQ(background.backColor(), 0xFEFEFEu);
    EXPECT_EQ(background.checked(), BackgroundChoice::White);

    // Cancelled dialog: preset to the current colour, nothing changes.
    EXPECT_FALSE(background.chooseCustomBackground(window));
    EXPECT_EQ(window.colorDialogPresets.back(), 0xFEFEFEu);
    EXPECT_EQ(background.backColor(), 0xFEFEFEu);
    EXPECT_EQ(background.checked(), BackgroundChoice::White);

    window.colorAnswers.push_back(0x123456u);
    EXPECT_TRUE(background.chooseCustomBackground(window));
    EXPECT_EQ(background.backColor(), 0x123456u);
    EXPECT_EQ(background.checked(), BackgroundChoice::Custom);

    background.chooseTransparent();
    EXPECT_EQ(background.backColor(), 0u);
    EXPECT_EQ(background.checked(), BackgroundChoice::Transparent);

    // Pure black from the dialog must still mean black, not Transparent.
    window.colorAnswers.push_back(0x000000u);
    EXPECT_TRUE(background.chooseCustomBackground(window));
    // The dialog opens on 0, the value Transparent has just stored.
    EXPECT_EQ(window.colorDialogPresets.back(), 0u);
    EXPECT_EQ(background.backColor(), 0x010101u);
    // The colour now equals Black's, yet the mark is on Custom: it follows the command used, not
    // the value.
    EXPECT_EQ(background.checked(), BackgroundChoice::Custom);

    // Only the mark moves here, from Custom to Black; the colour was 0x010101 already.
    background.chooseBlack();
    EXPECT_EQ(background.backColor(), 0x010101u);
    EXPECT_EQ(background.checked(), BackgroundChoice::Black);
}

} // namespace
} // namespace plexmont
