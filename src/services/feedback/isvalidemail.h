#pragma once

#include <QString>

namespace plexmont {

// True when the whole text is an e-mail address of the simple form the feedback form accepts:
// local part of ASCII letters, digits and "_.+-", "@", a domain label, a dot, and a tail that
// ends in a letter or digit. Safe to call from any thread.
bool isValidEmail(const QString& text);

} // namespace plexmont
