#include "services/curlsetup.h"

#include <mutex>

namespace plexmont {

CURLcode initCurlOnce() {
    // One lock for the service requests and the picture downloads alike: two set-ups running
    // at once on different threads are what libcurl forbids.
    static std::mutex mutex;
    static bool ready = false;
    const std::lock_guard lock(mutex);
    if (ready) {
        return CURLE_OK;
    }
    const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
    ready = code == CURLE_OK;
    return code;
}

} // namespace plexmont
