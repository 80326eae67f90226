// The built program as a user starts it: its command line, and its update check against the
// maker's service played by a loopback server, with the window shown on an Xvfb display and a
// session bus of the test's own.
#include "builtinsettings.h"
#include "craftedheif.h"
#include "craftedjxl.h"
#include "hostilepictures.h"
#include "loopbackserver.h"
#include "measuredrun.h"
#include "pictureserver.h"
#include "polling.h"
#include "programcopy.h"
#include "sessionbus.h"
#include "testpaths.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QSettings>
#include <QSize>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <optional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plexmont {
namespace {

using test::TempFolder;

// The program's windows are looked for with xdotool and screenshots: not too often.
constexpr std::chrono::milliseconds LookEvery(50);

struct Ending {
    int status = -1;
    bool crashed = true;
    QString output;
};

Ending runToEnd(QProcess& process, int milliseconds) {
    Ending run;
    if (!process.waitForFinished(milliseconds)) {
        process.kill();
        process.waitForFinished(5000);
        run.output = QString::fromLocal8Bit(process.readAll()) + "\n(still running: killed)";
        return run;
    }
    run.status = process.exitCode();
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.output = QString::fromLocal8Bit(process.readAll());
    return run;
}

// ---------------------------------------------------------------------------------------------
// The command line

TEST(ProgramCommandLine, HelpAndVersionAnswerWithoutADisplay) {
    TempFolder temp;
    TempFolder programFolder;
    const test::ProgramCopy programs(programFolder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    environment.remove("QT_QPA_PLATFORM");
    environment.insert("HOME", temp.path());
    environment.insert("XDG_CONFIG_HOME", temp.file("config"));
    environment.insert("XDG_CACHE_HOME", temp.file("cache"));
    environment.insert("XDG_RUNTIME_DIR", temp.path());
    const struct {
        QStringList arguments;
        QString expected;
        int status = 0;
    } cases[] = {
        {{"--help"}, "Usage: plexmont [FILE or FOLDER]...\n"},
        {{"picture.png", "--help"}, "Usage: plexmont [FILE or FOLDER]...\n"},
        {{"--version"}, "plexmont 2.1.0.0\nTARNWICK Plexmont, "},
        // An option it does not know opens no window: the usage says what it takes.
        {{"picture.png", "--bogus"},
         "plexmont: Unknown option --bogus.\n\nUsage: plexmont [FILE or FOLDER]...\n",
         2},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(temp.path());
        process.start(programs.program(), c.arguments);
        ASSERT_TRUE(process.waitForStarted()) << process.errorString().toStdString();
        // Answers go to standard output, a refusal to standard error.
        process.setReadChannel(c.status == 0 ? QProcess::StandardOutput : QProcess::StandardError);
        const Ending run = runToEnd(process, 30000);
        const QString arguments = c.arguments.join(' ');
        EXPECT_FALSE(run.crashed) << arguments.toStdString() << run.output.toStdString();
        EXPECT_EQ(run.status, c.status) << arguments.toStdString() << run.output.toStdString();
        EXPECT_TRUE(run.output.startsWith(c.expected)) << run.output.toStdString();
        EXPECT_EQ(temp.entries(), QStringList()) << "nothing is written";
    }
}

// ---------------------------------------------------------------------------------------------
// The update check

// An X server of the test's own; Xvfb picks a free display number and tells it once it
// accepts clients. Without -noreset the server starts afresh whenever its last client leaves, and a
// client that connects meanwhile (the program, just after an xdotool) is refused.
class XServer {
public:
    XServer() {
        server_.setProgram("Xvfb");
        server_.setArguments(
            {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"});
        server_.setProcessChannelMode(QProcess::SeparateChannels);
        server_.start();
        if (!server_.waitForStarted(10000)) {
            throw std::runtime_error("Xvfb does not start: " + server_.errorString().toStdString());
        }
        QByteArray line;
        test::becomesTrue(
            [&] {
                server_.waitForReadyRead(100);
                line += server_.readAllStandardOutput();
                return line.contains('\n') || server_.state() != QProcess::Running;
            },
            std::chrono::milliseconds(30000), LookEvery);
        bool ok = false;
        const int number = line.trimmed().toInt(&ok);
        if (!ok) {
            throw std::runtime_error("Xvfb named no display: " +
                                     server_.readAllStandardError().toStdString());
        }
        display_ = QStringLiteral(":%1").arg(number);
        // The number comes once the server listens; a client is only sure of it once one got
        // an answer.
        if (!test::becomesTrue([&] { return xdotool({"getdisplaygeometry"}).has_value(); },
                               std::chrono::milliseconds(30000), LookEvery)) {
            throw std::runtime_error("Xvfb takes no clients: " + state().toStdString());
        }
    }
    ~XServer() {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }

    QString display() const { return display_; }

    // Whether the server still runs, for a failure's message.
    QString state() {
        if (server_.state() == QProcess::Running && !server_.waitForFinished(0)) {
            return QStringLiteral("Xvfb runs");
        }
        return QStringLiteral("Xvfb ended with %1: ").arg(server_.exitCode()) +
               QString::fromLocal8Bit(server_.readAllStandardError()).right(2000);
    }

    // xdotool on this display; its standard output, or nothing when it failed.
    std::optional<QString> xdotool(const QStringList& arguments) const {
        QProcess tool;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", display_);
        environment.remove("XAUTHORITY");
        tool.setProcessEnvironment(environment);
        tool.start("xdotool", arguments);
        if (!tool.waitForFinished(20000) || tool.exitStatus() != QProcess::NormalExit ||
            tool.exitCode() != 0) {
            tool.kill();
            tool.waitForFinished(5000);
            return std::nullopt;
        }
        return QString::fromLocal8Bit(tool.readAllStandardOutput()).trimmed();
    }

    // The id of a visible window whose title is exactly title.
    std::optional<QString> visibleWindow(const QString& title) const {
        const std::optional<QString> ids =
            xdotool({"search", "--onlyvisible", "--name", QStringLiteral("^%1$").arg(title)});
        if (!ids || ids->isEmpty()) {
            return std::nullopt;
        }
        return ids->split('\n').first();
    }

private:
    QProcess server_;
    QString display_;
};

// What a proxy saw of one request.
struct SeenRequest {
    std::string method;
    std::string target; // the absolute address, as a client asks a proxy
    std::string body;
};

// The maker's service behind the proxy that the standard proxy variables name: the program
// asks it for "www.tarnwick.example" as for any host. Tunnels for the secure attempt are refused,
// as a proxy does that allows no CONNECT, so the plain attempt follows.
class ProxyService {
public:
    explicit ProxyService(std::string answer) : answer_(std::move(answer)) {
        http_.Post(".*", [this](const httplib::Request&, httplib::Response& response) {
            response.set_content(answer_, "text/plain");
        });
        http_.set_logger([this](const httplib::Request& request, const httplib::Response&) {
            std::lock_guard lock(mutex_);
            seen_.push_back({request.method, request.target, request.body});
        });
        port_ = test::listenOnLoopback(http_, thread_);
    }
    ~ProxyService() {
        http_.stop();
        thread_.join();
    }

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

private:
    httplib::Server http_;
    std::thread thread_;
    int port_ = 0;
    const std::string answer_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
};

// A proxy that takes connections and never says a word: a request through it waits for the
// whole time-out.
class SilentProxy {
public:
    SilentProxy() : socket_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 8) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot listen on a loopback port");
        }
        port_ = ntohs(address.sin_port);
    }
    ~SilentProxy() {
        for (const int connection : connections_) {
            ::close(connection);
        }
        ::close(socket_);
    }
    SilentProxy(const SilentProxy&) = delete;
    SilentProxy& operator=(const SilentProxy&) = delete;

    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // Takes the connections that wait; says whether any came so far.
    bool connected() {
        for (int connection;
             (connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            connections_.push_back(connection);
        }
        return !connections_.empty();
    }

private:
    int socket_;
    int port_ = 0;
    std::vector<int> connections_;
};

class ShippedProgram : public testing::Test {
protected:
    // The program on the test's display and session bus, with its settings, data and lock in the
    // test's folder and every request going through the proxy.
    void start(const QString& proxy, const QStringList& arguments = {}) {
        ASSERT_NO_FATAL_FAILURE(launch(program_, proxy, arguments));
    }

    // Another run of the program, as start() makes it, beside program_ or after it.
    void launch(QProcess& program, const QString& proxy, const QStringList& arguments = {}) {
        ASSERT_TRUE(QDir().mkpath(home_.file("runtime")));
        ASSERT_TRUE(QFile::setPermissions(home_.file("runtime"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "XAUTHORITY", "WAYLAND_DISPLAY", "no_proxy",
                                 "NO_PROXY", "all_proxy", "ALL_PROXY", "LC_ALL", "LANGUAGE"}) {
            environment.remove(name);
        }
        // The desktop's opener, played by a script that notes what it was asked to open, unless
        // the test sets up a desktop for the real one.
        ASSERT_TRUE(QDir().mkpath(home_.file("bin")));
        if (!realOpener_) {
            QFile opener(home_.file("bin/xdg-open"));
            ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
            opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$HOME/opened\"\n");
            opener.close();
            ASSERT_TRUE(
                opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        environment.insert("PATH", home_.file("bin") + ":" + environment.value("PATH"));
        // The desktop's opener falls back to the mailcap files (run-mailcap); only the test's
        // own is read, which opens nothing.
        QFile mailcap(home_.file("mailcap"));
        ASSERT_TRUE(mailcap.open(QIODevice::Append));
        mailcap.close();
        environment.insert("MAILCAPS", home_.file("mailcap"));
        environment.insert("DISPLAY", x_.display());
        environment.insert("HOME", home_.path());
        environment.insert("XDG_CONFIG_HOME", home_.file("config"));
        environment.insert("XDG_CACHE_HOME", home_.file("cache"));
        environment.insert("XDG_DATA_HOME", home_.file("data"));
        environment.insert("XDG_RUNTIME_DIR", home_.file("runtime"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus_.address());
        environment.insert("LANG", "C.UTF-8");
        // A short date unlike the C locale's: the check stores today as the user writes it.
        environment.insert("LC_TIME", "de_DE.UTF-8");
        environment.insert("http_proxy", proxy);
        environment.insert("HTTPS_PROXY", proxy);
        environment.insert(desktop_);
        program.setProcessEnvironment(environment);
        program.setWorkingDirectory(home_.path());
        program.setProcessChannelMode(QProcess::MergedChannels);
        if (childSetUp_) {
            program.setChildProcessModifier(childSetUp_);
        }
        program.start(programs_.program(), arguments);
        ASSERT_TRUE(program.waitForStarted()) << program.errorString().toStdString();
        ASSERT_TRUE(test::becomesTrue([&] { return mainWindowOf(program).has_value(); },
                                      std::chrono::milliseconds(45000), LookEvery))
            << "no main window; " << situation().toStdString()
            << "; its threads: " << threads().toStdString();
        // The window is built once the program has its session bus; one of its own would have
        // been made by forking the threaded program.
        EXPECT_TRUE(bus_.connects(program.processId()))
            << "the program is not on the session's bus";
    }

    // The main window of one run, told from another's by its process.
    std::optional<QString> mainWindowOf(const QProcess& program) const {
        const std::optional<QString> ids =
            x_.xdotool({"search", "--all", "--onlyvisible", "--pid",
                        QString::number(program.processId()), "--name", "^" + MainTitle + "$"});
        if (!ids || ids->isEmpty()) {
            return std::nullopt;
        }
        return ids->split('\n').first();
    }

    // Puts a file's bytes on the display's clipboard as another program's copy of type; xclip
    // keeps the clipboard in the background until another program takes it.
    bool copyToClipboard(const QString& type, const QString& file) const {
        QProcess xclip;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x_.display());
        environment.remove("XAUTHORITY");
        xclip.setProcessEnvironment(environment);
        xclip.setStandardInputFile(file);
        xclip.start("xclip", {"-selection", "clipboard", "-t", type});
        return xclip.waitForFinished(30000) && xclip.exitCode() == 0;
    }

    // Ctrl+V in one run's main window.
    bool pasteInto(const QProcess& program) const {
        // A focus asked for while the window is busy may fail with an X error: asked again.
        std::optional<QString> main;
        if (!test::becomesTrue(
                [&] {
                    main = mainWindowOf(program);
                    return main && x_.xdotool({"windowfocus", "--sync", *main}).has_value();
                },
                std::chrono::milliseconds(20000), LookEvery)) {
            ADD_FAILURE() << (main ? "the main window cannot be focused"
                                   : "no main window of the process");
            return false;
        }
        return x_.xdotool({"key", "ctrl+v"}).has_value();
    }

    // The program's threads as gdb sees them, for a start that hangs.
    QString threads() {
        QProcess gdb;
        gdb.setProcessChannelMode(QProcess::MergedChannels);
        gdb.start("gdb", {"-batch", "-p", QString::number(program_.processId()), "-ex",
                          "thread apply all bt 12"});
        if (!gdb.waitForFinished(60000)) {
            gdb.kill();
            return QStringLiteral("(gdb did not finish)");
        }
        return QString::fromLocal8Bit(gdb.readAll()).right(6000);
    }

    // File > Exit, from the keyboard as a user would.
    void chooseExit() {
        const std::optional<QString> main = mainWindowOf(program_);
        ASSERT_TRUE(main);
        ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
        ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "alt+i", "e"}));
    }

    // The main window as the display shows it now; a null image when it cannot be taken.
    QImage windowShot() {
        const std::optional<QString> main = x_.visibleWindow(MainTitle);
        if (!main) {
            return {};
        }
        QProcess shot;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DISPLAY", x_.display());
        environment.remove("XAUTHORITY");
        shot.setProcessEnvironment(environment);
        shot.start("import", {"-window", *main, home_.file("shot.png")});
        if (!shot.waitForFinished(30000) || shot.exitCode() != 0) {
            return {};
        }
        return QImage(home_.file("shot.png"));
    }

    // What the program and the display show, for a failure's message.
    QString situation() {
        // QProcess learns of an ending and takes the last output only while it waits.
        if (program_.state() != QProcess::NotRunning) {
            program_.waitForFinished(500);
        }
        QString text =
            program_.state() == QProcess::NotRunning
                ? QStringLiteral("the program ended with %1 (%2)")
                      .arg(program_.exitCode())
                      .arg(program_.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                        : QStringLiteral("exited"))
                : QStringLiteral("the program runs");
        const std::optional<QString> windows =
            x_.xdotool({"search", "--onlyvisible", "--name", ".", "getwindowname", "%@"});
        text += QStringLiteral("; windows shown: ") +
                (windows ? QString(*windows).replace('\n', QStringLiteral(", "))
                         : QStringLiteral("(xdotool failed)"));
        return text + QStringLiteral("; ") + x_.state() + QStringLiteral("; the program says: ") +
               output();
    }

    QString output() {
        seenOutput_ += QString::fromLocal8Bit(program_.readAll());
        return seenOutput_;
    }

    // The Space box of the settings row, reached as a user does (the list keeps Tab for its
    // cells): a click on the first layout button, Merge Vertically, 45 pixels above the window's
    // bottom as in drive-installed-window.sh; Right to the layout wanted (1 side by side, 2 the
    // grid); Tab past Same size, and Pictures per row in a grid. The focus stays there.
    void focusSpaceBox(int rightPresses) {
        const std::optional<QString> main = x_.visibleWindow(MainTitle);
        ASSERT_TRUE(main);
        const std::optional<QString> shell = x_.xdotool({"getwindowgeometry", "--shell", *main});
        ASSERT_TRUE(shell);
        const int height = shell->section("HEIGHT=", 1, 1).section('\n', 0, 0).toInt();
        ASSERT_GT(height, 100);
        ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
        ASSERT_TRUE(x_.xdotool(
            {"mousemove", "--window", *main, "20", QString::number(height - 45), "click", "1"}));
        QStringList keys{"key", "--delay", "150"};
        for (int k = 0; k < rightPresses; ++k) {
            keys << "Right";
        }
        keys << "Tab"
             << "Tab";
        if (rightPresses == 2) {
            keys << "Tab";
        }
        ASSERT_TRUE(x_.xdotool(keys));
    }

    // Replaces the focused box's number, digit by digit as typed.
    void typeNumber(qint64 value) {
        QStringList keys{"key", "--delay", "100", "ctrl+a"};
        for (const QChar digit : QString::number(value)) {
            keys << QString(digit);
        }
        ASSERT_TRUE(x_.xdotool(keys));
    }

    std::unique_ptr<QSettings> settings() const {
        return std::make_unique<QSettings>(home_.file("config/TARNWICK/Plexmont.conf"),
                                           QSettings::IniFormat);
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    static inline const QString MainTitle = QStringLiteral("TARNWICK - Plexmont");
    XServer x_;
    TempFolder home_;
    // Started from the test's own copy, the program keeps its data (Pasted/) there.
    test::ProgramCopy programs_{home_.file("program/")};
    test::SessionBus bus_{home_.file("bus")};
    QProcess program_;
    QString seenOutput_;
    // The real xdg-open, in the desktop these variables describe.
    bool realOpener_ = false;
    QProcessEnvironment desktop_;
    // Run in the program's process before it starts (limits, signals).
    std::function<void()> childSetUp_;
};

// The first start of the day: the check asks the maker's service (the secure attempt cannot
// tunnel through the proxy, the plain one gets through) and stores the day, the count and the
// version; the service's important message comes first, and once it is closed the notification
// window opens. Update Notifications then writes its setting, and the program ends normally.
TEST_F(ShippedProgram, AsksTheServiceAndAnnouncesANewerVersion) {
    ProxyService proxy("<version>2.2</version>\r\n<url>http://dl.example/plexmont.tar</url>\r\n"
                       "<x></x>\r\n<result>1</result>\r\n<y></y>\r\n"
                       "<important>Please read this.</important>\r\n");
    const QDate day = QDate::currentDate();
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));

