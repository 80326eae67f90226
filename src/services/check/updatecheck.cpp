#include "services/check/updatecheck.h"

#include "builtinsettings.h"
#include "services/check/answer.h"
#include "services/check/identification.h"
#include "services/check/postrequest.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cxxabi.h>
#include <thread>
#include <typeinfo>

namespace plexmont {

namespace {

// The update check's values in the "Settings" group; every one is stored as text.
namespace key {
const QString ShowUpdate = QStringLiteral("Settings/ShowUpdate");           // "1" or "0"
const QString LastUpdateCheck = QStringLiteral("Settings/LastUpdateCheck"); // date text
const QString LastUpdateCheckCount = QStringLiteral("Settings/LastUpdateCheckCount");
const QString CurrentVersion = QStringLiteral("Settings/CurrentVersion");
const QString CurrentURL = QStringLiteral("Settings/CurrentURL"); // base64 of the address
} // namespace key

constexpr int DefaultShowUpdate = 1;
constexpr int DefaultCheckCount = 0;
// Attempts one to five of a day contact the service, but only the first three may announce a new
// version; the fourth and fifth still refresh the stored version and link.
constexpr int AttemptsPerDay = 5;
constexpr int NotifyingAttemptsPerDay = 3;

// Blanks and control characters at both ends go.
QString trimmedOfControls(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first).unicode() <= ' ') {
        ++first;
    }
    while (last > first && text.at(last - 1).unicode() <= ' ') {
        --last;
    }
    return text.mid(first, last - first);
}

QString typeName(const std::exception& error) {
    int status = 0;
    // typeid sees the type actually thrown, not the base class, so a std::bad_alloc is named as
    // such. The demangled text is allocated with malloc and must go back through free, after name
    // has copied it.
    char* readable = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    const QString name =
        QString::fromLatin1(status == 0 && readable ? readable : typeid(error).name());
    std::free(readable);
    return name;
}

// Reads and writes that fall back to the defaults when the settings cannot be had.
class CheckSettings {
public:
    // The pointer is borrowed and may be null: reads then give the defaults and writes do nothing.
    explicit CheckSettings(QSettings* settings) : settings_(settings) {}

    // A value longer than any the check writes is not its own: the default stands.
    QString text(const QString& name) const {
        QString value = settings_ ? settings_->value(name).toString() : QString();
        return value.size() <= 4096 ? value : QString();
    }
    int number(const QString& name, int fallback) const {
        bool ok = false;
        // An absent, overlong or non-numeric value fails the conversion and gives the fallback.
        const int value = text(name).trimmed().toInt(&ok);
        return ok ? value : fallback;
    }
    void write(const QString& name, const QString& value) {
        if (settings_) {
            settings_->setValue(name, value);
            // Written out at once, so the attempt count is stored before the request starts to
            // wait for the network.
            settings_->sync();
        }
    }

private:
    QSettings* settings_;
};

} // namespace

void CheckState::addCheckError(const QString& text) {
    // Blank text must not raise the flag, since checkNow ignores the answer while checkError is
    // set. The text itself is kept untrimmed.
    if (trimmedOfControls(text).isEmpty()) {
        return;
    }
    // Two CRs separate entries: "A" followed by "B" reads "A\r\rB".
    if (checkError) {
        checkErrorText += QStringLiteral("\r\r");
    }
    checkError = true;
    checkErrorText += text;
}

void CheckState::clearCheckErrors() {
    checkError = false;
    checkErrorText.clear();
}

CheckState& processCheckState() {
    // Only the pointer is static, so no destructor runs for the state at exit. The language makes
    // the first initialisation thread-safe.
    static CheckState* const State = new CheckState;
    return *State;
}

