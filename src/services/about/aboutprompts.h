#pragma once

#include "platform/windowservices.h"

#include <QString>

namespace plexmont {

// The message boxes the about box may show; the program answers with its own dialogs, the tests
// record them.
class AboutPrompts {
public:
    virtual ~AboutPrompts() = default;

    // A box with one OK button, shown modally over parent.
    virtual void showMessage(const QString& text, const QString& title, MessageIcon icon) = 0;
};

} // namespace plexmont
