// Fetching a picture from a web address, against a real HTTP server on the loopback interface
// that answers, refuses, redirects, stalls and streams without end.
#include "loopbackserver.h"
#include "loopbacksocket.h"
#include "secureserver.h"
#include "services/download/picturedownload.h"
#include "testpaths.h"

#include <QByteArray>
#include <QFile>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace plexmont {
namespace {

using test::LoopbackSocket;
using test::TempFolder;

// Bytes that no compression or run-length trick shortens, a few of curl's buffers long.
std::string noiseBytes(std::size_t size) {
    // The seed is fixed, so a given size yields the same bytes on every run and a failing
    // comparison can be repeated.
    std::mt19937 generator(7);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xff);
    }
    return bytes;
}

// The pictures' server. Handlers that stall wait until the server is torn down.
class PictureServer {
public:
    // 3 * 1048576 + 17 = 3145745 bytes, so the size is no round multiple of a buffer. The handlers
    // read it from the server's threads without a lock, which works because it is const; being
    // declared before server_, it is also destroyed after it.
    const std::string picture = noiseBytes(3 * 1024 * 1024 + 17);

    // Handlers are registered before listenOnLoopback starts the server, so a request cannot meet
    // a route table that is still being filled. They capture this, and reach the picture and the
    // release flag through it.
    PictureServer() {
        // The second route holds the raw UTF-8 bytes and a space, because httplib decodes a
        // request's percent-encoding before it matches the path.
        for (const char* path : {"/picture.png", "/\xC3\xA9t\xC3\xA9 picture.png"}) {
            server_.Get(path, [this](const httplib::Request&, httplib::Response& response) {
                response.set_content(picture, "image/png");
            });
        }
        server_.Get("/missing.png", [](const httplib::Request&, httplib::Response& response) {
            response.status = 404;
            response.set_content("no such picture", "text/html");
        });
        server_.Get("/broken.png", [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("the server broke", "text/html");
        });
        // /moved.png is followed to the picture; the next two leave http, and /loop.png points to
        // itself, so only a limit on redirects ends it.
        redirect("/moved.png", "/picture.png");
        redirect("/to-file.png", "file:///etc/passwd");
        redirect("/to-ftp.png", "ftp://127.0.0.1:1/picture.png");
        redirect("/loop.png", "/loop.png");
        // Declares a gigabyte, then sends nothing: only the declared length can end it early.
        server_.Get(
            "/declared-huge.png", [this](const httplib::Request&, httplib::Response& response) {
                response.set_content_provider(1024LL * 1024 * 1024, "image/png",
                                              [this](std::size_t, std::size_t, httplib::DataSink&) {
                                                  return waitForRelease();
                                              });
            });
        // Chunks without a length, for as long as the client takes them.
        server_.Get("/endless.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "image/png", [this](std::size_t, httplib::DataSink& sink) {
                    const std::string chunk(64 * 1024, 'x');
                    // released() comes first so that tearing the server down ends the stream even
                    // with a client still reading. Sixteen chunks of 65536 bytes make exactly 1
                    // MB, so a client limited to that has to stop by the seventeenth.
                    return !released() && sink.write(chunk.data(), chunk.size());
                });
        });
        // One header line of 10 MB, and many headers that are each of a usual length.
        server_.Get("/giant-header.png",
                    [this](const httplib::Request&, httplib::Response& response) {
                        response.set_header("X-Padding", std::string(10 * 1024 * 1024, 'a'));
                        response.set_content(picture, "image/png");
                    });
        server_.Get(
            "/many-headers.png", [this](const httplib::Request&, httplib::Response& response) {
                // The values alone come to 1500 * 100 = 150000 bytes, above the 100 KB named in
                // the expected message, though no single line is long.
                for (int k = 0; k < 1500; ++k) {
                    response.set_header("X-Padding-" + std::to_string(k), std::string(100, 'a'));
                }
                response.set_content(picture, "image/png");
            });
        // The headers, then silence.
        server_.Get("/stalled.png", [this](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "image/png", [this](std::size_t, httplib::DataSink&) { return waitForRelease(); });
        });
        port_ = test::listenOnLoopback(server_, thread_);
    }
    // The order matters: blocked handlers are released first, since joining waits for the
    // listening thread, and that thread for the handlers still running. Setting the flag under the
    // mutex keeps a handler from missing the wake-up between testing the flag and going to sleep.
    ~PictureServer() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        releasedChanged_.notify_all();
        server_.stop();
        thread_.join();
    }
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    // The path goes in with the last arg call, so a percent sequence in it stays as it is: the %20
    // in an expected final address would otherwise be taken for a place marker by a later arg.
    // Nothing is encoded here, so letters and spaces reach the downloader raw.
    QString address(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QString::fromUtf8(path));
    }

