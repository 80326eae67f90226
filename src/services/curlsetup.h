#pragma once

#include <curl/curl.h>
#include <memory>

namespace plexmont {

// libcurl's global set-up, which is not thread-safe itself: the first caller on any thread does
// it for the whole process. CURLE_OK once libcurl is ready; after a failure the next caller tries
// again.
CURLcode initCurlOnce();

struct EasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

} // namespace plexmont
