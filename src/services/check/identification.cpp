#include "services/check/identification.h"

#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <sys/utsname.h>
#include <systemd/sd-id128.h>

namespace plexmont {

namespace {

// The program's own application id: the installation identifier is derived from the machine id
// with it, so the machine id itself (confidential by systemd's rules) never leaves the machine,
// and other programs cannot correlate it with theirs.
constexpr sd_id128_t PlexmontApplicationId =
    SD_ID128_MAKE(b0, 05, 41, 8a, 43, 40, 49, 15, ac, e5, 16, 11, d0, 38, 16, 64);

QString prettyName() {
    // os-release(5): /etc/os-release, else /usr/lib/os-release.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            continue;
        }
        // The file is a few hundred bytes; refuse to read anything unreasonably large.
        const QByteArray content = file.read(64 * 1024);
        for (const QByteArray& raw : content.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.startsWith("PRETTY_NAME=")) {
                continue;
            }
            QByteArray value = line.mid(int(sizeof("PRETTY_NAME=")) - 1);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.mid(1, value.size() - 2);
            }
            value.replace("\\\"", "\"").replace("\\\\", "\\");
            if (!value.isEmpty()) {
                return QString::fromUtf8(value);
            }
        }
    }
    return {};
}

} // namespace

QString getMachineGuid() {
    sd_id128_t id;
    const int result = sd_id128_get_machine_app_specific(PlexmontApplicationId, &id);
    if (result == -ENOENT || result == -ENOMEDIUM || result == -ENOPKG) {
        return {}; // no machine id, an empty one, or one not yet initialised
    }
    if (result < 0) {
        throw std::runtime_error("Cannot read the machine id: " +
                                 std::string(std::strerror(-result)));
    }
    char text[40] = {};
    std::snprintf(text, sizeof text, SD_ID128_UUID_FORMAT_STR, SD_ID128_FORMAT_VAL(id));
    return QString::fromLatin1(text);
}

QString userLocaleName() {
    try {
        const QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C) {
            return QStringLiteral("en-US");
        }
        // name() is "language_Territory" ("de_DE", also for a bare "de"); only a well-formed
        // tag is sent.
        QString name = locale.name();
        name.replace(QLatin1Char('_'), QLatin1Char('-'));
        static const QRegularExpression Tag(QStringLiteral("^[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*$"));
        if (locale.language() == QLocale::AnyLanguage || !Tag.match(name).hasMatch()) {
            return QStringLiteral("xx");
        }
        return name;
    } catch (...) {
        return QStringLiteral("xx");
    }
}

QString operatingSystemDescription() {
    struct utsname system {};
    const bool haveUname = uname(&system) == 0;
    QString product = prettyName();
    if (product.isEmpty()) {
        product = haveUname ? QString::fromUtf8(system.sysname) : QStringLiteral("Linux");
    }
    // The kernel release reads "major.minor.patch" followed by the distribution's suffix.
    int major = 0;
    int minor = 0;
    int patch = 0;
    if (haveUname) {
        static const QRegularExpression Numbers(
            QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
        const QRegularExpressionMatch match = Numbers.match(QString::fromUtf8(system.release));
        if (match.hasMatch()) {
            major = match.captured(1).toInt();
            minor = match.captured(2).toInt();
            patch = match.captured(3).toInt();
        }
    }
    const QString machine = haveUname ? QString::fromUtf8(system.machine) : QString();
    // x86_64, aarch64, ppc64le, riscv64, s390x, ...; a 32-bit program on a 64-bit kernel still
    // reports the kernel's machine, as the edition describes the system.
    const bool is64 = machine.isEmpty() ? sizeof(void*) == 8
                                        : machine.contains(QLatin1String("64")) ||
                                              machine == QLatin1String("s390x");
    return QStringLiteral("%1 (Version %2.%3, Build %4, %5)")
        .arg(product)
        .arg(major)
        .arg(minor)
        .arg(patch)
        .arg(is64 ? QStringLiteral("64-bit Edition") : QStringLiteral("32-bit Edition"));
}

} // namespace plexmont