private:
    // A target starting with a slash is completed with this server's address, another is sent as
    // given. The port is read when a request comes in, since at registration it is still 0. The
    // target is captured by value because the handler outlives this call, and it must not be
    // empty, as front() is read.
    void redirect(const char* from, std::string to) {
        server_.Get(from, [this, to](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(
                to.front() == '/' ? "http://127.0.0.1:" + std::to_string(port_) + to : to);
        });
    }
    bool released() {
        std::lock_guard lock(mutex_);
        return released_;
    }
    // Blocks a server thread until the destructor sets the flag. The predicate covers a release
    // that came before the wait and wake-ups without cause. The result is false so that the
    // content provider calling it reports failure and httplib drops the response.
    bool waitForRelease() {
        std::unique_lock lock(mutex_);
        releasedChanged_.wait(lock, [this] { return released_; });
        return false;
    }

    httplib::Server server_;
    std::thread thread_;
    std::atomic<int> port_ = 0; // read by the redirects' handlers
    std::mutex mutex_;
    std::condition_variable releasedChanged_;
    // Guarded by mutex_; it goes from false to true once, in the destructor.
    bool released_ = false;
};

// What one fetch came to: after fetch returns, exactly one of result, error and cancelled is set.
struct Outcome {
    std::optional<DownloadResult> result;
    std::optional<std::string> error; // DownloadError's what()
    bool cancelled = false;
};

// Turns the downloader's two exceptions into values the tests can compare. Another exception type
// passes through; on the worker thread below it would end the whole test program, as it leaves a
// std::thread's function.
Outcome fetch(const QString& address, const QString& path, const DownloadLimits& limits,
              const std::function<bool(qint64, qint64)>& progress = {}) {
    Outcome outcome;
    try {
        outcome.result = downloadToFile(address, path, limits, progress);
    } catch (const DownloadError& error) {
        outcome.error = error.what();
    } catch (const DownloadCancelled&) {
        outcome.cancelled = true;
    }
    return outcome;
}

TEST(PictureDownloadTest, PictureArrivesWholeWithItsContentType) {
    const PictureServer server;
    // A dragged address may carry letters and spaces as they are: they go out percent-encoded.
    struct Case {
        const char* path;
        const char* finalPath;
    };
    const std::vector<Case> cases = {
        {"/picture.png", "/picture.png"},
        {"/moved.png", "/picture.png"},
        {"/\xC3\xA9t\xC3\xA9 picture.png", "/%C3%A9t%C3%A9%20picture.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TempFolder folder;
        const QString file = folder.file("picture");
        std::vector<std::pair<qint64, qint64>> calls;
        // A default id stands for no thread, so the comparison in the worker also fails when
        // progress is not called at all.
        std::thread::id progressThread;
        Outcome outcome;
        // On a worker, as the window runs it; progress must be called on that same thread.
        std::thread worker([&] {
            outcome = fetch(server.address(c.path), file, DownloadLimits(),
                            [&](qint64 got, qint64 total) {
                                progressThread = std::this_thread::get_id();
                                calls.emplace_back(got, total);
                                return true;
                            });
            EXPECT_EQ(progressThread, std::this_thread::get_id());
        });
        // The join makes outcome, calls and progressThread, written on the worker, readable here
        // without a lock.
        worker.join();

        ASSERT_TRUE(outcome.result) << outcome.error.value_or("cancelled");
        const qint64 size = static_cast<qint64>(server.picture.size());
        EXPECT_EQ(outcome.result->bytes, size);
        EXPECT_EQ(outcome.result->contentType, "image/png");
        EXPECT_EQ(outcome.result->finalAddress, server.address(c.finalPath));
        QFile written(file);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE so that a mismatch does not print two values of 3 MB.
        EXPECT_TRUE(written.readAll() == QByteArray::fromStdString(server.picture));

        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.back(), std::make_pair(size, size));
        // The received count may repeat but not fall, and the total is either -1 or the full
        // 3145745.
        for (std::size_t i = 1; i < calls.size(); ++i) {
            EXPECT_LE(calls[i - 1].first, calls[i].first);
            EXPECT_TRUE(calls[i].second == -1 || calls[i].second == size) << calls[i].second;
        }
    }
}

