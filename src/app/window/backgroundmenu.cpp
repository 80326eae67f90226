/*
 * Asks for a custom background colour and stores it through chooseCustom only when one was picked.
 */
#include "app/window/backgroundmenu.h"

#include "platform/prompts.h"

namespace plexmont {

bool Background::chooseCustomBackground(Prompts& prompts) {
    const auto chosen = prompts.askColor(backColor_);
    if (!chosen) {
        return false;
    }
    chooseCustom(*chosen);
    return true;
}

} // namespace plexmont
