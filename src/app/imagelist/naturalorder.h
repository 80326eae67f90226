#pragma once

#include <string_view>

namespace plexmont {

// The order in which file managers show names: "img2" before "img10", "a" before "B". Names are
// raw file names (UTF-8; a byte that is not valid UTF-8 stands for itself), compared character
// by character with case folded, and every run of ASCII digits by its value. Names that are
// still equal then (different case, or "01" against "1") go by their bytes, so only equal names
// compare equal. The result does not depend on the locale.
bool naturalNameLess(std::string_view a, std::string_view b);

} // namespace plexmont