std::unique_ptr<QSettings> openProgramSettings() {
    // Named in full: Qt's own user-scope INI file would end in ".ini", not ".conf".
    const QString file = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                         QLatin1Char('/') + QString::fromUtf8(builtin::SettingsOrganization) +
                         QLatin1Char('/') + QString::fromUtf8(builtin::SettingsApplication) +
                         QStringLiteral(".conf");
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

void writeShowUpdate(QSettings& settings, bool on) {
    settings.setValue(key::ShowUpdate, on ? QStringLiteral("1") : QStringLiteral("0"));
    settings.sync();
}

void checkNow(CheckState& state, const CheckEnvironment& environment) {
    state.clearCheckErrors();

    QString guid;
    try {
        guid = getMachineGuid();
    } catch (const std::exception&) {
        state.addCheckError(QStringLiteral("Error: GUID generate problem!"));
    }

    std::unique_ptr<QSettings> opened =
        environment.openSettings ? environment.openSettings() : nullptr;
    if (!opened || opened->status() != QSettings::NoError) {
        state.addCheckError(QStringLiteral("Error: Registry open problem!"));
        opened.reset();
    }
    CheckSettings settings(opened.get());

    const QString storedDate = settings.text(key::LastUpdateCheck);
    const int storedCount = settings.number(key::LastUpdateCheckCount, DefaultCheckCount);
    state.downloadUrl =
        QString::fromUtf8(QByteArray::fromBase64(settings.text(key::CurrentURL).toLatin1()));
    state.showUpdate = settings.number(key::ShowUpdate, DefaultShowUpdate);

    const QString today = environment.today();
    const bool sameDay = storedDate == today;
    if (state.showUpdate != 0 && !(sameDay && storedCount >= AttemptsPerDay)) {
        // The attempt counts before anything is sent, so failed attempts count too.
        const int attempt = sameDay ? storedCount + 1 : 1;
        settings.write(key::LastUpdateCheck, today);
        settings.write(key::LastUpdateCheckCount, QString::number(attempt));

        try {
            const FieldList fields{QStringLiteral("cmd=check"),
                                   QStringLiteral("appname=") + environment.caption,
                                   QStringLiteral("version=") + environment.shortVersion,
                                   QStringLiteral("os=") + operatingSystemDescription(),
                                   QStringLiteral("local=") + userLocaleName(),
                                   QStringLiteral("guid=") + guid};
            const VendorAnswer answer =
                sendVendorRequest(environment.serviceHost, QStringLiteral("php/check2.php"), fields,
                                  RequestOptions{environment.timeoutMs, environment.caFile,
                                                 environment.securePort, environment.plainPort});
            if (!answer.secureError.isEmpty()) {
                state.addCheckError(QStringLiteral("HTTPS Response:\r") + answer.secureError);
                if (answer.plainError.isEmpty()) {
                    state.clearCheckErrors(); // the plain attempt answered
                } else {
                    state.addCheckError(QStringLiteral("HTTP Response:\r") + answer.plainError);
                }
            }

            const QStringList lines = answerLines(answer.text);
            if (answer.text.startsWith(QLatin1String("ERROR"))) {
                state.addCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
            }
            if (!state.checkError) {
                const QString result =
                    lines.size() > 3 ? tagValue(lines.at(3), QStringLiteral("result")) : QString();
                if (result != QLatin1String("0") && result != QLatin1String("1")) {
                    state.addCheckError(QStringLiteral("INVALIDSERVERRESPONSE"));
                }
            }

            if (!state.checkError) {
                // A valid answer has at least four lines.
                state.latestVersion = tagValue(lines.at(0), QStringLiteral("version"));
                settings.write(key::CurrentVersion, state.latestVersion);
                state.downloadUrl = tagValue(lines.at(1), QStringLiteral("url"));
                settings.write(key::CurrentURL,
                               QString::fromLatin1(state.downloadUrl.toUtf8().toBase64()));

                const QString important = lines.size() > 5
                                              ? tagValue(lines.at(5), QStringLiteral("important"))
                                              : QString();
                if (!trimmedOfControls(important).isEmpty() && environment.showImportant) {
                    environment.showImportant(important);
                }

                bool numeric = false;
                QString digits = state.latestVersion;
                digits.remove(QLatin1Char('.')).toInt(&numeric);
                if (state.latestVersion != environment.shortVersion && numeric &&
                    state.showUpdate == 1 && (!sameDay || attempt <= NotifyingAttemptsPerDay)) {
                    state.newVersionAvailable = true;
                }
            }
        } catch (const std::exception& error) {
            state.addCheckError(typeName(error) + QStringLiteral(" Error:\r") +
                                QString::fromLocal8Bit(error.what()));
        }
    }

    state.checkDone.store(true, std::memory_order_release);
}

void UpdateChecker::execute(CheckState& state, const CheckEnvironment& environment) {
    // Relaxed order is enough, as lowering the flag publishes no other field.
    state.checkDone.store(false, std::memory_order_relaxed);
    checkNow(state, environment);
}

// The state is captured by reference and must outlive the thread, as the one from
// processCheckState does. The environment is moved into the thread, so its functions are called
// there.
void UpdateChecker::start(CheckState& state, CheckEnvironment environment) {
    // Detached: the program never waits for a checker that may be waiting for the network.
    std::thread([&state, environment = std::move(environment)] {
        execute(state, environment);
    }).detach();
}

} // namespace plexmont
