#pragma once

#include "loopbackserver.h"
#include "testpaths.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <string>
#include <thread>

namespace plexmont::test {

// A self-signed certificate and its key made with openssl for this run, in folder, for the
// subject's alternative names given ("IP:127.0.0.1,DNS:localhost"). Being self-signed, it is
// its own authority: a client trusts it only when given it as one.
struct TestCertificate {
    QString certificate;
    QString key;
};

inline TestCertificate makeTestCertificate(const TempFolder& folder, const QString& name,
                                           const QString& alternativeNames) {
    TestCertificate made{folder.file(name + ".pem"), folder.file(name + ".key")};
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                   "/CN=" + name, "-addext", "subjectAltName=" + alternativeNames, "-keyout",
                   made.key, "-out", made.certificate});
    EXPECT_TRUE(openssl.waitForFinished(60000)) << "openssl did not finish";
    EXPECT_EQ(openssl.exitCode(), 0) << openssl.readAll().toStdString();
    return made;
}

// An HTTPS server on loopback with the given certificate that answers every GET and POST with
// body, and counts the requests that got through the handshake.
class SecureServer {
public:
    SecureServer(const TestCertificate& certificate, std::string body, std::string contentType)
        : server_(QFile::encodeName(certificate.certificate).constData(),
                  QFile::encodeName(certificate.key).constData()),
          body_(std::move(body)), contentType_(std::move(contentType)) {
        EXPECT_TRUE(server_.is_valid()) << "the certificate was not taken";
        const auto answer = [this](const httplib::Request&, httplib::Response& response) {
            ++requests_;
            response.set_content(body_, contentType_);
        };
        server_.Get(".*", answer);
        server_.Post(".*", answer);
        port_ = listenOnLoopback(server_, thread_);
    }
    ~SecureServer() {
        server_.stop();
        thread_.join();
    }
    SecureServer(const SecureServer&) = delete;
    SecureServer& operator=(const SecureServer&) = delete;

    int port() const { return port_; }
    int requests() const { return requests_.load(); }

private:
    httplib::SSLServer server_;
    std::string body_;
    std::string contentType_;
    std::atomic<int> requests_ = 0;
    std::thread thread_;
    int port_ = 0;
};

} // namespace plexmont::test
