#include "app/imagelist/naturalorder.h"

#include <QChar>

namespace plexmont {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// One character of a UTF-8 name at `at`, which it moves past it. A byte that does not start a
// valid sequence is one character of its own, above every Unicode character, so that any name
// has an order.
char32_t nextCharacter(std::string_view name, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(name[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t value = 0;
    char32_t least = 0; // the smallest value that needs this many bytes: no overlong forms
    if (lead < 0x80) {
        ++at;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1Fu;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0Fu;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07u;
        least = 0x10000;
    }
    bool valid = length > 0 && at + length <= name.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
        valid = (byte(at + i) & 0xC0u) == 0x80u;
        value = (value << 6) | (byte(at + i) & 0x3Fu);
    }
    if (!valid || value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++at;
        return 0x110000 + lead;
    }
    at += length;
    return value;
}

// -1, 0 or 1: the names by characters with case folded and digit runs by value; 0 for names
// that differ only in case or in leading zeros. Digits never stand alone, and every other
// character is below '0' or above '9', so a number sorts against a character as its digits do:
// the order stays transitive.
int compareFolded(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t aEnd = i;
            while (aEnd < a.size() && isDigit(a[aEnd])) {
                ++aEnd;
            }
            std::size_t bEnd = j;
            while (bEnd < b.size() && isDigit(b[bEnd])) {
                ++bEnd;
            }
            // Leading zeros go; then the longer run is the larger number, and runs of one length
            // compare digit by digit. No run is ever converted, so no length overflows.
            while (i + 1 < aEnd && a[i] == '0') {
                ++i;
            }
            while (j + 1 < bEnd && b[j] == '0') {
                ++j;
            }
            if (aEnd - i != bEnd - j) {
                return aEnd - i < bEnd - j ? -1 : 1;
            }
            const int digits = a.substr(i, aEnd - i).compare(b.substr(j, bEnd - j));
            if (digits != 0) {
                return digits < 0 ? -1 : 1;
            }
            i = aEnd;
            j = bEnd;
            continue;
        }
        // Unicode's simple case folding, the same in every locale.
        const char32_t x = QChar::toCaseFolded(nextCharacter(a, i));
        const char32_t y = QChar::toCaseFolded(nextCharacter(b, j));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (i < a.size() || j < b.size()) {
        return i < a.size() ? 1 : -1;
    }
    return 0;
}

} // namespace

bool naturalNameLess(std::string_view a, std::string_view b) {
    const int folded = compareFolded(a, b);
    return folded != 0 ? folded < 0 : a < b;
}

} // namespace plexmont
