/*
 * Plays an update-check endpoint for tests: a post is counted and its body kept, then it gets the
 * preset text, at once or when a hold ends. Handlers run on the HTTP server's threads while a test
 * calls the methods from its own, so the count, body, text and hold flag are touched under one
 * mutex. Two free functions build the environment that points a check here and a text to answer
 * with.
 */
#include "checkservice.h"

#include "loopbackserver.h"

#include <QSettings>
#include <chrono>
#include <condition_variable>
#include <httplib.h>
#include <mutex>
#include <thread>

namespace plexmont::test {

struct CheckService::Server {
    httplib::Server http;
    int port = 0;
    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable released;
    bool held = false;
    std::string answer;
    int requests = 0;
    std::string lastBody;
};

CheckService::CheckService() : server_(std::make_unique<Server>()) {
    Server& s = *server_;
    s.http.Post("/php/check2.php",
                [&s](const httplib::Request& request, httplib::Response& response) {
                    std::unique_lock lock(s.mutex);
                    ++s.requests;
                    s.lastBody = request.body;
                    // The wait gives up the mutex, so requests(), lastBody() and answer() still
                    // work during a hold, and a text set meanwhile is the one sent.
                    s.released.wait_for(lock, std::chrono::minutes(1), [&s] { return !s.held; });
                    response.set_content(s.answer, "text/plain");
                });
    s.port = listenOnLoopback(s.http, s.thread);
}

CheckService::~CheckService() {
    // A handler still held would otherwise keep the join below waiting for up to a minute.
    releaseAnswers();
    server_->http.stop();
    server_->thread.join();
}

QString CheckService::host() const {
    return QStringLiteral("127.0.0.1:%1").arg(server_->port);
}

void CheckService::answer(const std::string& text) {
    std::lock_guard lock(server_->mutex);
    server_->answer = text;
}

int CheckService::requests() const {
    std::lock_guard lock(server_->mutex);
    return server_->requests;
}

void CheckService::holdAnswers() {
    std::lock_guard lock(server_->mutex);
    server_->held = true;
}

void CheckService::releaseAnswers() {
    {
        // The flag changes under the mutex so that a handler cannot miss the wake-up between
        // testing it and going to sleep.
        std::lock_guard lock(server_->mutex);
        server_->held = false;
    }
    server_->released.notify_all();
}

std::string CheckService::lastBody() const {
    std::lock_guard lock(server_->mutex);
    return server_->lastBody;
}

CheckEnvironment checkEnvironmentFor(const CheckService& service, const QString& settingsFile) {
    CheckEnvironment environment;
    environment.serviceHost = service.host();
    environment.timeoutMs = 3000;
    environment.caption = QStringLiteral("TARNWICK - Plexmont");
    environment.shortVersion = QStringLiteral("2.1");
    environment.openSettings = [settingsFile] {
        return std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    };
    return environment;
}

// The arguments go in unescaped. With version 2.2 and the defaults, the result tag holds 1 and the
// important tag is empty.
std::string checkAnswer(const std::string& version, const std::string& result,
                        const std::string& important) {
    return "<version>" + version +
           "</version>\r\n<url>https://dl.example/p.exe</url>\r\n"
           "<x>1</x>\r\n<result>" +
           result + "</result>\r\n<y></y>\r\n<important>" + important +
           "</important>\r\n<z></z>\r\n<w></w>\r\n";
}

} // namespace plexmont::test
