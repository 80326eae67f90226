#include "app/desktopshell.h"
#include "polling.h"
#include "testpaths.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

namespace plexmont {
namespace {

using test::TempFolder;

// Where "Open" and "Show in Explorer" go: a private session bus without any service that could be
// started on demand, so that no real file manager ever opens, and file URLs caught before they
// reach the desktop.
class OpenedUrls : public QObject {
    Q_OBJECT

public:
    // QDesktopServices calls the handler by its name through the meta-object system, so the method
    // must stay invokable and match the string given in SetUp.
    Q_INVOKABLE void open(const QUrl& url) { urls.append(url); }
    QList<QUrl> urls;
};

// A virtual object receives calls unparsed, so a test can check interface, member and signature
// exactly as they were sent.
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

    void SetUp() override {
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened_, "open");
    }
    // The handler refers to this test's recorder, so it is removed before the fixture is
    // destroyed.
    void TearDown() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    static inline QCoreApplication* application = nullptr;
    static inline TempFolder* busFolder = nullptr;
    static inline QProcess* daemon = nullptr;
    static inline QString address;

    TempFolder pictures_;
    OpenedUrls opened_;
    DesktopShell shell_;
};

TEST_F(DesktopShellTest, OpenGivesTheDesktopAFileUrlOfTheExactPath) {
    // Treating this path as an already encoded URL would turn its literal %20 into a space, and
    // the comparison below would fail.
    const QString path = pictures_.file(QStringLiteral("a b%20 'x' \u00fc.png"));
    shell_.openFile(path);
    ASSERT_EQ(opened_.urls.size(), 1);
    EXPECT_EQ(opened_.urls.front().toLocalFile(), path);
}

TEST_F(DesktopShellTest, TheFileManagerIsAskedToShowTheFile) {
    FakeFileManager fileManager;
    // A second, named connection gives the fake its own place on the bus, apart from the shared
    // session connection.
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
    // Children are kept in the order they were added, so the last watcher is the newest.
    QDBusPendingCallWatcher* watcher = watchers.last();
    // Slots run in the order they were connected, so those connected to this watcher earlier have
    // run once answered is true.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [&] { answered = true; });
    test::becomesTrueWithEvents([&] { return !fileManager.calls.isEmpty(); },
                                std::chrono::seconds(10));
    ASSERT_EQ(fileManager.calls.size(), 1);
    const QDBusMessage& call = fileManager.calls.front();
    EXPECT_EQ(call.interface(), "org.freedesktop.FileManager1");
    EXPECT_EQ(call.member(), "ShowItems");
    // An array of strings followed by one string. This also proves that the second argument
    // exists, as a missing one would read as empty below too.
    EXPECT_EQ(call.signature(), "ass");
    const QStringList uris = call.arguments().value(0).toStringList();
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(QUrl(uris.front()).toLocalFile(), path);
    EXPECT_EQ(call.arguments().value(1).toString(), "");

    // The file manager answered: the folder is not opened as well.
    ASSERT_TRUE(test::becomesTrueWithEvents([&] { return answered; }, std::chrono::seconds(10)));
    EXPECT_TRUE(opened_.urls.isEmpty());

    // Frees the well-known name, so that the next test finds no file manager on the shared bus.
    server.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    server.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

TEST_F(DesktopShellTest, WithoutAFileManagerTheFolderIsOpened) {
    const QString path = pictures_.file(QStringLiteral("sub dir/picture #1.png"));
    shell_.showInFileManager(path);
    test::becomesTrueWithEvents([&] { return !opened_.urls.isEmpty(); }, std::chrono::seconds(10));
    ASSERT_EQ(opened_.urls.size(), 1);
    // The parent folder is expected, not the picture; neither is created on disk.
    EXPECT_EQ(opened_.urls.front().toLocalFile(), pictures_.file(QStringLiteral("sub dir")));
}

} // namespace
} // namespace plexmont

#include "test_desktopshell.moc"
