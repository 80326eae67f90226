/*
 * Records form posts for tests and answers them with a settable text. The handler runs on the HTTP
 * server's threads, splits the body into decoded fields and stores them, while a test reads or
 * drains the list from its own thread; one mutex guards the list and the answer. The port is set
 * once, in the constructor, and read without the lock.
 */
#pragma once

#include "loopbackserver.h"

#include <QString>
#include <QStringList>
#include <httplib.h>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace plexmont::test {

// The maker's "php/feedback.php" on 127.0.0.1, plain HTTP only: a secure attempt at its port fails
// its handshake, so the plain attempt gets the answer. It keeps each post's fields.
class FeedbackService {
public:
    FeedbackService() {
        http_.Post("/php/feedback.php",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       // A post is stored before its response goes out, so a client that has its
                       // answer can count on the post being in the list.
                       std::lock_guard lock(mutex_);
                       requests_.push_back(formFields(request.body));
                       response.set_content(answer_, "text/plain");
                   });
        port_ = listenOnLoopback(http_, thread_);
    }
    ~FeedbackService() {
        http_.stop();
        thread_.join();
    }
    // The handler holds this, so the object must stay at its address.
    FeedbackService(const FeedbackService&) = delete;
    FeedbackService& operator=(const FeedbackService&) = delete;

    int port() const { return port_; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }
    void answer(const std::string& text) {
        std::lock_guard lock(mutex_);
        answer_ = text;
    }
    std::vector<QStringList> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // The posts since the last call.
    std::vector<QStringList> takeRequests() {
        std::lock_guard lock(mutex_);
        return std::exchange(requests_, {});
    }

private:
    // The body's "name=value" pairs in the order they came, decoded.
    static QStringList formFields(const std::string& body) {
        QStringList fields;
        size_t start = 0;
        // The <= also takes an empty last piece: "a=1&b" gives "a=1" and "b=", and an empty body
        // gives a single "=".
        while (start <= body.size()) {
            size_t end = body.find('&', start);
            if (end == std::string::npos) {
                end = body.size();
            }
            const std::string pair = body.substr(start, end - start);
            const size_t eq = pair.find('=');
            // Decoding comes after the split, so an encoded separator stays part of the text:
            // "t=x%26y+z" becomes "t=x&y z".
            const std::string name = httplib::detail::decode_url(pair.substr(0, eq), true);
            const std::string value = eq == std::string::npos
                                          ? std::string()
                                          : httplib::detail::decode_url(pair.substr(eq + 1), true);
            fields << QString::fromStdString(name + "=" + value);
            start = end + 1;
        }
        return fields;
    }

    httplib::Server http_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::string answer_ = "OK";
    std::vector<QStringList> requests_;
};

} // namespace plexmont::test
