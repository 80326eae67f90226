/*
 * Stores the colour dialog's answer as the Custom choice, with a picked 0 kept as 0x010101, not as
 * Transparent.
 */
#include "compose/background.h"

#include "platform/windowservices.h"

namespace plexmont {

bool Background::chooseCustomBackground(WindowServices& window) {
    const auto chosen = window.askColor(backColor_);
    if (!chosen) {
        return false;
    }
    set(storedCustomColor(*chosen), BackgroundChoice::Custom);
    return true;
}

} // namespace plexmont
