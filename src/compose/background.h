#pragma once

#include "compose/bitmap.h"

#include <cstdint>

namespace plexmont {

class Prompts;

// Colour values are 0x00BBGGRR. 0 is kept for Transparent, so black and white are stored one step
// inside the range: the converter and every writer then see a real colour, never "transparent".
inline constexpr std::uint32_t TransparentColor = 0;
inline constexpr std::uint32_t BlackColor = 0x010101;
inline constexpr std::uint32_t WhiteColor = 0xFEFEFE;

enum class BackgroundChoice { Transparent, Black, White, Custom };

// The pixel that background and gaps receive: the colour, opaque; transparent black for 0.
constexpr Bgra backgroundPixel(std::uint32_t backColor) {
    return {static_cast<std::uint8_t>(backColor >> 16), static_cast<std::uint8_t>(backColor >> 8),
            static_cast<std::uint8_t>(backColor),
            static_cast<std::uint8_t>(backColor == TransparentColor ? 0 : 255)};
}

// A colour the user picked, as stored: pure black would read as Transparent, so it becomes the
// same near-black that the Black command stores.
constexpr std::uint32_t storedCustomColor(std::uint32_t chosen) {
    chosen &= 0xFFFFFF;
    return chosen == 0 ? BlackColor : chosen;
}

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
