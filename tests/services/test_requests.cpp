// Requests to the maker's web service, against real HTTP and HTTPS servers on the loopback
// interface with a certificate made for this run.
#include "loopbacksocket.h"
#include "services/check/answer.h"
#include "services/check/identification.h"
#include "services/check/postrequest.h"
#include "testpaths.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <string>
#include <sys/utsname.h>
#include <thread>
#include <vector>

namespace plexmont {
namespace {

using test::LoopbackSocket;
using test::TempFolder;

// One POST as it came in. The body stays undecoded, so tests can check the encoding itself.
struct Received {
    std::string path;
    std::string body;
    httplib::Headers headers;
};

// One httplib server on 127.0.0.1 that answers every POST with a set reply and records what it
// received. Stops and joins its thread when destroyed.
class RecordingServer {
public:
    // Taking the base class lets the same recorder run over plain HTTP and over TLS. The pattern
    // ".*" matches every path, so the tests choose paths freely.
    explicit RecordingServer(std::unique_ptr<httplib::Server> server) : server_(std::move(server)) {
        server_->Post(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // Handlers run on httplib's threads while the test thread changes the reply or reads
            // the records, so both sides take this lock.
            std::lock_guard lock(mutex_);
            // The request is recorded before the response is sent, so a client that has its answer
            // can rely on finding the record in received().
            received_.push_back({request.path, request.body, request.headers});
            response.status = status_;
            response.set_content(echo_ ? request.body : body_, contentType_.c_str());
        });
        // Binding happens here and not on the server's thread, so the port is known as soon as the
        // constructor returns. A failed bind gives a negative number.
        port_ = server_->bind_to_any_port("127.0.0.1");
        EXPECT_GT(port_, 0);
        // The socket listens from here on; requests queue until the loop picks them up.
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    ~RecordingServer() {
        // The stop must come first, because the thread stays in its listen loop until then and
        // join() would not return.
        server_->stop();
        thread_.join();
    }
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    int port() const { return port_; }
    // Holds for all later requests until the next call. The three values change under one lock, so
    // a handler never sends a new status with an old body. Echo mode, once on, still takes
    // precedence over the body.
    void reply(int status, std::string body, std::string contentType = "text/plain") {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        contentType_ = std::move(contentType);
    }
    // Makes the server return each request's raw body in place of the set one. Status and content
    // type still apply, and nothing turns it off again.
    void echo() {
        std::lock_guard lock(mutex_);
        echo_ = true;
    }
    // Returns a copy, so the caller can walk through it without the lock while further requests
    // come in.
    std::vector<Received> received() const {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    int status_ = 200;
    std::string body_ = "OK";
    std::string contentType_ = "text/plain";
    bool echo_ = false;
    std::vector<Received> received_;
};

// The certificate is made once for the whole suite, and each test starts its own servers with it.
// The helpers that read from the folder work only between SetUpTestSuite and TearDownTestSuite.
class RequestsTest : public ::testing::Test {
protected:
    // A self-signed certificate for 127.0.0.1 made for this run; the client trusts it through
    // caFile only.
    static void SetUpTestSuite() {
        folder = new TempFolder();
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                       "/CN=localhost", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                       "-keyout", folder->file("key.pem"), "-out", folder->file("cert.pem")});
        // False covers a program that could not be started as well as one still running after 60
        // seconds. The exit code means something only after this has passed.
        ASSERT_TRUE(openssl.waitForFinished(60000)) << "openssl did not finish";
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete folder;
        folder = nullptr;
    }