    std::optional<QString> important;
    ASSERT_TRUE(
        test::becomesTrue([&] { return (important = x_.visibleWindow("IMPORTANT")).has_value(); },
                          std::chrono::milliseconds(60000), LookEvery))
        << "no important message; " << situation().toStdString();
    const QString notification = QStringLiteral("Plexmont update available");
    EXPECT_FALSE(x_.visibleWindow(notification)) << "the check waits for the message to close";
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *important}));
    ASSERT_TRUE(x_.xdotool({"key", "Return"}));
    ASSERT_TRUE(test::becomesTrue([&] { return x_.visibleWindow(notification).has_value(); },
                                  std::chrono::milliseconds(60000), LookEvery))
        << "no notification window; " << situation().toStdString();

    const std::string checkAddress =
        std::string("http://") + builtin::ServiceHost + "/php/check2.php";
    std::vector<SeenRequest> posts;
    bool tunnelAsked = false;
    for (const SeenRequest& request : proxy.seen()) {
        tunnelAsked = tunnelAsked || request.method == "CONNECT";
        if (request.method == "POST") {
            posts.push_back(request);
        }
    }
    EXPECT_TRUE(tunnelAsked) << "the secure attempt comes first";
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].target, checkAddress);
    const QList<QPair<QString, QString>> fields =
        QUrlQuery(QString::fromStdString(posts[0].body)).queryItems(QUrl::FullyDecoded);
    QStringList names;
    for (const auto& field : fields) {
        names << field.first;
    }
    EXPECT_EQ(names, (QStringList{"cmd", "appname", "version", "os", "local", "guid"}));
    ASSERT_EQ(fields.size(), 6);
    EXPECT_EQ(fields[0].second, "check");
    EXPECT_EQ(fields[1].second, "TARNWICK - Plexmont");
    EXPECT_EQ(fields[2].second, "2.1");
    EXPECT_FALSE(fields[3].second.isEmpty());

    // The day as the user's locale writes it short; the run may have passed midnight.
    const QLocale german(QLocale::German, QLocale::Germany);
    const QStringList days = {german.toString(day, QLocale::ShortFormat),
                              german.toString(QDate::currentDate(), QLocale::ShortFormat)};
    const auto stored = settings();
    EXPECT_TRUE(days.contains(stored->value("Settings/LastUpdateCheck").toString()))
        << stored->value("Settings/LastUpdateCheck").toString().toStdString() << " is not "
        << days.join(" or ").toStdString();
    EXPECT_EQ(stored->value("Settings/LastUpdateCheckCount").toString(), "1");
    EXPECT_EQ(stored->value("Settings/CurrentVersion").toString(), "2.2");

    // Help > Update Notifications switches the check off for the next start.
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "alt+e", "u"}));
    EXPECT_TRUE(test::becomesTrue([&] { return settings()->value("Settings/ShowUpdate") == "0"; },
                                  std::chrono::milliseconds(20000), LookEvery));

    chooseExit();
    const Ending run = runToEnd(program_, 20000);
    EXPECT_FALSE(run.crashed) << output().toStdString() << run.output.toStdString();
    EXPECT_EQ(run.status, 0) << output().toStdString() << run.output.toStdString();
}

