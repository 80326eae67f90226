#pragma once

#include "compose/options/joinoptions.h"
#include "picture/color/backgroundcolor.h"

#include <cstdint>

namespace plexmont {

class Prompts;

// The program-wide background choice and the Background menu's four commands. It starts as Black;
// exactly one choice is checked, the one whose command last changed the colour.
class Background {
public:
    std::uint32_t backColor() const { return backColor_; }
    BackgroundChoice checked() const { return checked_; }

    void chooseTransparent() { set(TransparentColor, BackgroundChoice::Transparent); }
    void chooseBlack() { set(BlackColor, BackgroundChoice::Black); }
    void chooseWhite() { set(WhiteColor, BackgroundChoice::White); }
    // A colour chosen earlier, stored as the Custom command stores it.
    void chooseCustom(std::uint32_t color) {
        set(storedCustomColor(color), BackgroundChoice::Custom);
    }
    // Opens the colour dialog on the current colour; a cancelled dialog changes nothing.
    // Returns whether a colour was chosen.
    bool chooseCustomBackground(Prompts& prompts);

private:
    void set(std::uint32_t color, BackgroundChoice choice) {
        backColor_ = color;
        checked_ = choice;
    }

    std::uint32_t backColor_ = BlackColor;
    BackgroundChoice checked_ = BackgroundChoice::Black;
};

} // namespace plexmont