    static QString caFile() { return folder->file("cert.pem"); }
    static std::unique_ptr<RecordingServer> plainServer() {
        return std::make_unique<RecordingServer>(std::make_unique<httplib::Server>());
    }
    static std::unique_ptr<RecordingServer> secureServer() {
        // Both byte arrays are kept in locals because the server's constructor receives bare
        // pointers into them.
        const QByteArray cert = QFile::encodeName(folder->file("cert.pem"));
        const QByteArray key = QFile::encodeName(folder->file("key.pem"));
        auto server = std::make_unique<httplib::SSLServer>(cert.constData(), key.constData());
        // An unreadable certificate or key shows up here, before a test could mistake it for a
        // failed request.
        EXPECT_TRUE(server->is_valid());
        return std::make_unique<RecordingServer>(std::move(server));
    }
    // sendVendorRequest() is given only a host and a path, so the test ports reach it through
    // these options. Calls to postRequest() pass 0 for both because their address already contains
    // the port.
    static RequestOptions options(int securePort, int plainPort, int timeoutMs = 5000) {
        RequestOptions result;
        result.timeoutMs = timeoutMs;
        result.caFile = caFile();
        result.securePort = securePort;
        result.plainPort = plainPort;
        return result;
    }
    static QString secureAddress(const RecordingServer& server, const char* path = "php/x.php") {
        return QStringLiteral("https://127.0.0.1:%1/%2").arg(server.port()).arg(path);
    }
    static QString plainAddress(const RecordingServer& server, const char* path = "php/x.php") {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(server.port()).arg(path);
    }

private:
    // Held by pointer so that the folder is created in SetUpTestSuite and not during static
    // initialization.
    static inline TempFolder* folder = nullptr;
};

const FieldList CheckFields = {"cmd=check", "appname=TARNWICK - Plexmont", "version=2.1"};

TEST_F(RequestsTest, SecureRefusedUsesPlainAnswerAndKeepsSecureError) {
    const LoopbackSocket refused(false);
    const auto plain = plainServer();
    plain->reply(200, "<version>2.2</version>\r\n");

    const VendorAnswer answer = sendVendorRequest("127.0.0.1", "php/check2.php", CheckFields,
                                                  options(refused.port(), plain->port()));

    EXPECT_EQ(answer.text, "<version>2.2</version>\r\n");
    // The secure failure is still reported although the plain attempt succeeded, so a caller can
    // tell that the answer came the second way.
    EXPECT_FALSE(answer.secureError.isEmpty());
    EXPECT_TRUE(answer.plainError.isEmpty()) << answer.plainError.toStdString();
    ASSERT_EQ(plain->received().size(), 1u);
    EXPECT_EQ(plain->received()[0].path, "/php/check2.php");
}

TEST_F(RequestsTest, SecureErrorPageIsTheAnswerWithoutPlainAttempt) {
    const auto secure = secureServer();
    const auto plain = plainServer();
    // The plain server keeps its default reply "OK", so a wrong second attempt would show in the
    // text as well as in its records.
    secure->reply(500, "ERROR\nthe database is down");

    const VendorAnswer answer = sendVendorRequest("127.0.0.1", "php/check2.php", CheckFields,
                                                  options(secure->port(), plain->port()));

    EXPECT_EQ(answer.text, "ERROR\nthe database is down");
    EXPECT_TRUE(answer.secureError.isEmpty()) << answer.secureError.toStdString();
    EXPECT_TRUE(answer.plainError.isEmpty());
    EXPECT_EQ(secure->received().size(), 1u);
    EXPECT_TRUE(plain->received().empty());
}

TEST_F(RequestsTest, UntrustedCertificateFailsTheSecureAttempt) {
    const auto secure = secureServer();
    const auto plain = plainServer();
    plain->reply(200, "plain");
    RequestOptions untrusting = options(secure->port(), plain->port());
    untrusting.caFile.clear(); // the default trust store does not know the run's certificate

    const VendorAnswer answer =
        sendVendorRequest("127.0.0.1", "php/x.php", CheckFields, untrusting);

    EXPECT_EQ(answer.text, "plain");
    EXPECT_FALSE(answer.secureError.isEmpty());
    // The handshake fails before any HTTP is sent, so none of the fields reach the server.
    EXPECT_TRUE(secure->received().empty());
    EXPECT_EQ(plain->received().size(), 1u);
}

TEST_F(RequestsTest, ServerThatNeverAnswersEndsBothAttemptsWithErrors) {
    const LoopbackSocket stalling(true);

    // Both attempts go to the same silent socket with a limit of 300 ms each. The secure one gets
    // no reply to its handshake and the plain one none to its request, so each must leave its own
    // error.
    const VendorAnswer answer = sendVendorRequest("127.0.0.1", "php/check2.php", CheckFields,
                                                  options(stalling.port(), stalling.port(), 300));

    EXPECT_TRUE(answer.text.isEmpty());
    EXPECT_FALSE(answer.secureError.isEmpty());
    EXPECT_FALSE(answer.plainError.isEmpty());
}

TEST_F(RequestsTest, PlainErrorStatusRaisesWhileSecureReturnsTheBody) {
    const auto secure = secureServer();
    const auto plain = plainServer();
    // The same status and body go through both schemes. Over http they must end in an exception,
    // over https the body must come back as the answer.
    for (const int status : {404, 500, 503}) {
        SCOPED_TRACE(status);
        plain->reply(status, "error page");
        secure->reply(status, "error page");
        EXPECT_THROW(postRequest(plainAddress(*plain), CheckFields, options(0, 0)), RequestError);
        EXPECT_EQ(postRequest(secureAddress(*secure), CheckFields, options(0, 0)), "error page");
    }
}

TEST_F(RequestsTest, FieldsArriveIntactInOrderWithTheRightHeaders) {
    // Only the first equals sign of a line separates name from value. The values contain the
    // characters that form encoding itself uses, a line break, letters outside ASCII and, for
    // "local=", nothing at all.
    const FieldList fields = {
        "cmd=feedback",
        "appname=TARNWICK - Plexmont",
        "feedback=a=b&c=d e+f 100% \"fine\"\r\nnext line",
        "email=jörg.müller@example.org",
        "os=Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit Edition)",
        "local=",
        "note=日本語 ünïcödé",
    };
    const auto secure = secureServer();
    const auto plain = plainServer();
    postRequest(secureAddress(*secure), fields, options(0, 0));
    postRequest(plainAddress(*plain), fields, options(0, 0));

    for (const auto* server : {secure.get(), plain.get()}) {
        const bool isSecure = server == secure.get();
        SCOPED_TRACE(isSecure ? "secure" : "plain");
        const std::vector<Received> received = server->received();
        ASSERT_EQ(received.size(), 1u);
        const Received& request = received[0];

        // The raw body, pair by pair, decodes back to the lines in their order.
        FieldList decoded;
        // An ampersand left unencoded in a value would split it into an extra pair and break the
        // comparison below.
        for (const QByteArray& pair : QByteArray::fromStdString(request.body).split('&')) {
            // The separator must be found after at least one character of name, and it must be the
            // only one. For "local=" it is at 5, which leaves an empty value.
            const qsizetype eq = pair.indexOf('=');
            ASSERT_GT(eq, 0) << pair.toStdString();
            ASSERT_EQ(pair.indexOf('=', eq + 1), -1)
                << "an unencoded '=' in " << pair.toStdString();
            // fromPercentEncoding() leaves a plus sign alone, so a space sent as "+" would come
            // back wrong. "d e+f" has to travel as "d%20e%2Bf" to pass.
            decoded << QUrl::fromPercentEncoding(pair.left(eq)) + QLatin1Char('=') +
                           QUrl::fromPercentEncoding(pair.mid(eq + 1));
        }
        EXPECT_EQ(decoded, fields);

        // The placeholder keeps a header that is absent apart from one that is present but empty.
        auto header = [&](const char* name) {
            const auto found = request.headers.find(name);
            return found == request.headers.end() ? std::string("(none)") : found->second;
        };
        EXPECT_EQ(header("Content-Type"), "application/x-www-form-urlencoded");
        EXPECT_EQ(header("Connection"), isSecure ? "close" : "(none)");
        EXPECT_EQ(request.headers.count("Expect"), 0u);
        EXPECT_EQ(request.headers.count("Cookie"), 0u);
        EXPECT_EQ(request.headers.count("Authorization"), 0u);
    }
}

TEST_F(RequestsTest, CapitalSchemeTakesTheSecurePath) {
    const auto secure = secureServer();
    secure->reply(200, "secure");
    const QString address = QStringLiteral("HTTPS://127.0.0.1:%1/php/x.php").arg(secure->port());

    EXPECT_EQ(postRequest(address, CheckFields, options(0, 0)), "secure");
    ASSERT_EQ(secure->received().size(), 1u);
    // Plain requests carry no Connection header, as the test of the fields shows, so its presence
    // here proves that the capital scheme was treated as https.
    EXPECT_EQ(secure->received()[0].headers.count("Connection"), 1u);
}

TEST_F(RequestsTest, ReplyIsDecodedByItsDeclaredCharset) {
    struct Case {
        const char* contentType;
        // A std::string, because the UTF-16 case contains zero bytes. Its explicit length of 6
        // covers E9 00, 74 00 and E9 00, where a C string would end after the first byte.
        std::string body;
        QString expected;
    };
    const QString ete = QString::fromUtf8("été");
    // All six bodies spell the same word. Without a charset, or with an unknown one, the bytes are
    // read as UTF-8. The name is accepted in either case, with or without quotes, and without a
    // space after the semicolon.
    const std::vector<Case> cases = {
        {"text/plain", "\xC3\xA9t\xC3\xA9", ete},
        {"text/plain; charset=UTF-8", "\xC3\xA9t\xC3\xA9", ete},
        {"text/plain; charset=\"utf-8\"", "\xC3\xA9t\xC3\xA9", ete},
        {"text/html;Charset=ISO-8859-1", "\xE9t\xE9", ete},
        {"text/plain; charset=UTF-16LE", std::string("\xE9\0t\0\xE9\0", 6), ete},
        {"text/plain; charset=x-no-such-set", "\xC3\xA9t\xC3\xA9", ete},
    };
    const auto secure = secureServer();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contentType);
        secure->reply(200, c.body, c.contentType);
        EXPECT_EQ(postRequest(secureAddress(*secure), CheckFields, options(0, 0)), c.expected);
    }
}