// Closing the program while the check still waits for the service ends it at once: nobody
// waits for the checker, and nothing it uses is freed under it.
TEST_F(ShippedProgram, EndsAtOnceWhileTheServiceDoesNotAnswer) {
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    ASSERT_TRUE(test::becomesTrue([&] { return proxy.connected(); },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "the check never came; the program says: " << output().toStdString();

    QElapsedTimer clock;
    clock.start();
    chooseExit();
    // Well below the check's 10-second time-out.
    const Ending run = runToEnd(program_, 5000);
    EXPECT_FALSE(run.crashed) << output().toStdString() << run.output.toStdString();
    EXPECT_EQ(run.status, 0) << output().toStdString() << run.output.toStdString();
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(settings()->value("Settings/LastUpdateCheckCount").toString(), "1");
}

// The shipped window reaches the desktop through its shell: F1 asks the desktop's opener for the
// help page.
TEST_F(ShippedProgram, OpensTheHelpPageThroughTheDesktop) {
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(x_.xdotool({"key", "F1"}));
    QFile opened(home_.file("opened"));
    ASSERT_TRUE(test::becomesTrue([&] { return opened.exists() && opened.size() > 0; },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "the desktop was asked to open nothing; the program says: " << output().toStdString();
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), "http://www.tarnwick.example/help/plexmont/\n");
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// The shipped window keeps its choices in the program's settings file: a grid of 3 from the last
// run is restored, so that choosing White from the Background menu writes it back beside the new
// background (a window that had not restored it would write its defaults).
TEST_F(ShippedProgram, RemembersItsChoicesInTheSettingsFile) {
    {
        const std::unique_ptr<QSettings> before = settings();
        before->setValue("Settings/Layout", "Grid");
        before->setValue("Settings/PicturesPerRow", "3");
    }
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "alt+b", "w"}));
    ASSERT_TRUE(test::becomesTrue(
        [&] { return settings()->value("Settings/Background").toString() == "White"; },
        std::chrono::milliseconds(30000), LookEvery))
        << "the background was not written; the program says: " << output().toStdString();
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
    const std::unique_ptr<QSettings> after = settings();
    EXPECT_EQ(after->value("Settings/Layout").toString(), "Grid");
    EXPECT_EQ(after->value("Settings/PicturesPerRow").toString(), "3");
}

// The most memory a running program has held so far, in KiB.
std::int64_t peakKiB(const QProcess& program) {
    QFile status(QStringLiteral("/proc/%1/status").arg(program.processId()));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return QString::fromLatin1(status.readAll())
        .section("VmHWM:", 1, 1)
        .section("kB", 0, 0)
        .trimmed()
        .toLongLong();
}

