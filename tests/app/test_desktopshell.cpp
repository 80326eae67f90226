#include "app/desktopshell.h"
#include "polling.h"
#include "recordingwindow.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Where "Open" and "Show in Explorer" go: the real xdg-open of a desktop without a desktop
// environment, whose only program is a viewer of the test's own that notes what it was given, and
// a private session bus without any service that could be started on demand, so that no real file
// manager ever opens.
class FakeFileManager : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }
    // Replies with no arguments, which is enough to make the call succeed. Returning true tells Qt
    // that the message is dealt with; with false it would answer with an error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls.append(message);
        connection.send(message.createReply());
        return true;
    }
    QList<QDBusMessage> calls;
};

class DesktopShellTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (QCoreApplication::instance() == nullptr) {
            // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
            // these must outlast this function.
            static int argc = 1;
            static char name[] = "app_desktopshell_tests";
            static char* argv[] = {name, nullptr};
            application = new QCoreApplication(argc, argv);
        }
        busFolder = new TempFolder;
        QFile config(busFolder->file("bus.conf"));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // No service directory is listed, so the daemon has nothing it could start for a name
        // without an owner. The socket is made in the temporary folder.
        config.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC "
                                    "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                    "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                    "busconfig.dtd\">\n"
                                    "<busconfig><type>session</type>"
                                    "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                    "<policy context=\"default\">"
                                    "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                    "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                    "</policy></busconfig>\n")
                         .arg(busFolder->path())
                         .toUtf8());
        // Closing writes out the buffered text before the daemon reads the file.
        config.close();
        daemon = new QProcess;
        // Without forking, the daemon remains this QProcess's own child, so killing it later ends
        // the bus. The address goes to descriptor 1, the standard output read below.
        daemon->start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(),
                       QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon->waitForStarted(10000)) << "dbus-daemon cannot be started";
        ASSERT_TRUE(daemon->waitForReadyRead(10000)) << "dbus-daemon printed no address";
        address = QString::fromUtf8(daemon->readLine()).trimmed();
        // Read once, on the first use of the session bus in this process.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    }

    static void TearDownTestSuite() {
        if (daemon != nullptr) {
            daemon->kill();
            daemon->waitForFinished(10000);
            delete daemon;
            daemon = nullptr;
        }
        // Goes after the daemon has ended, since the daemon's socket lies in this folder.
        delete busFolder;
        busFolder = nullptr;
    }

    // The opener finds the viewer through the desktop entry that mimeapps.list makes the default
    // for PNG pictures, folders and web pages; any other type has no program. The variables
    // are the test process's own, which the shell's openers inherit. Nothing of the machine's
    // desktop is read but its database of file types: not its programs, its defaults, its
    // browsers or its mailcap files, which the opener falls back to (run-mailcap).
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(desktop_.file("data/applications")));
        ASSERT_TRUE(QDir().mkpath(desktop_.file("config")));
        ASSERT_TRUE(QDir().mkpath(desktop_.file("system/config")));
        ASSERT_TRUE(QDir().mkpath(desktop_.file("system/share")));
        ASSERT_TRUE(
            QFile::link(QStringLiteral("/usr/share/mime"), desktop_.file("system/share/mime")));
        writeFile(desktop_.file("system/mailcap"), {});
        // Where run-mailcap looks by default, a mailcap that opens every type the tests use, as
        // a machine's /etc/mailcap may: only the test's own empty one may be read.
        writeFile(desktop_.file(".mailcap"),
                  "image/png; cat >\"$HOME/mailcap viewed\"\n"
                  "image/gif; cat >\"$HOME/mailcap viewed\"\n"
                  "application/octet-stream; cat >\"$HOME/mailcap viewed\"\n");
        writeFile(desktop_.file("viewer"),
                  "#!/bin/sh\nprintf '%s\\n' \"$@\" >>\"$(dirname \"$0\")/opened\"\n");
        ASSERT_TRUE(QFile::setPermissions(desktop_.file("viewer"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // A viewer that cannot read what it is given, and says so.
        writeFile(desktop_.file("refusing-viewer"),
                  "#!/bin/sh\necho 'viewer: this picture cannot be shown' >&2\nexit 1\n");
        ASSERT_TRUE(QFile::setPermissions(desktop_.file("refusing-viewer"),
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        writeFile(desktop_.file("data/applications/plexmont-test-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" +
                      desktop_.file("viewer").toUtf8() + " %f\n");
        writeFile(desktop_.file("data/applications/plexmont-test-refusing.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Refusing\nExec=" +
                      desktop_.file("refusing-viewer").toUtf8() + " %f\n");
        writeFile(desktop_.file("config/mimeapps.list"),
                  "[Default Applications]\nimage/png=plexmont-test-viewer.desktop\n"
                  "inode/directory=plexmont-test-viewer.desktop\n"
                  "x-scheme-handler/http=plexmont-test-viewer.desktop\n"
                  "image/gif=plexmont-test-refusing.desktop\n");
        for (const auto& [name, value] :
             {std::pair{"XDG_CURRENT_DESKTOP", QByteArray("X-Generic")},
              {"DISPLAY", ":0"},
              {"LANG", "C.UTF-8"},
              {"BROWSER", "no-such-browser"},
              {"HOME", desktop_.path().toUtf8()},
              {"MAILCAPS", desktop_.file("system/mailcap").toUtf8()},
              {"XDG_DATA_HOME", desktop_.file("data").toUtf8()},
              {"XDG_CONFIG_HOME", desktop_.file("config").toUtf8()},
              {"XDG_DATA_DIRS", desktop_.file("system/share").toUtf8()},
              {"XDG_CONFIG_DIRS", desktop_.file("system/config").toUtf8()}}) {
            saved_.emplace_back(name, qgetenv(name), qEnvironmentVariableIsSet(name));
            qputenv(name, value);
        }
    }
    void TearDown() override {
        for (const auto& [name, value, set] : saved_) {
            if (set) {
                qputenv(name, value);
            } else {
                qunsetenv(name);
            }
        }
    }

    static void writeFile(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }

    // What the viewer was given, a line each, once it has been given lines.
    QStringList openedOnce(int lines) {
        QStringList opened;
        test::becomesTrueWithEvents(
            [&] {
                QFile file(desktop_.file("opened"));
                opened = file.open(QIODevice::ReadOnly)
                             ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                             : QStringList();
                return opened.size() >= lines;
            },
            std::chrono::seconds(20));
        return opened;
    }

    // A picture file; a GIF only as far as its type can be told from its first bytes.
    QString picture(const QString& name) {
        const QString path = pictures_.file(name);
        if (QFileInfo(path).suffix() == "gif") {
            writeFile(path, QByteArray("GIF89a\x04\x00\x04\x00\x00\x00\x00;", 13));
            return path;
        }
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    static inline QCoreApplication* application = nullptr;
    static inline TempFolder* busFolder = nullptr;
    static inline QProcess* daemon = nullptr;
    static inline QString address;

    TempFolder desktop_;
    TempFolder pictures_;
    std::vector<std::tuple<const char*, QByteArray, bool>> saved_;
    test::RecordingPrompts prompts_;
    DesktopShell shell_{prompts_};
};

// The name reaches the viewer exactly, blanks, "%", quotes and accents included; web addresses
// go to the viewer the desktop has for them.
TEST_F(DesktopShellTest, TheDesktopsProgramGetsTheExactPathOrAddress) {
    const QString path = picture(QStringLiteral("a b%20 'x' \u00fc.png"));
    shell_.openFile(path);
    EXPECT_EQ(openedOnce(1), QStringList{path});
    shell_.openUrl(QUrl(QStringLiteral("http://www.tarnwick.example/help/a%20b?q=1")));
    EXPECT_EQ(openedOnce(2),
              (QStringList{path, QStringLiteral("http://www.tarnwick.example/help/a%20b?q=1")}));
    EXPECT_TRUE(prompts_.messages.empty());
}

// What cannot be opened is said in a box that names it, with the reason the desktop gave.
TEST_F(DesktopShellTest, WhatCannotBeOpenedIsToldInABox) {
    TempFolder emptyPath;
    const struct {
        const char* what;
        QString path;
        QString expected;
        QByteArray searchPath = {}; // empty: the test's own
    } cases[] = {
        {"a type no program opens", pictures_.file("notes.unknownkind"),
         QStringLiteral("There is no program to open \"%1\".")},
        {"a file that went away", pictures_.file("gone.png"),
         QStringLiteral("\"%1\" cannot be opened: file '%1' does not exist.")},
        {"a viewer that refuses it", picture("moving.gif"),
         QStringLiteral("\"%1\" cannot be opened: viewer: this picture cannot be shown.")},
        {"no opener installed", picture("b.png"),
         QStringLiteral("\"%1\" cannot be opened: xdg-open, which hands files to the desktop's "
                        "programs, is not installed."),
         emptyPath.path().toUtf8()},
    };
    writeFile(pictures_.file("notes.unknownkind"), QByteArray(300, '\x01'));
    const QByteArray searchPath = qgetenv("PATH");
    for (const auto& c : cases) {
        prompts_.messages.clear();
        qputenv("PATH", c.searchPath.isEmpty() ? searchPath : c.searchPath);
        shell_.openFile(c.path);
        qputenv("PATH", searchPath);
        test::becomesTrueWithEvents([&] { return !prompts_.messages.empty(); },
                                    std::chrono::seconds(20));
        ASSERT_EQ(prompts_.messages.size(), 1u) << c.what;
        EXPECT_EQ(prompts_.messages[0].text, c.expected.arg(c.path)) << c.what;
        EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Error) << c.what;
    }
    EXPECT_FALSE(QFile::exists(desktop_.file("opened"))) << "the viewer was given nothing";
    EXPECT_FALSE(QFile::exists(desktop_.file("mailcap viewed")));
}

// Open of several files that nothing opens: one box names them all.
TEST_F(DesktopShellTest, FailuresOfOneOpenAreToldInOneBox) {
    QStringList expected;
    for (const char* name : {"one.unknownkind", "two.unknownkind", "three.unknownkind"}) {
        writeFile(pictures_.file(name), QByteArray(300, '\x01'));
        shell_.openFile(pictures_.file(name));
        expected << QStringLiteral("There is no program to open \"%1\".").arg(pictures_.file(name));
    }
    test::becomesTrueWithEvents([&] { return !prompts_.messages.empty(); },
                                std::chrono::seconds(20));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    QStringList told = prompts_.messages[0].text.split('\n');
    told.sort();
    expected.sort();
    EXPECT_EQ(told, expected);
}

TEST_F(DesktopShellTest, TheFileManagerIsAskedToShowTheFile) {
    FakeFileManager fileManager;
    QDBusConnection server =
        QDBusConnection::connectToBus(address, QStringLiteral("fake-file-manager"));
    ASSERT_TRUE(server.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(server.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"),
                                             &fileManager));

    const QString path = pictures_.file(QStringLiteral("50% done \u00e9t\u00e9.png"));
    shell_.showInFileManager(path);
    // The shell hears the answer through a watcher of its call; once the watcher has finished,
    // the shell has done all it will do.
    bool answered = false;
    const QList<QDBusPendingCallWatcher*> watchers =
        QCoreApplication::instance()->findChildren<QDBusPendingCallWatcher*>(
            QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(watchers.isEmpty());
    QDBusPendingCallWatcher* watcher = watchers.last();
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    test::becomesTrueWithEvents([&] { return !fileManager.calls.isEmpty(); },
                                std::chrono::seconds(10));
    ASSERT_EQ(fileManager.calls.size(), 1);
    const QDBusMessage& call = fileManager.calls.front();
    EXPECT_EQ(call.interface(), "org.freedesktop.FileManager1");
    EXPECT_EQ(call.member(), "ShowItems");
    EXPECT_EQ(call.signature(), "ass");
    const QStringList uris = call.arguments().value(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris.front()).toLocalFile(), path);
    EXPECT_EQ(call.arguments().value(1).toString(), "");

    // The file manager answered: the folder is not opened as well.
    ASSERT_TRUE(test::becomesTrueWithEvents([&] { return answered; }, std::chrono::seconds(10)));
    EXPECT_FALSE(QFile::exists(desktop_.file("opened")));
    EXPECT_TRUE(prompts_.messages.empty());

    server.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

TEST_F(DesktopShellTest, WithoutAFileManagerTheFolderIsOpened) {
    ASSERT_TRUE(QDir().mkpath(pictures_.file(QStringLiteral("sub dir"))));
    shell_.showInFileManager(pictures_.file(QStringLiteral("sub dir/picture #1.png")));
    EXPECT_EQ(openedOnce(1), QStringList{pictures_.file(QStringLiteral("sub dir"))});
    EXPECT_TRUE(prompts_.messages.empty());
}

} // namespace
} // namespace plexmont
