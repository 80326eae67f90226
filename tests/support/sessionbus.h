#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace plexmont::test {

// A session bus of the test's own, as every desktop session has one, for a program started on a
// display. Without DBUS_SESSION_BUS_ADDRESS the program makes a bus for itself: while the main
// window builds its menu bar, Qt asks for the session bus and waits while libdbus forks the
// already threaded program to run dbus-launch. A child forked from threads may hang before it
// runs anything (the sanitizers' allocator keeps another thread's lock across fork), and then
// no window ever shows.
//
// The daemon starts no services and listens in a folder of the caller's; any user who can enter
// that folder may join.
class SessionBus {
public:
    explicit SessionBus(const QString& folder) {
        if (!QDir().mkpath(folder)) {
            throw std::runtime_error("cannot make the session bus's folder");
        }
        const QString config = QDir(folder).filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            throw std::runtime_error("cannot write the session bus's configuration");
        }
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC "
                                  "\"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                                  "\"http://www.freedesktop.org/standards/dbus/1.0/"
                                  "busconfig.dtd\">\n"
                                  "<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow user=\"*\"/>"
                                  "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                                  "</policy></busconfig>\n")
                       .arg(QDir(folder).absolutePath().toHtmlEscaped())
                       .toUtf8());
        file.close();
        daemon_.setStandardErrorFile(QProcess::nullDevice());
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!daemon_.waitForStarted(10000)) {
            throw std::runtime_error("dbus-daemon does not start: " +
                                     daemon_.errorString().toStdString());
        }
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(10000)) {
        }
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address_.isEmpty()) {
            throw std::runtime_error("dbus-daemon named no address");
        }
    }
    ~SessionBus() {
        daemon_.kill();
        daemon_.waitForFinished(10000);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return address_; }

    // Whether the process with this id is connected to the bus.
    bool connects(qint64 processId) const {
        const QRegularExpression uniqueName(QStringLiteral("string \"(:[0-9.]+)\""));
        auto names = uniqueName.globalMatch(ask(QStringLiteral("ListNames"), {}));
        while (names.hasNext()) {
            const QString reply = ask(QStringLiteral("GetConnectionUnixProcessID"),
                                      {QStringLiteral("string:") + names.next().captured(1)});
            if (reply.contains(QStringLiteral("uint32 %1\n").arg(processId))) {
                return true;
            }
        }
        return false;
    }

private:
    // The bus daemon's answer to one of its own methods, as dbus-send prints it.
    QString ask(const QString& method, const QStringList& arguments) const {
        QProcess send;
        send.start(QStringLiteral("dbus-send"),
                   QStringList{QStringLiteral("--bus=") + address_, QStringLiteral("--print-reply"),
                               QStringLiteral("--dest=org.freedesktop.DBus"),
                               QStringLiteral("/org/freedesktop/DBus"),
                               QStringLiteral("org.freedesktop.DBus.") + method} +
                       arguments);
        if (!send.waitForFinished(10000)) {
            send.kill();
            send.waitForFinished(5000);
            return {};
        }
        return QString::fromUtf8(send.readAllStandardOutput()) + QLatin1Char('\n');
    }

    QProcess daemon_;
    QString address_;
};

} // namespace plexmont::test