// The top edge of the first run of pixels of colour in the thumbnails' strip at the list's left,
// or -1 when there is none.
int thumbnailTop(const QImage& shot, QRgb color) {
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = 0; x < std::min(60, shot.width()); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
                return y;
            }
        }
    }
    return -1;
}

// Where the preview beside the list, right of its middle, first shows the colour; -1 for nowhere.
int previewTop(const QImage& shot, QRgb color) {
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = shot.width() * 3 / 5; x < shot.width(); ++x) {
            if ((shot.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) {
                return y;
            }
        }
    }
    return -1;
}

// Sharp-edged blocks, the quarters in two colours, stripes of the second in the first quarter and
// a ramp from red to yellow below. No colour here, nor a mix of two that meet, is near grey, so
// that the preview's picture stands out from the window around it.
QImage blockPicture(QSize size, QRgb first, QRgb second) {
    QImage picture(size, QImage::Format_RGB32);
    const int w = size.width();
    const int h = size.height();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const bool firstQuarter = (x < w / 2) == (y < h / 2);
            if (y >= h * 3 / 4) {
                row[x] = qRgb(255, 255 * x / w, 0);
            } else if (x < w / 2 && y < h / 2 && y >= h / 4) {
                row[x] = x / 6 % 2 == 0 ? second : first;
            } else {
                row[x] = firstQuarter ? first : second;
            }
        }
    }
    return picture;
}

struct BlockPicture {
    const char* name;
    QSize size;
    QRgb first;
    QRgb second;
};

// Writes the pictures into folder; their paths, or none when one cannot be written.
QStringList saveBlockPictures(const TempFolder& folder, const std::vector<BlockPicture>& pictures) {
    QStringList paths;
    for (const BlockPicture& picture : pictures) {
        paths << folder.file(picture.name);
        if (!blockPicture(picture.size, picture.first, picture.second).save(paths.last())) {
            return {};
        }
    }
    return paths;
}

bool colorful(QRgb pixel) {
    return std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
               std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) >
           48;
}

// The preview's picture in a screenshot: the box around the colourful pixels right of the list's
// middle, when they fill it (nothing else colourful is beside it); else a null image.
QImage previewPicture(const QImage& shot) {
    int left = shot.width();
    int right = -1;
    int top = shot.height();
    int bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = shot.width() * 3 / 5; x < shot.width(); ++x) {
            if (colorful(shot.pixel(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < left + 8 || bottom < top + 8) {
        return {};
    }
    const QImage picture = shot.copy(left, top, right - left + 1, bottom - top + 1)
                               .convertToFormat(QImage::Format_RGB32);
    qint64 filled = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            filled += colorful(picture.pixel(x, y));
        }
    }
    return filled * 10 >= qint64(picture.width()) * picture.height() * 9 ? picture : QImage();
}

// What plexmont-combine writes for pictures with options; a null image when it fails.
QImage joinedByCombine(const test::ProgramCopy& programs, const QStringList& options,
                       const QStringList& pictures, const QString& output) {
    QProcess combine;
    combine.setProcessChannelMode(QProcess::MergedChannels);
    combine.start(programs.combine(), options + QStringList{"--output", output} + pictures);
    if (!combine.waitForFinished(120000) || combine.exitStatus() != QProcess::NormalExit ||
        combine.exitCode() != 0) {
        ADD_FAILURE() << "plexmont-combine: " << combine.readAll().toStdString();
        return {};
    }
    return QImage(output);
}

// How far the preview's picture is from a join made small to its size: the share of pixels that
// differ by more than 64 levels in a channel. The preview draws each picture from its large
// thumbnail at a fraction of a pixel, so that an edge or a fine stripe may be a pixel off: under
// 2% of the picture. Drawn from the list's small thumbnails it would be blurred, some 10%; a
// space of 10 for 30, two pictures swapped, another background or a picture left out is 15% or
// more.
constexpr double PreviewTolerance = 0.04;
double differingShare(const QImage& preview, const QImage& join) {
    const QImage small =
        join.scaled(preview.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            .convertToFormat(QImage::Format_RGB32);
    qint64 differing = 0;
    for (int y = 0; y < preview.height(); ++y) {
        for (int x = 0; x < preview.width(); ++x) {
            const QRgb p = preview.pixel(x, y);
            const QRgb q = small.pixel(x, y);
            differing += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                   std::abs(qBlue(p) - qBlue(q))}) > 64;
        }
    }
    return double(differing) / (double(preview.width()) * preview.height());
}

// Whether the preview's picture is the join made small: drawn in its proportions (to the
// rounding of a pixel a side) and alike pixel by pixel.
bool looksLike(const QImage& preview, const QImage& join) {
    if (preview.isNull() || join.isNull()) {
        return false;
    }
    // Each side rounded to a whole pixel, and a pixel more where an edge is a faint mix.
    const double w = join.width();
    const double h = join.height();
    return std::abs(preview.width() * h - preview.height() * w) <= w + h &&
           differingShare(preview, join) < PreviewTolerance;
}