TEST_F(RequestsTest, OversizedReplyRaises) {
    const auto secure = secureServer();
    // These 5242880 bytes must raise an error, not come back cut short.
    secure->reply(200, std::string(5 * 1024 * 1024, 'a'));
    EXPECT_THROW(postRequest(secureAddress(*secure), CheckFields, options(0, 0)), RequestError);
}

TEST_F(RequestsTest, ConcurrentRequestsFromSeveralThreadsKeepTheirOwnAnswers) {
    const auto secure = secureServer();
    const auto plain = plainServer();
    secure->echo();
    plain->echo();
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    // Four threads send five requests each. Even values of i go to the secure server and odd ones
    // to the plain one, which makes 12 and 8, the 20 counted at the end.
    for (int t = 0; t < 4; ++t) {
        // The thread number is captured by value because the loop changes it while earlier threads
        // are still running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // Each pair of numbers occurs once, so the echoed body shows whose answer came
                // back: thread 2 in round 3 must read "cmd=check&n=2-3".
                const FieldList fields = {"cmd=check", QStringLiteral("n=%1-%2").arg(t).arg(i)};
                const QString expected = QStringLiteral("cmd=check&n=%1-%2").arg(t).arg(i);
                const QString address =
                    (i % 2 == 0) ? secureAddress(*secure) : plainAddress(*plain);
                // An exception that left the thread's function would end the whole test program,
                // so a failed request is counted as a mismatch instead.
                try {
                    if (postRequest(address, fields, options(0, 0)) != expected) {
                        ++mismatches;
                    }
                } catch (const RequestError&) {
                    ++mismatches;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(secure->received().size() + plain->received().size(), 20u);
}

TEST(AnswerTest, TagValueAndLineSplitting) {
    struct TagCase {
        QString line;
        QString tag;
        QString expected;
    };
    // The tag asked for may be in any case, but the line must hold it in lower case. The element
    // has to fill the line exactly, so a space before or after it gives nothing. The content is
    // returned untrimmed and may contain angle brackets. A missing element and an empty one both
    // give an empty string.
    const std::vector<TagCase> tags = {
        {"<version>2.2</version>", "version", "2.2"},
        {"<version>2.2</version>", "Version", "2.2"},
        {"<VERSION>2.2</VERSION>", "version", ""},
        {" <version>2.2</version>", "version", ""},
        {"<version>2.2</version> ", "version", ""},
        {"<version>2.2", "version", ""},
        {"<version></version>", "version", ""},
        {"<version>2.2</version>", "", ""},
        {"", "version", ""},
        {"<url>http://a.example/?x=<1></url>", "url", "http://a.example/?x=<1>"},
        {"<important> </important>", "important", " "},
    };
    for (const TagCase& c : tags) {
        SCOPED_TRACE(c.line.toStdString() + " / " + c.tag.toStdString());
        EXPECT_EQ(tagValue(c.line, c.tag), c.expected);
    }

    struct LinesCase {
        QString body;
        QStringList expected;
    };
    // "\n", "\r\n" and a lone "\r" each end a line, and a final break adds no empty line after it.
    // In "a\r\rb\n\r" the breaks close "a", an empty line, "b" and, because "\n\r" counts as two
    // breaks, another empty line. A lone break gives one empty line, while an empty body gives
    // none.
    const std::vector<LinesCase> bodies = {
        {"a\nb\r\nc\r", {"a", "b", "c"}},
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"a\n\nb", {"a", "", "b"}},
        {"a\r\rb\n\r", {"a", "", "b", ""}},
        {"\n", {""}},
    };
    for (const LinesCase& c : bodies) {
        // The breaks are written out so that the trace stays on one line. replace() changes the
        // string in place, hence the copy.
        SCOPED_TRACE(QString(c.body).replace('\r', "\\r").replace('\n', "\\n").toStdString());
        EXPECT_EQ(answerLines(c.body), c.expected);
    }
}

TEST(IdentificationTest, MachineGuidIsDerivedNotTheRawMachineId) {
    QFile machineIdFile(QStringLiteral("/etc/machine-id"));
    // A file that is missing or unreadable counts as an empty id. Trimming removes the newline at
    // its end, which would otherwise spoil the length check.
    const QByteArray raw =
        machineIdFile.open(QIODevice::ReadOnly) ? machineIdFile.readAll().trimmed() : QByteArray();
    const QString guid = getMachineGuid();
    // Without an id of 32 characters there is nothing to derive from, and the result must then be
    // empty.
    if (raw.size() != 32) {
        EXPECT_TRUE(guid.isEmpty()) << guid.toStdString();
        return;
    }
    static const QRegularExpression Format(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    EXPECT_TRUE(Format.match(guid).hasMatch()) << guid.toStdString();
    // Without its dashes the GUID has 32 hex digits, just like the raw id, so the two can be
    // compared directly.
    EXPECT_NE(QString(guid).remove(QLatin1Char('-')), QString::fromLatin1(raw.toLower()));
    // A second call must give the same value, so nothing random may go into it.
    EXPECT_EQ(getMachineGuid(), guid);
}

TEST(IdentificationTest, LocaleNameIsALanguageTagWithRegion) {
    // Accepts forms such as "en-US" or the bare "xx". A language without a region does not pass.
    static const QRegularExpression Format(QStringLiteral("^([a-z]{2,3}-[A-Z]{2}|xx)$"));
    const QString name = userLocaleName();
    EXPECT_TRUE(Format.match(name).hasMatch()) << name.toStdString();
}

TEST(IdentificationTest, OperatingSystemDescriptionNamesKernelFigures) {
    utsname system{};
    ASSERT_EQ(uname(&system), 0);
    const QString description = operatingSystemDescription();
    // The first group is greedy and the pattern is anchored at the end, so a system name may have
    // parentheses of its own. In "Debian GNU/Linux 12 (bookworm) (Version 6.1, Build 0, 64-bit
    // Edition)" it takes everything up to "(bookworm)", and the other groups take 6, 1, 0 and 64.
    static const QRegularExpression Format(
        QStringLiteral("^(.+) \\(Version (\\d+)\\.(\\d+), Build (\\d+), (64|32)-bit Edition\\)$"));
    const QRegularExpressionMatch match = Format.match(description);
    ASSERT_TRUE(match.hasMatch()) << description.toStdString();
    const QString release = QString::fromUtf8(system.release);
    // A kernel release such as "6.1.0-13-amd64" begins with all three figures. The second form
    // allows for a release that has only two before its suffix.
    EXPECT_TRUE(
        release.startsWith(match.captured(2) + '.' + match.captured(3) + '.' + match.captured(4)) ||
        release.startsWith(match.captured(2) + '.' + match.captured(3)))
        << release.toStdString() << " vs " << description.toStdString();
    // The first group would also match blanks alone, so the name is checked again after trimming.
    EXPECT_FALSE(match.captured(1).trimmed().isEmpty());
}

} // namespace
} // namespace plexmont
