#pragma once

#include "loopbackserver.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <httplib.h>
#include <string>
#include <thread>

namespace plexmont::test {

// A web server on loopback with the answers a browser's drop can lead to:
//   /green.png  the picture given, as image/png
//   /huge.png   a picture that declares a gigabyte, of which it sends zeros
//   /slow.png   headers of a picture, then nothing until the server ends
//   /page.html  a web page, not a picture
//   /cut.png    the first half of the picture, declared as all there is
//   /giant-header.png  the picture after a header line of 10 MB
//   anything else: 404
// It is a proxy as well: asked for "http://any.host/green.png", it gives the same answer.
class PictureServer {
public:
    explicit PictureServer(const QByteArray& picture) : picture_(picture.toStdString()) {
        server_.Get(R"(.*/green\.png)",
                    [this](const httplib::Request&, httplib::Response& response) {
                        response.set_content(picture_, "image/png");
                    });
        server_.Get(R"(.*/huge\.png)",
                    [this](const httplib::Request&, httplib::Response& response) {
                        response.set_content_provider(
                            std::size_t(1) << 30, "image/png",
                            [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                                const std::string zeros(std::min<std::size_t>(length, 65536), '\0');
                                return !ending_ && sink.write(zeros.data(), zeros.size());
                            });
                    });
        server_.Get(
            R"(.*/slow\.png)", [this](const httplib::Request&, httplib::Response& response) {
                response.set_content_provider(
                    1000, "image/png", [this](std::size_t, std::size_t, httplib::DataSink&) {
                        while (!ending_) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        }
                        return false;
                    });
            });
        server_.Get(R"(.*/cut\.png)", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(picture_.substr(0, picture_.size() / 2), "image/png");
        });
        server_.Get(R"(.*/giant-header\.png)",
                    [this](const httplib::Request&, httplib::Response& response) {
                        response.set_header("X-Padding", std::string(10 * 1024 * 1024, 'a'));
                        response.set_content(picture_, "image/png");
                    });
        server_.Get(R"(.*/page\.html)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("<html><body>No picture here.</body></html>", "text/html");
        });
        port_ = listenOnLoopback(server_, thread_);
    }
    ~PictureServer() {
        ending_ = true;
        server_.stop();
        thread_.join();
    }
    PictureServer(const PictureServer&) = delete;
    PictureServer& operator=(const PictureServer&) = delete;

    QString address(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    // For the proxy variables.
    QString proxyAddress() const { return address(""); }

private:
    std::string picture_;
    std::atomic<bool> ending_ = false;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

} // namespace plexmont::test