// Pictures named on the command line come in with thumbnails, and the preview shows them joined;
// Edit > Sort By > Name puts them in natural order and Ctrl+Z takes the sort back, all from the
// keyboard, and the preview follows.
TEST_F(ShippedProgram, ShowsThumbnailsSortsAndUndoesFromTheKeyboard) {
    const QRgb green = qRgb(0, 255, 0);
    const QRgb blue = qRgb(0, 0, 255);
    for (const auto& [name, color] : {std::pair{"b 10.png", green}, std::pair{"b 9.png", blue}}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(color);
        ASSERT_TRUE(picture.save(home_.file(name)));
    }
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(
        start(proxy.address(), {home_.file("b 10.png"), home_.file("b 9.png")}));
    // Green above blue, as they were named; each row's thumbnail is painted once it is made.
    const auto order = [&](QRgb upper, QRgb lower) {
        return test::becomesTrue(
            [&] {
                const QImage shot = windowShot();
                const int top = thumbnailTop(shot, upper);
                const int bottom = thumbnailTop(shot, lower);
                const int previewUpper = previewTop(shot, upper);
                const int previewLower = previewTop(shot, lower);
                return top >= 0 && bottom >= 0 && top < bottom && previewUpper >= 0 &&
                       previewLower >= 0 && previewUpper < previewLower;
            },
            std::chrono::milliseconds(30000), LookEvery);
    };
    ASSERT_TRUE(order(green, blue)) << situation().toStdString();

    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "alt+d", "o", "n"}));
    EXPECT_TRUE(order(blue, green))
        << "\"b 9\" comes before \"b 10\"; " << situation().toStdString();
    ASSERT_TRUE(x_.xdotool({"key", "ctrl+z"}));
    EXPECT_TRUE(order(green, blue)) << "the sort is taken back; " << situation().toStdString();
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// The real xdg-open in a desktop without a program for pictures: a double-click on a row hands it
// the file, and the window says in a box that nothing opens it. Once the desktop has a viewer for
// PNG pictures, the same double-click gives the viewer the exact path, and no box comes.
TEST_F(ShippedProgram, SaysSoWhenTheDesktopHasNoProgramForAPicture) {
    const QRgb green = qRgb(0, 255, 0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(green);
    const QString path = home_.file("holiday 100% \u00e9t\u00e9.png");
    ASSERT_TRUE(picture.save(path));
    ASSERT_TRUE(QDir().mkpath(home_.file("no programs")));
    // The database of file types, which tells the program's picture a PNG.
    ASSERT_TRUE(QFile::link("/usr/share/mime", home_.file("no programs/mime")));
    realOpener_ = true;
    desktop_.insert("XDG_CURRENT_DESKTOP", "X-Generic");
    desktop_.insert("XDG_DATA_DIRS", home_.file("no programs"));
    desktop_.insert("XDG_CONFIG_DIRS", home_.file("no programs"));
    desktop_.insert("BROWSER", "no-such-browser");
    // A mailcap that opens pictures where run-mailcap looks by default, as a machine's own
    // /etc/mailcap may: the test's environment names its own, so this one is never read.
    QFile mailcap(home_.file(".mailcap"));
    ASSERT_TRUE(mailcap.open(QIODevice::WriteOnly));
    mailcap.write("image/png; cat >\"$HOME/mailcap viewed\"\n");
    mailcap.close();
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), {path}));
    int top = -1;
    ASSERT_TRUE(test::becomesTrue([&] { return (top = thumbnailTop(windowShot(), green)) >= 0; },
                                  std::chrono::milliseconds(30000), LookEvery))
        << situation().toStdString();
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    const auto doubleClickTheRow = [&] {
        return x_
            .xdotool({"mousemove", "--window", *main, "20", QString::number(top + 10), "click",
                      "--repeat", "2", "--delay", "80", "1"})
            .has_value();
    };
    ASSERT_TRUE(doubleClickTheRow());
    std::optional<QString> box;
    ASSERT_TRUE(test::becomesTrue([&] { return (box = x_.visibleWindow("Plexmont")).has_value(); },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "no box; " << situation().toStdString();
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *box}));
    ASSERT_TRUE(x_.xdotool({"key", "Return"}));
    ASSERT_TRUE(test::becomesTrue([&] { return !x_.visibleWindow("Plexmont").has_value(); },
                                  std::chrono::milliseconds(10000), LookEvery));
    EXPECT_FALSE(QFileInfo::exists(home_.file("mailcap viewed")));

    // The desktop's defaults are read at each opening.
    ASSERT_TRUE(QDir().mkpath(home_.file("data/applications")));
    ASSERT_TRUE(QDir().mkpath(home_.file("config")));
    QFile viewer(home_.file("bin/viewer"));
    ASSERT_TRUE(viewer.open(QIODevice::WriteOnly));
    viewer.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$HOME/viewed\"\n");
    viewer.close();
    ASSERT_TRUE(viewer.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile entry(home_.file("data/applications/viewer.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=viewer %f\n");
    entry.close();
    QFile defaults(home_.file("config/mimeapps.list"));
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write("[Default Applications]\nimage/png=viewer.desktop\n");
    defaults.close();
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(doubleClickTheRow());
    QFile viewed(home_.file("viewed"));
    ASSERT_TRUE(test::becomesTrue([&] { return viewed.exists() && viewed.size() > 0; },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "the viewer was given nothing; " << situation().toStdString();
    ASSERT_TRUE(viewed.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(viewed.readAll()), path + "\n");
    EXPECT_FALSE(x_.visibleWindow("Plexmont").has_value());
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// The first start opens the window large enough for ten rows and long names; each later one
// where and as large as it was left, with the widths its columns were given.
TEST_F(ShippedProgram, ComesBackWhereItWasLeft) {
    const auto geometry = [&]() -> std::optional<QRect> {
        const std::optional<QString> main = x_.visibleWindow(MainTitle);
        const std::optional<QString> shell =
            main ? x_.xdotool({"getwindowgeometry", "--shell", *main}) : std::nullopt;
        if (!shell) {
            return std::nullopt;
        }
        const auto value = [&](const char* name) {
            return shell->section(QStringLiteral("%1=").arg(name), 1, 1)
                .section('\n', 0, 0)
                .toInt();
        };
        return QRect(value("X"), value("Y"), value("WIDTH"), value("HEIGHT"));
    };
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    const std::optional<QRect> first = geometry();
    ASSERT_TRUE(first);
    EXPECT_GT(first->width(), 649);
    EXPECT_GT(first->height(), 444);
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowsize", "--sync", *main, "900", "700"}));
    ASSERT_TRUE(x_.xdotool({"windowmove", "--sync", *main, "40", "50"}));
    ASSERT_TRUE(test::becomesTrue([&] { return geometry() == QRect(40, 50, 900, 700); },
                                  std::chrono::milliseconds(10000), LookEvery));
    chooseExit();
    ASSERT_EQ(runToEnd(program_, 30000).status, 0);
    EXPECT_EQ(settings()->value("Window/ColumnWidths").toString(), "100,100");
    // As if the user had dragged the columns wider.
    settings()->setValue("Window/ColumnWidths", "150,120");

    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    EXPECT_TRUE(test::becomesTrue([&] { return geometry() == QRect(40, 50, 900, 700); },
                                  std::chrono::milliseconds(10000), LookEvery))
        << "the window is at " << (geometry() ? geometry()->x() : -1) << ", "
        << (geometry() ? geometry()->y() : -1) << ", " << (geometry() ? geometry()->width() : -1)
        << " x " << (geometry() ? geometry()->height() : -1);
    chooseExit();
    ASSERT_EQ(runToEnd(program_, 30000).status, 0);
    EXPECT_EQ(settings()->value("Window/ColumnWidths").toString(), "150,120");
}

// Files made to cost memory, listed beside a good picture, and one of them left in the thumbnail
// cache as that picture's thumbnail: the window lists them all, shows the good picture's own
// thumbnail, and its memory stays bounded.
TEST_F(ShippedProgram, HostilePicturesCostTheWindowLittle) {
    const QRgb green = qRgb(0, 255, 0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(green);
    const QString good = home_.file("good.png");
    ASSERT_TRUE(picture.save(good));
    QStringList names;
    QByteArray textChunks;
    for (const test::HostilePicture& hostile : test::hostilePictures()) {
        QFile file(home_.file(hostile.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(hostile.bytes);
        names << home_.file(hostile.name);
        if (hostile.name == "text-chunks.png") {
            textChunks = hostile.bytes;
        }
    }
    ASSERT_FALSE(textChunks.isEmpty());
    const QByteArray uri = QUrl::fromLocalFile(good).toEncoded();
    const QString cached =
        QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) +
        ".png";
    for (const char* size : {"normal", "large"}) {
        const QString folder = home_.file(QStringLiteral("cache/thumbnails/") + size);
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + "/" + cached);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(textChunks);
    }

    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), names + QStringList{good}));
    // The list shows the first rows; the rest, the good picture last, come into view at its end.
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "ctrl+End"}));
    EXPECT_TRUE(test::becomesTrue([&] { return thumbnailTop(windowShot(), green) >= 0; },
                                  std::chrono::milliseconds(60000), LookEvery))
        << situation().toStdString();
    // Each of these files took the window gigabytes once; the sanitizers' own bookkeeping
    // would swamp the bound.
    if (!test::builtWithSanitizers()) {
        EXPECT_LT(peakKiB(program_), 400 * 1024) << "kB at most";
    }
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// HEIF and JPEG XL files whose boxes and headers lie, listed beside a good picture: the list and
// the preview ask for every picture's thumbnail, and the window refuses each lie as the join
// does, at little cost, instead of decoding the canvas or the size it claims.
TEST_F(ShippedProgram, CraftedPhonePicturesCostTheWindowLittle) {
    const QString folder = home_.file("crafted");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(test::writeCraftedHeifs(folder));
    ASSERT_TRUE(test::writeCraftedJxls(folder));
    // 48 KB of tiles that once decoded to 81 megapixels, over a gigabyte in the window.
    {
        QFile aliases(folder + "/alias-grid-9000.heic");
        ASSERT_TRUE(aliases.open(QIODevice::WriteOnly));
        aliases.write(test::aliasGridHeif(36, 36, 250, 9000, 9000));
    }
    // Those marked damaged are drawn with their warning mark, which the cache never keeps; every
    // other one leaves its thumbnail or its failure note there once it was tried.
    QStringList paths{folder + "/alias-grid-9000.heic"};
    QStringList noted = paths;
    for (const test::CraftedHeif& crafted : test::craftedHeifs()) {
        paths << folder + "/" + crafted.name;
        if (!crafted.name.startsWith("alpha-")) {
            noted << paths.last();
        }
    }
    for (const test::CraftedJxl& crafted : test::craftedJxls()) {
        paths << folder + "/" + crafted.name;
        if (!crafted.keptDamaged) {
            noted << paths.last();
        }
    }
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(qRgb(0, 255, 0));
    paths << home_.file("good.png");
    ASSERT_TRUE(picture.save(paths.last()));
    noted << paths.last();
    const auto tried = [&](const QString& path) {
        const QString name = QString::fromLatin1(
            QCryptographicHash::hash(QUrl::fromLocalFile(path).toEncoded(), QCryptographicHash::Md5)
                .toHex());
        return std::ranges::any_of(
            QStringList{"normal", "large", "fail/plexmont"}, [&](const QString& kind) {
                return QFile::exists(home_.file("cache/thumbnails/") + kind + "/" + name + ".png");
            });
    };

    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), paths));
    // Thumbnails are made for the rows on screen: the list is paged through, from the top again
    // at its end, until every file was tried.
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    QStringList untried;
    int looks = 0;
    EXPECT_TRUE(test::becomesTrue(
        [&] {
            untried.clear();
            std::ranges::copy_if(noted, std::back_inserter(untried),
                                 [&](const QString& path) { return !tried(path); });
            if (++looks % 10 == 0) {
                x_.xdotool({"key", looks % 60 == 0 ? "ctrl+Home" : "Next"});
            }
            return untried.isEmpty();
        },
        std::chrono::milliseconds(60000), LookEvery))
        << "never tried: " << untried.join(", ").toStdString() << "; " << situation().toStdString();
    ASSERT_EQ(program_.state(), QProcess::Running) << situation().toStdString();
    if (!test::builtWithSanitizers()) {
        EXPECT_LT(peakKiB(program_), 400 * 1024) << "kB at most";
    }
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// Ctrl+V in the running program takes what another program copied: picture data (a screenshot,
// a browser's "Copy Image") becomes a file among the pasted pictures, and the address of a picture
// is fetched through the proxy that the update check uses. Each is listed with its thumbnail; the
// pasted files go when the program ends.
TEST_F(ShippedProgram, PastesPictureDataAndFetchesPastedAddresses) {
    const QRgb red = qRgb(255, 0, 0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(red);
    ASSERT_TRUE(picture.save(home_.file("red.png")));
    QImage fetched(64, 48, QImage::Format_RGB32);
    fetched.fill(qRgb(0, 255, 0));
    QByteArray green;
    QBuffer buffer(&green);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(fetched.save(&buffer, "PNG"));
    test::PictureServer server(green);
    const QDir pastedFolder(programs_.dataFolder() + "Pasted");
    ASSERT_NO_FATAL_FAILURE(start(server.proxyAddress()));

    const auto copy = [&](const QString& type, const QString& file) {
        return copyToClipboard(type, file);
    };
    const auto pasteAndSee = [&](QRgb color) {
        return pasteInto(program_) &&
               test::becomesTrue([&] { return thumbnailTop(windowShot(), color) >= 0; },
                                 std::chrono::milliseconds(30000), LookEvery);
    };
    ASSERT_TRUE(copy("image/png", home_.file("red.png")));
    ASSERT_TRUE(pasteAndSee(red)) << "no red thumbnail; " << situation().toStdString();
    QFile list(home_.file("list.txt"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("http://pictures.example/photos/green.png\r\n");
    list.close();
    ASSERT_TRUE(copy("text/uri-list", home_.file("list.txt")));
    ASSERT_TRUE(pasteAndSee(qRgb(0, 255, 0)))
        << "no green thumbnail; " << situation().toStdString();

    // An address that leads nowhere is named in a message box, and the list stays as it was.
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write("http://pictures.example/photos/gone.png\r\n");
    list.close();
    ASSERT_TRUE(copy("text/uri-list", home_.file("list.txt")));
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main && x_.xdotool({"windowfocus", "--sync", *main}) &&
                x_.xdotool({"key", "ctrl+v"}));
    std::optional<QString> error;
    ASSERT_TRUE(test::becomesTrue([&] { return (error = x_.visibleWindow("Error")).has_value(); },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "no message for a 404; " << situation().toStdString();
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *error}));
    ASSERT_TRUE(x_.xdotool({"key", "Return"}));

    const QStringList made = pastedFolder.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(made.size(), 2) << made.join(", ").toStdString();
    EXPECT_TRUE(made[0].startsWith("Pasted 2")) << made[0].toStdString();
    EXPECT_EQ(made[1].toStdString(), "green.png");
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
    for (const QString& name : made) {
        EXPECT_FALSE(pastedFolder.exists(name)) << name.toStdString() << " outlived the program";
    }
}

// A window killed outright cannot remove what was pasted into it: the next start does, while a
// window running beside it keeps its own. Started with Keep Pasted Pictures, the program keeps a
// killed window's pictures, and from then on as a normal end keeps them.
TEST_F(ShippedProgram, PicturesPastedIntoAKilledWindowGoAtTheNextStart) {
    const QDir pasted(programs_.dataFolder() + "Pasted");
    const auto files = [&] { return pasted.entryList(QDir::Files, QDir::Name); };
    const auto paste = [&](QProcess& program, QRgb color, qsizetype count) {
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(color);
        const QString file = home_.file(QStringLiteral("copied %1.png").arg(count));
        return picture.save(file) && copyToClipboard("image/png", file) && pasteInto(program) &&
               test::becomesTrue([&] { return files().size() == count; },
                                 std::chrono::milliseconds(30000), LookEvery);
    };
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    ASSERT_TRUE(paste(program_, qRgb(255, 0, 0), 1)) << situation().toStdString();
    const QStringList killed = files();

    QProcess beside;
    ASSERT_NO_FATAL_FAILURE(launch(beside, proxy.address()));
    EXPECT_EQ(files(), killed) << "a window starting beside another leaves its pictures";
    ASSERT_TRUE(paste(beside, qRgb(0, 0, 255), 2)) << situation().toStdString();
    QStringList running = files();
    running.removeOne(killed.first());
    ASSERT_EQ(running.size(), 1);

    program_.kill();
    ASSERT_TRUE(program_.waitForFinished(10000));
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    EXPECT_EQ(files(), running) << "only the killed window's picture goes";
    chooseExit();
    ASSERT_EQ(runToEnd(program_, 30000).status, 0);
    EXPECT_EQ(files(), running) << "the window beside still runs";

    beside.kill();
    ASSERT_TRUE(beside.waitForFinished(10000));
    settings()->setValue("Settings/KeepPastedPictures", "1");
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    EXPECT_EQ(files(), running) << "Keep Pasted Pictures keeps what a killed window left";
    chooseExit();
    ASSERT_EQ(runToEnd(program_, 30000).status, 0);
    settings()->setValue("Settings/KeepPastedPictures", "0");
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    EXPECT_EQ(files(), running) << "a kept picture is never taken for a leftover";
    chooseExit();
    ASSERT_EQ(runToEnd(program_, 30000).status, 0);
    EXPECT_EQ(pasted.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot), QStringList())
        << "nothing of the runs is left beside the pictures";
}

