#pragma once

#include <QObject>
#include <stdexcept>
#include <string>

namespace plexmont::test {

// The descendant of parent of type T with that object name. Raises when there is none, which
// ends the test at once with the name in its message.
template <typename T> T* namedChild(const QObject& parent, const char* name) {
    T* found = parent.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        throw std::runtime_error(std::string("no control named ") + name);
    }
    return found;
}

} // namespace plexmont::test
