#pragma once

#include "app/intake/pastedpictures.h"
#include "services/download/picturedownload.h"

#include <QUrl>
#include <functional>
#include <optional>

namespace plexmont {

// Fetches the picture at a web address into a new file among the pasted pictures, named after
// the address's file name with the extension of what arrived ("cat.jpg"). The transfer runs on a
// worker thread; meanwhile, every few milliseconds, waiting(received, total or -1) runs on the
// calling thread, and returning false there cancels it: the result is then nothing, and no file
// is left. What arrived must be a picture the program reads, no larger than largestPicture
// pixels; otherwise, and when the transfer fails, PasteError says why, and no file is left.
std::optional<QString> fetchWebPicture(const QUrl& address, PastedPictures& pasted,
                                       const DownloadLimits& limits, std::int64_t largestPicture,
                                       const std::function<bool(qint64, qint64)>& waiting);

} // namespace plexmont