// A pasted picture the program cannot write whole, here past the size of file the process may
// write, is told in a box, and nothing of it is left.
TEST_F(ShippedProgram, SaysSoWhenAPastedPictureCannotBeWritten) {
    // Noise compresses badly: its PNG is several times the limit, which the program's settings
    // stay far under.
    QImage noise(256, 256, QImage::Format_RGB32);
    QRandomGenerator random(33);
    for (int y = 0; y < noise.height(); ++y) {
        for (int x = 0; x < noise.width(); ++x) {
            noise.setPixel(x, y, random.generate() | 0xff000000u);
        }
    }
    ASSERT_TRUE(noise.save(home_.file("noise.png")));
    constexpr rlim_t Limit = 64 * 1024;
    ASSERT_GT(QFileInfo(home_.file("noise.png")).size(), 2 * qint64(Limit));
    childSetUp_ = [] {
        const rlimit limit{Limit, Limit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // A write past the limit then fails with EFBIG instead of ending the program.
        ::signal(SIGXFSZ, SIG_IGN);
    };
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address()));
    ASSERT_TRUE(copyToClipboard("image/png", home_.file("noise.png")));
    ASSERT_TRUE(pasteInto(program_));
    std::optional<QString> error;
    ASSERT_TRUE(test::becomesTrue([&] { return (error = x_.visibleWindow("Error")).has_value(); },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "no message for a picture that cannot be written; " << situation().toStdString();
    QStringList left;
    for (QDirIterator it(programs_.dataFolder() + "Pasted", QDir::Files | QDir::Hidden,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        left << it.next();
    }
    EXPECT_EQ(left, QStringList()) << "nothing half-written is left";
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *error}));
    ASSERT_TRUE(x_.xdotool({"key", "Return"}));
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// The preview is the join as plexmont-combine writes it, made small: four pictures of different
// sizes in a grid of two a row, with the space and the background colour of the last run. Joins
// wrong in one way each are told from it, so that the comparison shows such a fault.
TEST_F(ShippedProgram, PreviewIsTheJoinMadeSmall) {
    const QStringList paths =
        saveBlockPictures(home_, {{"a.png", {360, 240}, qRgb(220, 30, 30), qRgb(30, 170, 60)},
                                  {"b.png", {240, 300}, qRgb(200, 30, 200), qRgb(20, 120, 230)},
                                  {"c.png", {420, 180}, qRgb(240, 140, 0), qRgb(120, 40, 200)},
                                  {"d.png", {200, 200}, qRgb(0, 150, 200), qRgb(240, 60, 140)}});
    ASSERT_EQ(paths.size(), 4);
    {
        const std::unique_ptr<QSettings> before = settings();
        before->setValue("Settings/Layout", "Grid");
        before->setValue("Settings/PicturesPerRow", "2");
        before->setValue("Settings/Gap", "30");
        before->setValue("Settings/Background", "Custom");
        before->setValue("Settings/CustomColor", "#336699");
    }
    const auto gridOf = [](const char* perRow, const char* gap, const char* background) {
        return QStringList{"--layout", "grid", "--per-row",    perRow,
                           "--gap",    gap,    "--background", background};
    };
    const QStringList grid = gridOf("2", "30", "#336699");
    const QImage join = joinedByCombine(programs_, grid, paths, home_.file("joined.png"));
    ASSERT_FALSE(join.isNull());

    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), paths));
    // The thumbnails come a while after the window, the large ones that the preview draws last.
    QImage preview;
    EXPECT_TRUE(test::becomesTrue(
        [&] {
            preview = previewPicture(windowShot());
            return looksLike(preview, join);
        },
        std::chrono::milliseconds(60000), LookEvery))
        << "the preview is " << preview.width() << " x " << preview.height() << " for a join of "
        << join.width() << " x " << join.height() << ", "
        << (preview.isNull() ? 1.0 : differingShare(preview, join)) << " of it unlike; "
        << situation().toStdString();
    ASSERT_FALSE(preview.isNull());

    QStringList swapped = paths;
    swapped.swapItemsAt(0, 1);
    const struct {
        const char* fault;
        QStringList options;
        QStringList pictures;
    } wrong[] = {{"a narrower space", gridOf("2", "10", "#336699"), paths},
                 {"two pictures swapped", grid, swapped},
                 {"a white background", gridOf("2", "30", "white"), paths},
                 {"the last picture left out", grid, paths.mid(0, 3)},
                 {"three a row", gridOf("3", "30", "#336699"), paths}};
    for (const auto& w : wrong) {
        const QImage other =
            joinedByCombine(programs_, w.options, w.pictures, home_.file("wrong.png"));
        ASSERT_FALSE(other.isNull()) << w.fault;
        EXPECT_FALSE(looksLike(preview, other))
            << "the preview passes for a join with " << w.fault << ": "
            << differingShare(preview, other) << " of it unlike";
    }
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// Whether a screenshot shows, right of the list, a row of the preview's checkerboard: squares of 8
// pixels, light grey and white by turns, three in a row at least.
bool showsCheckerboard(const QImage& shot) {
    const QRgb grey = qRgb(204, 204, 204);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < shot.height(); ++y) {
        std::vector<std::pair<QRgb, int>> runs;
        for (int x = shot.width() * 3 / 5; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y) | 0xFF000000u;
            if (!runs.empty() && runs.back().first == pixel) {
                ++runs.back().second;
            } else {
                runs.emplace_back(pixel, 1);
            }
        }
        for (std::size_t k = 0; k + 2 < runs.size(); ++k) {
            const bool squares =
                runs[k].second == 8 && runs[k + 1].second == 8 && runs[k + 2].second == 8;
            if (squares && runs[k].first == runs[k + 2].first &&
                ((runs[k].first == grey && runs[k + 1].first == white) ||
                 (runs[k].first == white && runs[k + 1].first == grey))) {
                return true;
            }
        }
    }
    return false;
}