TEST(PictureDownloadTest, FailuresSayWhyAndLeaveNoFile) {
    struct Case {
        const char* path;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"/missing.png", "the server answered 404 Not Found"},
        {"/broken.png", "the server answered 500 Internal Server Error"},
        {"/to-file.png", "the server sent it on to an address that is not http or https"},
        {"/to-ftp.png", "the server sent it on to an address that is not http or https"},
        {"/loop.png", "the server sent it on more than 5 times"},
        {"/declared-huge.png", "it is larger than 1 MB"},
        {"/endless.png", "it is larger than 1 MB"},
        {"/stalled.png", "the server sent nothing for 1 second"},
        {"/giant-header.png", "the server's answer has headers of more than 100 KB"},
        {"/many-headers.png", "the server's answer has headers of more than 100 KB"},
    };
    // The messages expected above are worded from these values: 1048576 bytes becomes 1 MB and
    // 1000 ms becomes 1 second. The redirect and header limits are not set here.
    DownloadLimits limits;
    limits.maxBytes = 1024 * 1024;
    limits.stallTimeoutMs = 1000;
    limits.totalTimeoutMs = 120000; // far beyond every case: no case ends by it
    const PictureServer server;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const TempFolder folder;
        qint64 mostReceived = 0;
        const Outcome outcome =
            fetch(server.address(c.path), folder.file("picture"), limits, [&](qint64 got, qint64) {
                mostReceived = std::max(mostReceived, got);
                return true;
            });
        ASSERT_TRUE(outcome.error) << (outcome.cancelled ? "cancelled" : "fetched");
        EXPECT_EQ(*outcome.error, c.expected);
        EXPECT_LE(mostReceived, limits.maxBytes);
        // The whole folder is checked rather than the target path, so a partial file left under
        // another name counts as well.
        EXPECT_TRUE(folder.entries().isEmpty()) << folder.entries().join(", ").toStdString();
    }
}

TEST(PictureDownloadTest, CancelFromProgressEndsPromptlyAndLeavesNoFile) {
    // Data flowing, and none coming at all: progress is asked while waiting too.
    struct Case {
        const char* path;
        bool cancelOnData;
    };
    DownloadLimits limits;
    limits.stallTimeoutMs = 120000; // only the cancel can end the stalled answer
    const PictureServer server;
    for (const Case& c : {Case{"/endless.png", true}, Case{"/stalled.png", false}}) {
        SCOPED_TRACE(c.path);
        const TempFolder folder;
        int calls = 0;
        const auto start = std::chrono::steady_clock::now();
        const Outcome outcome =
            fetch(server.address(c.path), folder.file("picture"), limits, [&](qint64 got, qint64) {
                ++calls;
                // The endless case goes on while nothing has arrived and cancels at the first
                // data. The stalled case gets no data, so it says yes to calls 1 and 2 and no to
                // call 3, which needs progress to be called repeatedly during the wait.
                return c.cancelOnData ? got == 0 : calls < 3;
            });
        const auto took = std::chrono::steady_clock::now() - start;

        EXPECT_TRUE(outcome.cancelled) << outcome.error.value_or("fetched");
        EXPECT_LT(took, std::chrono::seconds(20)) << "a cancel that waits for the server";
        EXPECT_TRUE(folder.entries().isEmpty()) << folder.entries().join(", ").toStdString();
    }
}

