#pragma once

#include "app/imagelist/imageentrylist.h"

#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace plexmont {

// The list entries for the files, in their order, each with its picture's size (0 x 0 when it
// cannot be read). The headers are read on worker threads; meanwhile, every few milliseconds,
// waiting(done, total) runs on the calling thread, and returning false there abandons the work:
// the result is then nothing.
std::optional<std::vector<ImageEntry>>
readImageEntries(const QStringList& paths,
                 const std::function<bool(qsizetype done, qsizetype total)>& waiting);

} // namespace plexmont