// With a transparent background the preview shows the checkerboard between the pictures; with a
// colour, none.
TEST_F(ShippedProgram, PreviewShowsATransparentBackgroundAsACheckerboard) {
    QStringList paths;
    for (const auto& [name, color] :
         {std::pair{"red.png", qRgb(220, 30, 30)}, std::pair{"blue.png", qRgb(30, 60, 220)}}) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(color);
        paths << home_.file(name);
        ASSERT_TRUE(picture.save(paths.last()));
    }
    const auto shows = [&](const char* background) {
        {
            const std::unique_ptr<QSettings> before = settings();
            before->setValue("Settings/Layout", "Vertical");
            before->setValue("Settings/Gap", "120");
            before->setValue("Settings/Background", background);
        }
        SilentProxy proxy;
        start(proxy.address(), paths);
        QImage shot;
        const bool drawn = test::becomesTrue(
            [&] {
                shot = windowShot();
                return previewTop(shot, qRgb(220, 30, 30)) >= 0 &&
                       previewTop(shot, qRgb(30, 60, 220)) >= 0;
            },
            std::chrono::milliseconds(30000), LookEvery);
        EXPECT_TRUE(drawn) << "the preview shows no pictures; " << situation().toStdString();
        const bool checkerboard = showsCheckerboard(shot);
        chooseExit();
        EXPECT_EQ(runToEnd(program_, 30000).status, 0);
        return checkerboard;
    };
    EXPECT_TRUE(shows("Transparent"));
    EXPECT_FALSE(shows("White"));
}

// The space typed into the settings row reaches the preview: the stripes of background between
// the pictures widen, and the picture is drawn taller, as the join with that space. A row moved
// down in the list moves its picture down in the preview.
TEST_F(ShippedProgram, PreviewFollowsTheSpaceTypedAndTheOrderChangedInTheWindow) {
    const QStringList paths =
        saveBlockPictures(home_, {{"a.png", {300, 120}, qRgb(220, 30, 30), qRgb(30, 170, 60)},
                                  {"b.png", {200, 160}, qRgb(200, 30, 200), qRgb(20, 120, 230)},
                                  {"c.png", {260, 100}, qRgb(0, 150, 200), qRgb(240, 60, 140)}});
    ASSERT_EQ(paths.size(), 3);
    {
        const std::unique_ptr<QSettings> before = settings();
        before->setValue("Settings/Background", "Custom");
        before->setValue("Settings/CustomColor", "#336699");
    }
    const QStringList stacked{"--layout", "vertical", "--background", "#336699", "--gap"};
    const QImage touching =
        joinedByCombine(programs_, stacked + QStringList{"0"}, paths, home_.file("touching.png"));
    const QImage spaced =
        joinedByCombine(programs_, stacked + QStringList{"60"}, paths, home_.file("spaced.png"));
    ASSERT_FALSE(touching.isNull());
    ASSERT_FALSE(spaced.isNull());

    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), paths));
    QImage preview;
    const auto shows = [&](const QImage& join) {
        return test::becomesTrue(
            [&] {
                preview = previewPicture(windowShot());
                return looksLike(preview, join);
            },
            std::chrono::milliseconds(60000), LookEvery);
    };
    ASSERT_TRUE(shows(touching)) << "the preview is " << preview.width() << " x "
                                 << preview.height() << "; " << situation().toStdString();
    ASSERT_NO_FATAL_FAILURE(focusSpaceBox(0));
    ASSERT_NO_FATAL_FAILURE(typeNumber(60));
    EXPECT_TRUE(shows(spaced)) << "the preview is " << preview.width() << " x " << preview.height()
                               << "; " << situation().toStdString();
    EXPECT_FALSE(looksLike(preview, touching));

    // The first row clicked in the list and moved down with Alt+Down: the preview follows.
    const QImage reordered =
        joinedByCombine(programs_, stacked + QStringList{"60"}, {paths[1], paths[0], paths[2]},
                        home_.file("reordered.png"));
    ASSERT_FALSE(reordered.isNull());
    int top = -1;
    ASSERT_TRUE(test::becomesTrue(
        [&] { return (top = thumbnailTop(windowShot(), qRgb(220, 30, 30))) >= 0; },
        std::chrono::milliseconds(30000), LookEvery))
        << situation().toStdString();
    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool(
        {"mousemove", "--window", *main, "20", QString::number(top + 10), "click", "1"}));
    ASSERT_TRUE(x_.xdotool({"key", "--delay", "150", "alt+Down"}));
    EXPECT_TRUE(shows(reordered)) << "the preview is " << preview.width() << " x "
                                  << preview.height() << "; " << situation().toStdString();
    EXPECT_FALSE(looksLike(preview, spaced));
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// How much of the warnings' red (#b00000) the pane right of the list's middle shows, in pixels'
// worth: on the window's grey, red less green is 176 where the text covers a pixel and falls
// with its share of the pixel. Each warning is about as long, so this counts them however the
// label wraps.
double warningInk(const QImage& shot) {
    double ink = 0;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = shot.width() * 3 / 5; x < shot.width(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            const int redness = qRed(pixel) - qGreen(pixel);
            if (redness > 16 && std::abs(qGreen(pixel) - qBlue(pixel)) <= 16) {
                ink += redness / 176.0;
            }
        }
    }
    return ink;
}