TEST(PictureDownloadTest, RefusedConnectionIsToldPlainly) {
    const LoopbackSocket closed(false);
    const TempFolder folder;
    const Outcome outcome =
        fetch(QStringLiteral("http://127.0.0.1:%1/picture.png").arg(closed.port()),
              folder.file("picture"), DownloadLimits());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, "the server refused the connection");
    EXPECT_TRUE(folder.entries().isEmpty());
}

TEST(PictureDownloadTest, OtherAddressesAreRefusedBeforeAnyConnection) {
    const LoopbackSocket listening(true);
    const QString port = QString::number(listening.port());
    struct Case {
        QString address;
        const char* expected;
    };
    // The ftp and gopher addresses name the listening port, so an attempt to connect would show up
    // in connectionWaiting(). Port 99999 is above the largest possible, 65535.
    const std::vector<Case> cases = {
        {"file:///etc/passwd", "only http and https addresses can be fetched"},
        {"ftp://127.0.0.1:" + port + "/picture.png",
         "only http and https addresses can be fetched"},
        {"gopher://127.0.0.1:" + port + "/", "only http and https addresses can be fetched"},
        {"/etc/passwd", "only http and https addresses can be fetched"},
        {"http:///picture.png", "the address names no server"},
        {"http://127.0.0.1:99999/picture.png", "it is not a valid address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        const TempFolder folder;
        const Outcome outcome = fetch(c.address, folder.file("picture"), DownloadLimits());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, c.expected);
        EXPECT_TRUE(folder.entries().isEmpty());
        EXPECT_FALSE(listening.connectionWaiting());
    }

    // The socket does see a fetch that is let through: an http address in capitals.
    DownloadLimits brief;
    // The socket takes the connection but sends no answer, so the stall limit ends the fetch: 300
    // ms is told as 0.3 seconds. This shows that connectionWaiting() can be true, which gives the
    // false results above their meaning.
    brief.stallTimeoutMs = 300;
    const TempFolder folder;
    const Outcome outcome =
        fetch("HTTP://127.0.0.1:" + port + "/picture.png", folder.file("picture"), brief);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, "the server sent nothing for 0.3 seconds");
    EXPECT_TRUE(listening.connectionWaiting());
}

// A server's certificate is checked: one no authority vouches for, and one that an authority the
// client trusts made for another name, end the fetch before any request and leave no file. The
// same server with a certificate trusted for its address gives the picture.
TEST(PictureDownloadTest, UntrustedCertificatesAreRefused) {
    const TempFolder certificates;
    const test::TestCertificate forThisServer =
        test::makeTestCertificate(certificates, "loopback", "IP:127.0.0.1,DNS:localhost");
    const test::TestCertificate forAnother =
        test::makeTestCertificate(certificates, "elsewhere", "DNS:elsewhere.example");
    const std::string picture = noiseBytes(4096);
    // In the second case the certificate serves as its own authority, so the chain is accepted and
    // only the name can cause the refusal.
    const struct {
        const char* name;
        const test::TestCertificate& certificate;
        QString trusted; // the client's extra authority
        bool fetched;
    } cases[] = {
        {"self-signed, trusted by no one", forThisServer, {}, false},
        {"trusted, for another name", forAnother, forAnother.certificate, false},
        {"trusted, for this address", forThisServer, forThisServer.certificate, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const test::SecureServer server(c.certificate, picture, "image/png");
        const TempFolder folder;
        DownloadLimits limits;
        limits.caFile = c.trusted;
        const Outcome outcome =
            fetch(QStringLiteral("https://127.0.0.1:%1/picture.png").arg(server.port()),
                  folder.file("picture"), limits);
        if (c.fetched) {
            ASSERT_TRUE(outcome.result) << outcome.error.value_or("cancelled");
            EXPECT_EQ(outcome.result->bytes, static_cast<qint64>(picture.size()));
            EXPECT_EQ(server.requests(), 1);
            continue;
        }
        ASSERT_TRUE(outcome.error) << (outcome.cancelled ? "cancelled" : "fetched");
        EXPECT_EQ(*outcome.error, "the server's certificate is not trusted");
        EXPECT_EQ(server.requests(), 0) << "the request went out before the check";
        EXPECT_TRUE(folder.entries().isEmpty()) << folder.entries().join(", ").toStdString();
    }
}

} // namespace
} // namespace plexmont
