#pragma once

#include "app/imagelist/imageentrylist.h"

#include <string>

namespace plexmont::test {

// Lists are written as one letter per entry, a '*' after a selected one: "AB*C*D" is A, B, C, D
// with B and C selected. The letter is the path; the width tells copies from their originals.
inline ImageEntryList makeList(const char* entries) {
    ImageEntryList list;
    for (const char* p = entries; *p != 0; ++p) {
        if (*p == '*') {
            list.setSelected(list.count() - 1, true);
        } else {
            list.append(ImageEntry{QString(QLatin1Char(*p)), list.count() + 1, 7});
        }
    }
    return list;
}

inline std::string describe(const ImageEntryList& list) {
    std::string text;
    for (qint32 i = 0; i < list.count(); ++i) {
        text += list.at(i).path.toStdString();
        if (list.isSelected(i)) {
            text += '*';
        }
    }
    return text;
}

} // namespace plexmont::test