// Below the preview, the formats that cannot hold the join are named in red as the space typed
// into the window widens it: WebP's over 16,383 pixels a side, JPEG's only over 65,500, GIF's
// over 65,535; none for a narrower join. Each width is reached from one without warnings, its
// last digit typed once that shows, so that what comes next is that width's.
TEST_F(ShippedProgram, WarnsOfAJoinTooWideForAFormat) {
    QStringList paths;
    for (const auto& [name, color] :
         {std::pair{"a.png", qRgb(40, 60, 220)}, std::pair{"b.png", qRgb(30, 170, 60)}}) {
        QImage picture(5000, 600, QImage::Format_RGB32);
        picture.fill(color);
        paths << home_.file(name);
        ASSERT_TRUE(picture.save(paths.last()));
    }
    settings()->setValue("Settings/Layout", "Horizontal");
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), paths));
    double ink = -1;
    ASSERT_TRUE(test::becomesTrue(
        [&] {
            const QImage shot = windowShot();
            ink = warningInk(shot);
            return !previewPicture(shot).isNull() && ink < 1;
        },
        std::chrono::milliseconds(60000), LookEvery))
        << "no preview of 10,000 pixels without warnings (" << ink << "); "
        << situation().toStdString();
    ASSERT_NO_FATAL_FAILURE(focusSpaceBox(1));

    // Two pictures of 5,000 pixels and the space between them.
    const struct {
        qint64 space;
        int warnings;
    } widths[] = {{55'500, 1}, {55'501, 2}, {55'535, 2}, {55'536, 3}};
    double oneWarning = 0;
    for (const auto& c : widths) {
        const qint64 width = 10'000 + c.space;
        ASSERT_NO_FATAL_FAILURE(typeNumber(c.space / 10));
        ASSERT_TRUE(test::becomesTrue([&] { return warningInk(windowShot()) < 1; },
                                      std::chrono::milliseconds(30000), LookEvery))
            << "warnings at " << 10'000 + c.space / 10 << " pixels; " << situation().toStdString();
        ASSERT_TRUE(x_.xdotool({"key", QString::number(c.space % 10)}));
        // The first red is this width's; the label is read once it stays as it is.
        double before = -1;
        ink = -1;
        ASSERT_TRUE(test::becomesTrue(
            [&] {
                before = ink;
                ink = warningInk(windowShot());
                return ink >= 1 && std::abs(ink - before) < 0.02 * ink;
            },
            std::chrono::milliseconds(30000), LookEvery))
            << "no warning at " << width << " pixels; " << situation().toStdString();
        if (c.warnings == 1) {
            oneWarning = ink;
        }
        ASSERT_GT(oneWarning, 0);
        EXPECT_NEAR(ink / oneWarning, c.warnings, 0.4)
            << width << " pixels wide: " << ink << " of red against " << oneWarning
            << " for one warning";
    }
    ASSERT_NO_FATAL_FAILURE(typeNumber(0));
    EXPECT_TRUE(test::becomesTrue([&] { return warningInk(windowShot()) < 1; },
                                  std::chrono::milliseconds(30000), LookEvery))
        << "the warnings stay at 10,000 pixels; " << situation().toStdString();
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

// Home, End and Ctrl+End in the list select the row they reach, so that Delete takes that row:
// with Ctrl too, which in a plain table moves only the current row, and Home on the first row
// with every row selected, which a plain table leaves as it is.
TEST_F(ShippedProgram, HomeAndEndSelectTheRowTheyReach) {
    const QRgb red = qRgb(255, 0, 0);
    const QRgb green = qRgb(0, 255, 0);
    const QRgb blue = qRgb(0, 0, 255);
    const QRgb yellow = qRgb(255, 255, 0);
    const QRgb magenta = qRgb(255, 0, 255);
    const std::vector<QRgb> colors{red, green, blue, yellow, magenta};
    QStringList paths;
    for (const QRgb color : colors) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(color);
        paths << home_.file(QStringLiteral("%1.png").arg(color, 6, 16, QLatin1Char('0')));
        ASSERT_TRUE(picture.save(paths.last()));
    }
    SilentProxy proxy;
    ASSERT_NO_FATAL_FAILURE(start(proxy.address(), paths));
    // The colours the preview shows, top to bottom.
    std::vector<QRgb> seen;
    const auto shows = [&](const std::vector<QRgb>& expected) {
        return test::becomesTrue(
            [&] {
                const QImage shot = windowShot();
                std::vector<std::pair<int, QRgb>> tops;
                for (const QRgb color : colors) {
                    if (const int top = previewTop(shot, color); top >= 0) {
                        tops.emplace_back(top, color);
                    }
                }
                std::sort(tops.begin(), tops.end());
                seen.clear();
                for (const auto& [top, color] : tops) {
                    seen.push_back(color);
                }
                return seen == expected;
            },
            std::chrono::milliseconds(30000), LookEvery);
    };
    const auto names = [](const std::vector<QRgb>& list) {
        QStringList text;
        for (const QRgb color : list) {
            text << QStringLiteral("#%1").arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0'));
        }
        return text.join(' ').toStdString();
    };
    ASSERT_TRUE(shows(colors)) << names(seen) << "; " << situation().toStdString();

    const std::optional<QString> main = x_.visibleWindow(MainTitle);
    ASSERT_TRUE(main);
    ASSERT_TRUE(x_.xdotool({"windowfocus", "--sync", *main}));
    const struct {
        QStringList keys;
        std::vector<QRgb> left;
    } steps[] = {{{"End", "Delete"}, {red, green, blue, yellow}},
                 {{"Home", "Delete"}, {green, blue, yellow}},
                 {{"ctrl+End", "Delete"}, {green, blue}},
                 {{"Home", "ctrl+a", "Home", "Delete"}, {blue}}};
    for (const auto& step : steps) {
        ASSERT_TRUE(x_.xdotool(QStringList{"key", "--delay", "150"} + step.keys));
        ASSERT_TRUE(shows(step.left)) << step.keys.join(' ').toStdString() << " leaves "
                                      << names(seen) << "; " << situation().toStdString();
    }
    chooseExit();
    EXPECT_EQ(runToEnd(program_, 30000).status, 0);
}

} // namespace
} // namespace plexmont
