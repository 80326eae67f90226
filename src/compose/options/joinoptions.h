#pragma once

#include "compose/layout/commonsize.h"
#include "compose/layout/layoutmode.h"
#include "picture/color/backgroundcolor.h"
#include "picture/pictureformats.h"

#include <cstdint>
#include <optional>

namespace plexmont {

// How the background is chosen: the Background menu's four commands, and the names the settings
// keep. The colour itself travels as JoinOptions::background.
enum class BackgroundChoice { Transparent, Black, White, Custom };

// The colour of one of the fixed choices; a Custom colour is the user's.
constexpr std::uint32_t fixedBackgroundColor(BackgroundChoice choice) {
    switch (choice) {
    case BackgroundChoice::Transparent:
        return TransparentColor;
    case BackgroundChoice::White:
        return WhiteColor;
    case BackgroundChoice::Black:
    case BackgroundChoice::Custom:
        break;
    }
    return BlackColor;
}

// What a join is asked to make of its pictures, read once by the job, when the pictures start
// loading. The defaults here are the program's: the command line, the window's controls and the
// remembered choices all start from JoinOptions{}. optionschema.h declares each member's names,
// range, help and settings key.
struct JoinOptions {
    // Nothing: no layout chosen (the window before a layout button is checked); only the first
    // picture is saved then.
    std::optional<LayoutMode> layout = LayoutMode::Vertical;
    std::int64_t perRow = 5;               // a grid's pictures per row
    std::int64_t gap = 0;                  // pixels between neighbours
    std::uint32_t background = BlackColor; // 0x00BBGGRR, as backgroundcolor.h stores it
    ScaleChoice scale;
    // How the output is encoded, where its format has the setting; nothing: the format table's
    // default for the output's format.
    std::optional<int> quality;
    std::optional<ChromaSampling> chroma;
    bool lossless = false;

    friend bool operator==(const JoinOptions&, const JoinOptions&) = default;
};

} // namespace plexmont
