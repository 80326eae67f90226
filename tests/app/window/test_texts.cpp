// What the programs show and write, compared with transcripts recorded from an earlier build
// (tests/data/texts/*.txt): the output and the files of plexmont-combine and plexmont for a fixed
// set of command lines, and the texts of the windows and their messages at the start and after a
// few actions. Changes meant to stay unseen (renamed classes, functions, widget names or files)
// must leave every transcript as it is; the windows are therefore read by a walk over their
// widget trees that never looks at an object name.
//
// A change that alters what the program shows or writes on purpose records the transcripts again,
// and the difference is read and committed with it:
//     PLEXMONT_WRITE_TEXTS=$PWD/tests/data/texts ctest --test-dir build/dev -R ProgramTexts
// Writing compares nothing, so the tests that wrote are reported as skipped. On a difference, the
// failure shows the differing lines and leaves the whole new transcript in build/.../tests/texts/.
//
// A transcript holds nothing of the machine: the temporary folder, the build and test-data folders,
// the version and the maker's addresses are written <tmp>, <build>, <data>, <version>, <home-page>
// and so on. A written file is told by the SHA-256 of its bytes (a PNG's without the time of
// writing, see withoutWritingTime): two runs write the same bytes. Other versions of the libraries
// can change a transcript with the program unchanged: libjpeg, libpng, libtiff, libwebp,
// libimagequant and ImageMagick (whose messages name its own source lines) the bytes and messages,
// Qt the icons it draws and the labels of its dialogs. The transcripts are then recorded again.
#include "app/appidentity.h"
#include "app/window/mainwindow.h"
#include "app/window/qtprompts.h"
#include "builtinsettings.h"
#include "checkservice.h"
#include "feedbackservice.h"
#include "loopbackserver.h"
#include "platform/shellopener.h"
#include "services/about/aboutbox.h"
#include "services/feedback/feedbackform.h"
#include "services/newversion/updatenotice.h"
#include "testpaths.h"
#include "transcript.h"
#include "windowparts.h"

#include <QAbstractAnimation>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace plexmont {
namespace {

using test::quoted;

// ---- The program's windows as the tests build them, and the fakes that answer them ----
// Only this part names the program's classes; everything after it goes through Qt's.

QString iconName(MessageIcon icon) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // here when MessageIcon grows. A value outside the cases ends up as "unknown" in the
    // transcript.
    switch (icon) {
    case MessageIcon::Error:
        return QStringLiteral("error");
    case MessageIcon::Warning:
        return QStringLiteral("warning");
    case MessageIcon::Information:
        return QStringLiteral("information");
    }
    return QStringLiteral("unknown");
}

// The parameters come as text, title, icon, but the line shows icon, title, text. All three are
// filled in by one arg() call, so a "%1" inside a title or text is not taken for a marker and
// replaced again.
QString messageEvent(const QString& text, const QString& title, MessageIcon icon) {
    return QStringLiteral("message %1 title %2 text %3")
        .arg(iconName(icon), quoted(title), quoted(text));
}

// The windows' dialogs and boxes: each question and box is written into the transcript's events;
// only the save dialog answers, with saveAnswer.
class TranscriptPrompts : public Prompts {
public:
    // Keeps a reference, not a copy: the list must outlive this object. The tests pass the
    // fixture's events_, the same list that RecordingShell gets, so messages, questions and shell
    // requests stay in the order in which they happened.
    explicit TranscriptPrompts(QStringList& events) : events_(events) {}

    void showMessage(const QString& text, const QString& title, MessageIcon icon) override {
        events_ << messageEvent(text, title, icon);
    }
    std::optional<QString> askSavePath() override {
        events_ << QStringLiteral("save dialog");
        // An empty saveAnswer stands for a cancelled dialog. The event is written before this
        // check, so the transcript shows the question either way.
        if (saveAnswer.isEmpty()) {
            return std::nullopt;
        }
        return saveAnswer;
    }
    std::optional<std::uint32_t> askColor(std::uint32_t initial) override {
        // Six hexadecimal digits, filled with zeros on the left and in small letters: 0x80FF is
        // shown as 0x0080ff. The empty answer below plays a cancelled dialog.
        events_ << QStringLiteral("colour dialog from 0x%1").arg(initial, 6, 16, QLatin1Char('0'));
        return std::nullopt;
    }
    QStringList askPictureFiles() override {
        events_ << QStringLiteral("open dialog");
        return {};
    }
    QStringList askFolders(const QString& startFolder) override {
        events_ << QStringLiteral("folder dialog from ") + quoted(startFolder);
        return {};
    }
    bool askYesNo(const QString& text, const QString& title) override {
        events_ << QStringLiteral("question title %1 text %2").arg(quoted(title), quoted(text));
        // The question is always declined, so an action that asks first takes its "no" path in
        // these tests. The "yes" path of the real box is covered in DesktopDialogs.
        return false;
    }
    void beep() override { events_ << QStringLiteral("beep"); }

    // Set by a test before it triggers the action that asks. It stays in force for every later
    // save dialog until it is changed or cleared.
    QString saveAnswer;

private:
    QStringList& events_;
};

// Takes the place of the desktop: requests to open a file, folder or address become events and
// start no other program. Like TranscriptPrompts, it holds a reference to a list that must outlive
// it.
class RecordingShell : public ShellOpener {
public:
    explicit RecordingShell(QStringList& events) : events_(events) {}
    void openFile(const QString& path) override { events_ << "open file " + quoted(path); }
    void showInFileManager(const QString& path) override {
        events_ << "show in file manager " + quoted(path);
    }
    void openUrl(const QUrl& url) override { events_ << "open url " + quoted(url.toString()); }

private:
    QStringList& events_;
};

// The result leaves as a QMainWindow, so the tests reach its contents through Qt alone. They
// declare the prompts and the shell before the window, which makes the window go first when the
// test ends.
std::unique_ptr<QMainWindow> makeMainWindow(Prompts& prompts, ShellOpener& shell,
                                            std::optional<CheckEnvironment> updateCheck = {}) {
    return std::make_unique<MainWindow>(test::windowParts(prompts, shell, std::move(updateCheck)));
}

// The box deletes itself when it closes.
QDialog* makeAboutBox(const QString& programFolder, ShellOpener& shell, Prompts& prompts) {
    // Name and version are fixed here rather than taken from the build. The caller keeps the raw
    // pointer in a QPointer, which turns null once the box has deleted itself.
    return new AboutBox(QStringLiteral("Plexmont"), QStringLiteral("2.1"), programFolder, shell,
                        prompts);
}

// The form deletes itself when it closes.
QDialog* makeFeedbackForm(const QString& serviceHost, Prompts& prompts) {
    return new FeedbackForm(QStringLiteral("Plexmont"), QStringLiteral("Tarnwick - Plexmont"),
                            QStringLiteral("2.1"), serviceHost, {}, prompts);
}

std::unique_ptr<QWidget> makeUpdateNotice(const QString& downloadUrl, ShellOpener& shell) {
    // The icon is drawn in memory, one plain colour at 48 by 48, so the notice depends on no icon
    // file.
    QPixmap icon(48, 48);
    icon.fill(Qt::darkCyan);
    return std::make_unique<UpdateNotice>(QStringLiteral("Plexmont"), QStringLiteral("2.2"),
                                          downloadUrl, QString::fromUtf8(builtin::HomePageUrl),
                                          QIcon(icon), shell);
}

// The real dialogs in place of the fake ones: calls on this object open modal windows and block
// until something answers them, so each needs whenModalOpens beforehand.
std::unique_ptr<Prompts> makeDesktopDialogs() {
    return std::make_unique<QtPrompts>();
}

// ---- Recording ----

// The pictures every case joins, copied from tests/data/texts: a PNG with an alpha gradient, a
// JPEG and a BMP with a blank in its name, each of another odd size, so that centring, the alpha
// and the colour conversions all show in the result.
const QStringList Pictures{QStringLiteral("corner.png"), QStringLiteral("round.jpg"),
                           QStringLiteral("small dots.bmp")};

// A PNG without the chunks that ImageMagick fills with the time of writing (tIME, and the tEXt
// entries "date:create", "date:modify" and "date:timestamp"), which differ on every run; dropped
// names the chunks taken out. Everything else, pixels and settings alike, stays.
QByteArray withoutWritingTime(const QByteArray& png, QStringList& dropped) {
    // The eight bytes that begin every PNG. Data that begins otherwise, such as a JPEG or a BMP,
    // is returned as it came, so callers need not look at the format first.
    static const QByteArray Signature("\x89PNG\r\n\x1a\n", 8);
    if (!png.startsWith(Signature)) {
        return png;
    }
    QByteArray kept = Signature;
    qsizetype at = Signature.size();
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, so even an empty
    // one takes 12 bytes. With fewer left there is no further chunk to read.
    while (at + 12 <= png.size()) {
        // The step through quint8 matters where char is signed: a byte of 0x80 or more would
        // otherwise become a huge number and spoil the length, which is put together with the
        // highest byte first.
        const auto byte = [&](qsizetype i) { return quint32(quint8(png[at + i])); };
        const quint32 length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        // The length counts the data alone. Length bytes 0 0 0 13 give a whole chunk of 25 bytes,
        // so after the signature the next one starts at 8 + 25 = 33.
        const qsizetype whole = 12 + qsizetype(length);
        // A chunk that claims more bytes than are left means the data is not a well-formed PNG.
        // The input then goes back whole, so the hash still covers everything that was written.
        if (at + whole > png.size()) {
            return png;
        }
        const QByteArray type = png.mid(at + 4, 4);
        const QByteArray data = png.mid(at + 8, qsizetype(length));
        if (type == "tIME") {
            dropped << QStringLiteral("tIME");
        } else if (type == "tEXt" && data.startsWith("date:")) {
            // In a tEXt chunk a zero byte parts the keyword from its text. Taking the part before
            // it names the entry, for example "tEXt date:create", and keeps the time itself out of
            // the transcript.
            dropped << QStringLiteral("tEXt ") + QString::fromLatin1(data.left(data.indexOf('\0')));
        } else {
            // Copied together with its length and checksum. Since chunks are kept or dropped
            // whole, no checksum has to be worked out again.
            kept += png.mid(at, whole);
        }
        at += whole;
    }
    // One to eleven stray bytes after the last whole chunk end the loop without reaching the end
    // of the data. The input is then returned unchanged instead of silently losing them.
    return at == png.size() ? kept : png;
}

// "NAME: FORMAT WxH, N bytes, sha256 HASH" for a file the program wrote.
QString describeFile(const QString& path) {
    // A file that cannot be opened gets a line of its own rather than a test failure here; the
    // comparison with the recorded transcript then brings it to light.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QFileInfo(path).fileName() + QStringLiteral(": unreadable");
    }
    QByteArray bytes = file.readAll();
    QStringList dropped;
    // Both the byte count and the hash below are those of the reduced bytes, so for a PNG with
    // dropped chunks the count is smaller than the file on disk.
    bytes = withoutWritingTime(bytes, dropped);
    // The reader opens the file itself and takes format and size from it, independent of the bytes
    // above. For a file it cannot read the format is empty and the size invalid, which comes out
    // as "unknown -1x-1".
    QImageReader reader(path);
    const QSize size = reader.size();
    const QString format = QString::fromLatin1(reader.format());
    // The first arg() fills two markers at once; each later one fills the lowest marker still
    // left. The calls must therefore stay in the order width, height, byte count, hash.
    QString line = QStringLiteral("%1: %2 %3x%4, %5 bytes, sha256 %6")
                       .arg(quoted(QFileInfo(path).fileName()),
                            format.isEmpty() ? QStringLiteral("unknown") : format)
                       .arg(size.width())
                       .arg(size.height())
                       .arg(bytes.size())
                       .arg(QString::fromLatin1(
                           QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
    // Naming the dropped chunks keeps them under test too: if a PNG stops carrying its time of
    // writing, or starts to, this ending changes although the hash may not.
    if (!dropped.isEmpty()) {
        line += QStringLiteral(" without ") + dropped.join(QStringLiteral(", "));
    }
    return line;
}

QString yesNo(bool value) {
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// A word of a command line as a shell would need it.
QString shellWord(const QString& word) {
    // Words made of these characters stay bare, such as #3366CC or --gap. A path ending in "small
    // dots.bmp" is quoted because of its blank, and an empty word because the pattern asks for at
    // least one character.
    static const QRegularExpression Plain(QStringLiteral("^[A-Za-z0-9_./:=,+#-]+$"));
    return Plain.match(word).hasMatch() ? word : quoted(word);
}

// Waits up to ten seconds until the window is visible and no animation below it is running.
// qWaitFor handles events between its checks, which is what lets the animations move on at all.
// Describing a window in mid-animation would give a different transcript from run to run.
void settle(QWidget& window) {
    const bool settled = QTest::qWaitFor(
        [&window] {
            // Counting a hidden window as unsettled lets this also wait for windows that the test
            // never shows itself, such as the update notice.
            if (!window.isVisible()) {
                return false;
            }
            // findChildren searches the whole tree below the window, so animations owned by nested
            // widgets count as well. A paused animation is not stopped and keeps the wait going.
            for (const QAbstractAnimation* animation : window.findChildren<QAbstractAnimation*>()) {
                if (animation->state() != QAbstractAnimation::Stopped) {
                    return false;
                }
            }
            return true;
        },
        10000);
    // An EXPECT, so a window that does not settle fails the test but is still described, and the
    // transcript can show the state it was stuck in.
    EXPECT_TRUE(settled) << "the window did not open and come to rest";
    // One more round for events that the end of the last animation may have posted, before anyone
    // reads the widgets.
    QCoreApplication::processEvents();
}

// For windows that the test has to open itself. Exposure is awaited first, because a window counts
// as visible to Qt before the desktop has put it on the screen.
void showAndSettle(QWidget& window) {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    settle(window);
}

// Answers the next modal window from inside its event loop; a window that never opens fails
// the test after ten seconds.
void whenModalOpens(std::function<void(QWidget&)> answer) {
    // Call this before the action that opens the window: a modal dialog blocks its caller, so the
    // answer has to come from a timer that fires inside the dialog's own loop. Each call serves
    // one window; a second dialog needs a second call.
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout,
                     [timer, answer = std::move(answer), tries = 0]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (modal == nullptr && ++tries < 500) {
                             return;
                         }
                         // Stopped before the answer runs, since the answer may handle events
                         // itself and a second tick would then answer twice. deleteLater rather
                         // than delete, because the timer owns the connection whose lambda is
                         // running, along with its captured answer.
                         timer->stop();
                         timer->deleteLater();
                         if (modal == nullptr) {
                             ADD_FAILURE() << "no modal window opened";
                             return;
                         }
                         answer(*modal);
                     });
    timer->start();
}

// The first widget of type T whose text matches exactly. It throws instead of returning null, so
// callers can use the result at once, and googletest reports the exception as a failure of that
// test alone.
template <typename T> T* widgetWithText(const QWidget& root, const QString& text) {
    for (T* widget : root.findChildren<T*>()) {
        if (widget->text() == text) {
            return widget;
        }
    }
    throw std::runtime_error("no widget with the text " + text.toStdString());
}

// Insists on exactly one match. With two actions of the same text it would be left to chance which
// one a test triggers, so the exception gives the number found, for example "2 actions with the
// text ...".
QAction& actionWithText(const QWidget& root, const QString& text) {
    const QList<QAction*> found = test::actionsWithText(root, text);
    if (found.size() != 1) {
        throw std::runtime_error(std::to_string(found.size()) + " actions with the text " +
                                 text.toStdString());
    }
    return *found.first();
}

// Each test acts on the program, then moves what happened into transcript_: addEvents for what the
// fakes saw, addFileChanges for files, describeWindow for widgets. Under a heading belongs
// whatever was added before the next one, so a step must be flushed before a new heading starts.
// The comparison with the recorded transcript comes last.
class ProgramTexts : public testing::Test {
protected:
    ProgramTexts() {
        // Placeholders are registered before anything is added. The folder paths are cleaned so
        // that a doubled or trailing slash does not keep them from matching the paths in the
        // output.
        transcript_.addPlaceholder(QDir::cleanPath(folder_.path()), QStringLiteral("<tmp>"));
        transcript_.addPlaceholder(test::buildFolder(), QStringLiteral("<build>"));
        transcript_.addPlaceholder(QDir::cleanPath(test::testDataPath({})),
                                   QStringLiteral("<data>"));
        transcript_.addPlaceholder(QStringLiteral(PLEXMONT_PROJECT_VERSION),
                                   QStringLiteral("<version>"));
        // The maker's addresses are chosen when the program is configured.
        const struct {
            const char* address;
            const char* token;
        } addresses[] = {{builtin::HelpBaseUrl, "<help-pages>"},
                         {builtin::HomePageUrl, "<home-page>"},
                         {builtin::CreditsPageUrl, "<credits-page>"},
                         {builtin::UninstallPageUrl, "<uninstall-page>"}};
        for (const auto& a : addresses) {
            transcript_.addPlaceholder(QString::fromUtf8(a.address), QString::fromLatin1(a.token));
        }
        // The host gets its own token because a text can name it without the rest of the address.
        transcript_.addPlaceholder(QUrl(QString::fromUtf8(builtin::HomePageUrl)).host(),
                                   QStringLiteral("<home-host>"));

        for (const QString& name : Pictures) {
            // EXPECT and not ASSERT: the fatal kind returns from the function, which a constructor
            // does not allow.
            EXPECT_TRUE(QFile::copy(test::testDataPath("texts/" + name), folder_.file(name)))
                << name.toStdString();
        }
        // The name promises a PNG but the content is plain text. It shows how the program treats a
        // file that exists and cannot be read as a picture, as opposed to a missing one.
        QFile notes(folder_.file(QStringLiteral("notes.png")));
        EXPECT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("These are notes, not a picture.\n");
        notes.close();
        // Taken after the pictures and the notes are in place, so the first addFileChanges does
        // not report them as written by the program.
        known_ = folder_.entries();
    }

    // The order of Pictures is kept, and with it the order in which they are joined: index 0 is
    // corner.png.
    QStringList picturePaths() const {
        QStringList paths;
        for (const QString& name : Pictures) {
            paths << folder_.file(name);
        }
        return paths;
    }

    void heading(const QString& text) {
        // A blank line parts the sections; the first heading has nothing above it and gets none.
        if (!transcript_.lines().isEmpty()) {
            transcript_.add(QString());
        }
        transcript_.add(QStringLiteral("== ") + text);
    }

    // What the fakes saw since the last call.
    void addEvents() {
        // Added and cleared together, so each event appears once, under the heading of the step
        // that caused it.
        transcript_.add(events_);
        events_.clear();
    }

    // The files that appeared in the temporary folder since the last call, and those that went.
    void addFileChanges() {
        // Names are compared, not contents. A file written again under a name already known leaves
        // no line here, so a step whose output should be described needs a fresh name.
        const QStringList now = folder_.entries();
        for (const QString& name : now) {
            if (!known_.contains(name)) {
                transcript_.add(QStringLiteral("wrote ") + describeFile(folder_.file(name)));
            }
        }
        for (const QString& name : known_) {
            if (!now.contains(name)) {
                transcript_.add(QStringLiteral("removed ") + quoted(name));
            }
        }
        // The new list becomes the base for the next call, so a file is reported for the step that
        // made it and not again.
        known_ = now;
    }

    // Records the command, how it ended, both streams and the file changes. The quoting in the "$"
    // line is for the reader: QProcess gets the untouched argument list and no shell takes part.
    void runProgram(const QString& program, const QStringList& arguments) {
        QStringList words{program};
        for (const QString& argument : arguments) {
            words << shellWord(argument);
        }
        transcript_.add(QStringLiteral("$ ") + words.join(QLatin1Char(' ')));
        QProcess process;
        process.start(test::buildFolder() + QLatin1Char('/') + program, arguments);
        // After the kill, the second wait lets QProcess notice the end, so the exit status below
        // is settled. A killed program is recorded as "crashed" and the failure tells why.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << program.toStdString() << " did not end within two minutes";
        }
        // The exit code has a meaning only after a normal exit, so a crash is recorded without
        // one.
        transcript_.add(process.exitStatus() == QProcess::NormalExit
                            ? QStringLiteral("exit %1").arg(process.exitCode())
                            : QStringLiteral("crashed"));
        // Both streams are read after the end, stdout first. How their lines were mixed while the
        // program ran is therefore not part of the transcript.
        addStream(QStringLiteral("stdout"), process.readAllStandardOutput());
        addStream(QStringLiteral("stderr"), process.readAllStandardError());
        addFileChanges();
    }

    void addStream(const QString& name, const QByteArray& bytes) {
        if (bytes.isEmpty()) {
            return;
        }
        // "a\nb\n" splits into "a", "b" and an empty piece, which shows that the last line was
        // ended and is then removed. "a\nb" leaves no empty piece, and "b" is marked as having no
        // line end. Empty lines in between stay, as quoted empty texts.
        QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        const bool ended = lines.constLast().isEmpty();
        if (ended) {
            lines.removeLast();
        }
        for (qsizetype i = 0; i < lines.size(); ++i) {
            transcript_.add(
                name + QLatin1Char(' ') + quoted(lines[i]) +
                (!ended && i + 1 == lines.size() ? QStringLiteral(" (no line end)") : QString()));
        }
    }

    // The working folder of one test. The pictures are copied in and the outputs written here, so
    // neither the test data nor another test's files are touched.
    test::TempFolder folder_;
    test::Transcript transcript_;
    // Filled by the fakes through their references and emptied by addEvents.
    QStringList events_;
    // The names in the folder at the last addFileChanges, or at the end of the constructor.
    QStringList known_;
};

// ---- The command line ----

TEST_F(ProgramTexts, CommandLinePrograms) {
    const QStringList pictures = picturePaths();
    const auto out = [this](const QString& name) { return folder_.file(name); };

    heading(QStringLiteral("information"));
    for (const char* program : {"plexmont-combine", "plexmont"}) {
        runProgram(QString::fromLatin1(program), {QStringLiteral("--help")});
        runProgram(QString::fromLatin1(program), {QStringLiteral("--version")});
    }

    // With two pictures to a row, the grid leaves the third alone in a second row. Its transparent
    // background also shows what is written where the format has no alpha, as in a JPEG.
    const struct {
        const char* name;
        QStringList options;
    } layouts[] = {
        {"vertical", {"--layout", "vertical"}},
        {"horizontal", {"--layout", "horizontal", "--gap", "4", "--background", "#3366CC"}},
        {"grid",
         {"--layout", "grid", "--per-row", "2", "--gap", "1", "--background", "transparent"}},
    };
    for (const auto& layout : layouts) {
        heading(QStringLiteral("joined %1").arg(QLatin1String(layout.name)));
        for (const char* extension : {"png", "jpg", "tif", "gif", "bmp", "webp"}) {
            // Every layout and format has its own output name, such as grid.webp, which
            // addFileChanges needs to see it as new. The same three pictures always come last,
            // after the options.
            runProgram(QStringLiteral("plexmont-combine"),
                       layout.options +
                           QStringList{"--output",
                                       out(QStringLiteral("%1.%2").arg(QLatin1String(layout.name),
                                                                       QLatin1String(extension)))} +
                           pictures);
        }
    }

    heading(QStringLiteral("partly or not done"));
    const QString dots = folder_.file(QStringLiteral("small dots.bmp"));
    const QString notes = folder_.file(QStringLiteral("notes.png"));
    // The first two put a bad input between two good ones, so the transcript shows whether the
    // rest is still joined. In the too-wide case a gap of 69998 between two pictures of at least
    // one pixel asks for 70000 pixels or more, above the 65535 that a JPEG can hold.
    const QStringList partly[] = {
        {"--output", out("missing-picture.png"), pictures[0], out("missing.png"), dots},
        {"--output", out("not-a-picture.png"), pictures[0], notes, dots},
        {"--output", out("nothing.png"), notes},
        {"--output", out("no such folder/out.png"), pictures[0]},
        {"--layout", "horizontal", "--gap", "69998", "--output", out("too-wide.jpg"), dots, dots},
        {"--output", out("other.xyz"), pictures[0]},
    };
    for (const QStringList& arguments : partly) {
        runProgram(QStringLiteral("plexmont-combine"), arguments);
    }

    heading(QStringLiteral("wrong arguments"));
    // Where an option has a bad value, the output and the picture beside it are good, so the
    // message can only be about that option. "--output" alone lacks its value, while "--output="
    // gives an empty one. Should any of these write x.png after all, runProgram records it.
    const QStringList wrong[] = {
        {},
        {"--output", out("x.png")},
        {"--output"},
        {"--output=", dots},
        {"--layout", "diagonal", "--output", out("x.png"), dots},
        {"--gap", "-1", "--output", out("x.png"), dots},
        {"--per-row", "0", "--output", out("x.png"), dots},
        {"--jobs", "0", "--output", out("x.png"), dots},
        {"--background", "red", "--output", out("x.png"), dots},
        {"--frobnicate", "--output", out("x.png"), dots},
    };
    for (const QStringList& arguments : wrong) {
        runProgram(QStringLiteral("plexmont-combine"), arguments);
    }
    test::expectAsRecorded(QStringLiteral("command-line"), transcript_);
}

// ---- The windows ----

TEST_F(ProgramTexts, MainWindow) {
    // Declared before the window, so both fakes are still there while the window is being
    // destroyed.
    TranscriptPrompts dialogs(events_);
    RecordingShell shell(events_);
    const std::unique_ptr<QMainWindow> window = makeMainWindow(dialogs, shell);
    showAndSettle(*window);
    heading(QStringLiteral("the window"));
    transcript_.add(test::describeWindow(*window));
    addEvents();

    QStatusBar& status = *window->statusBar();
    // The first item view in the tree is taken for the picture list. The check is fatal because
    // the steps below use the pointer without asking again.
    auto* list = window->findChild<QAbstractItemView*>();
    ASSERT_NE(list, nullptr);
    const auto trigger = [&](const QString& text) { actionWithText(*window, text).trigger(); };

    heading(QStringLiteral("Combine with an empty list"));
    trigger(QStringLiteral("&Combine"));
    addEvents();

    heading(QStringLiteral("pictures, a missing name and a text file dropped on the window"));
    // The events below keep a pointer to this object and do not copy it, so it has to live until
    // both have been handled.
    QMimeData dropped;
    QList<QUrl> urls;
    QStringList names = picturePaths();
    // Five names in all: three good pictures, one file that does not exist and one that is no
    // picture.
    names << folder_.file(QStringLiteral("missing.png"))
          << folder_.file(QStringLiteral("notes.png"));
    for (const QString& path : names) {
        urls << QUrl::fromLocalFile(path);
    }
    dropped.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    // Entering comes before dropping, as in a real drag. sendEvent returns after the window has
    // handled the event, so the drop's answer and the fakes' events can be read right away.
    QCoreApplication::sendEvent(window.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window.get(), &drop);
    transcript_.add(QStringLiteral("drop accepted: ") + yesNo(drop.isAccepted()));
    addEvents();
    transcript_.add(test::describeWindow(status));
    transcript_.add(test::describeWindow(*list));

    heading(QStringLiteral("Grid Layout chosen"));
    auto* grid = widgetWithText<QRadioButton>(*window, QStringLiteral("Grid Layout"));
    // click() rather than setChecked(), so that the button sends the same signals as for a user.
    // The parent is described to show the other choices as well, including the one that lost its
    // mark.
    grid->click();
    transcript_.add(test::describeWindow(*grid->parentWidget()));

    heading(QStringLiteral("Combine into a JPEG"));
    // Flushes changes left by earlier steps, so that the next call reports just what this Combine
    // wrote.
    addFileChanges();
    dialogs.saveAnswer = folder_.file(QStringLiteral("window.jpg"));
    trigger(QStringLiteral("&Combine"));
    addEvents();
    addFileChanges();
    transcript_.add(test::describeWindow(status));

    heading(QStringLiteral("Combine cancelled in the save dialog"));
    // Cleared, the fake dialog answers like a cancelled one, and a file written all the same would
    // appear in addFileChanges.
    dialogs.saveAnswer.clear();
    trigger(QStringLiteral("&Combine"));
    addEvents();
    addFileChanges();

    heading(QStringLiteral("White, then a custom background cancelled"));
    // The event of the colour dialog shows which colour the window offers as the start after
    // White. The menu is described afterwards to show which entry is marked once the dialog was
    // cancelled.
    trigger(QStringLiteral("&White"));
    trigger(QStringLiteral("&Custom..."));
    addEvents();
    transcript_.add(test::describeWindow(*actionWithText(*window, "&Background").menu()));

    heading(QStringLiteral("Add Folder cancelled"));
    trigger(QStringLiteral("A&dd Folder"));
    addEvents();
    transcript_.add(test::describeWindow(status));

    heading(QStringLiteral("Online Help"));
    trigger(QStringLiteral("&Online Help"));
    addEvents();

    heading(QStringLiteral("the list's menu on the first entry"));
    // The actions are triggered directly, without opening the menu, so the entry they are to work
    // on has to be made the current one first.
    list->setCurrentIndex(list->model()->index(0, 0));
    for (const char* text : {"Open", "Show in Explorer", "x10"}) {
        trigger(QString::fromLatin1(text));
        addEvents();
    }
    transcript_.add(test::describeWindow(status));
    trigger(QStringLiteral("Delete All"));
    addEvents();
    transcript_.add(test::describeWindow(status));

    heading(QStringLiteral("Send Feedback and About"));
    for (const char* text : {"&Send Feedback...", "&About..."}) {
        // Registered before the trigger, which may not return until the dialog is closed. The
        // first line of the description is enough here, because the contents of both dialogs are
        // recorded by tests of their own.
        whenModalOpens([this](QWidget& modal) {
            transcript_.add(test::describeWindow(modal).constFirst());
            modal.close();
        });
        trigger(QString::fromLatin1(text));
        addEvents();
    }
    test::expectAsRecorded(QStringLiteral("main-window"), transcript_);
}

// The update check through the window: the message marked important, then the notification.
TEST_F(ProgramTexts, MainWindowAnnouncesANewVersion) {
    test::CheckService service;
    // The answer is set before the window exists, so it is ready whenever the check asks for it.
    service.answer(test::checkAnswer("2.2", "1", "Please read this."));
    CheckEnvironment environment =
        test::checkEnvironmentFor(service, folder_.file(QStringLiteral("Plexmont.conf")));
    // A fixed day keeps the result of the check independent of the date on which the test runs.
    environment.today = [] { return QStringLiteral("15/12/2026"); };
    TranscriptPrompts dialogs(events_);
    RecordingShell shell(events_);
    const std::unique_ptr<QMainWindow> window = makeMainWindow(dialogs, shell, environment);

    QWidget* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The notice is looked for among the window's descendants as a visible widget that is
            // a window of its own. Menus are windows to Qt too and are left out. The test passes a
            // condition that stores what it finds, and stops fatally if nothing came within 20
            // seconds.
            for (QWidget* child : window->findChildren<QWidget*>()) {
                if (child->isWindow() && child->isVisible() &&
                    qobject_cast<QMenu*>(child) == nullptr) {
                    notice = child;
                    return true;
                }
            }
            return false;
        },
        20000));
    settle(*notice);
    heading(QStringLiteral("the service's answer"));
    addEvents();
    heading(QStringLiteral("the notification"));
    transcript_.add(test::describeWindow(*notice));
    test::expectAsRecorded(QStringLiteral("main-window-update"), transcript_);
}

TEST_F(ProgramTexts, AboutBox) {
    RecordingShell shell(events_);
    TranscriptPrompts prompts(events_);
    // The temporary folder has no licence file.
    const QPointer<QDialog> box = makeAboutBox(folder_.path(), shell, prompts);
    // The box is shown without its own modal loop, so the test keeps control and can trigger its
    // actions one after another.
    showAndSettle(*box);
    heading(QStringLiteral("the box"));
    transcript_.add(test::describeWindow(*box));
    addEvents();

    for (const char* text : {"Acknowledgements...", "How to uninstall...", "License..."}) {
        heading(QString::fromLatin1(text));
        actionWithText(*box, QString::fromLatin1(text)).trigger();
        addEvents();
    }

    heading(QStringLiteral("OK"));
    widgetWithText<QPushButton>(*box, QStringLiteral("OK"))->click();
    // A deferred deletion waits for an event loop that the test does not run here. It is carried
    // out explicitly, so that the QPointer can tell whether the box really deleted itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    transcript_.add(QStringLiteral("box closed: ") + yesNo(box.isNull()));
    // Cleans up if the box stayed; once it is gone the QPointer gives null, and deleting null does
    // nothing.
    delete box.data();
    test::expectAsRecorded(QStringLiteral("about-box"), transcript_);
}

TEST_F(ProgramTexts, FeedbackForm) {
    test::FeedbackService service;
    TranscriptPrompts prompts(events_);
    const QPointer<QDialog> form = makeFeedbackForm(service.host(), prompts);
    showAndSettle(*form);
    heading(QStringLiteral("the form"));
    transcript_.add(test::describeWindow(*form));

    auto* send = widgetWithText<QPushButton>(*form, QStringLiteral("Send"));
    auto* text = form->findChild<QPlainTextEdit*>();
    auto* email = form->findChild<QLineEdit*>();
    ASSERT_TRUE(text != nullptr && email != nullptr);
    // One line for each request that reached the service, with its fields quoted. Called after
    // every Send, it also shows by its silence that nothing was posted.
    const auto addPosts = [&] {
        for (const QStringList& fields : service.takeRequests()) {
            QStringList shown;
            for (const QString& field : fields) {
                shown << quoted(field);
            }
            transcript_.add(QStringLiteral("posted ") + shown.join(QLatin1Char(' ')));
        }
    };

    heading(QStringLiteral("Send with no text"));
    // A blank, a line end and a tab: not empty, but without anything to read. This shows whether
    // the form looks at more than the length.
    text->setPlainText(QStringLiteral(" \n\t"));
    send->click();
    addEvents();
    addPosts();

    heading(QStringLiteral("Send with a wrong address"));
    text->setPlainText(QStringLiteral("Joins well.\nThanks"));
    email->setText(QStringLiteral("me@home"));
    send->click();
    addEvents();
    addPosts();

    heading(QStringLiteral("I like it! chosen, and the service does not take it"));
    // The label only serves to find the choice; the click goes to the middle of the widget around
    // it, which is what the form offers for clicking.
    QTest::mouseClick(widgetWithText<QLabel>(*form, QStringLiteral("I like it!"))->parentWidget(),
                      Qt::LeftButton);
    // The blanks around the address are deliberate: the posted line shows whether they are sent
    // along.
    email->setText(QStringLiteral(" me@example.com "));
    service.answer("Not now");
    send->click();
    addEvents();
    addPosts();
    // Describes the choice after the refusal, to show whether it is still marked.
    transcript_.add(test::describeWindow(
        *widgetWithText<QLabel>(*form, QStringLiteral("I like it!"))->parentWidget()));

    heading(QStringLiteral("the service takes it"));
    // The accepting answer carries a line end, so the form has to cope with one. Text, address and
    // choice are not set again: this post shows what the form kept after the refusal.
    service.answer("OK\r\n");
    send->click();
    addEvents();
    addPosts();
    // As with the About box, the deletion is carried out here because no event loop runs between
    // the click and the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    transcript_.add(QStringLiteral("form closed: ") + yesNo(form.isNull()));
    delete form.data();
    test::expectAsRecorded(QStringLiteral("feedback-form"), transcript_);
}

TEST_F(ProgramTexts, UpdateNotice) {
    RecordingShell shell(events_);
    const std::unique_ptr<QWidget> notice = makeUpdateNotice({}, shell);
    // The test never calls show(): settle waits for the notice to appear by itself and finish its
    // animation.
    settle(*notice);
    heading(QStringLiteral("the notification"));
    transcript_.add(test::describeWindow(*notice));

    heading(QStringLiteral("the link clicked"));
    QLabel* link = nullptr;
    // The link is told by its text, in any case of letters; if several labels matched, the last
    // one would be taken.
    for (QLabel* label : notice->findChildren<QLabel*>()) {
        if (label->text().contains(QStringLiteral("download"), Qt::CaseInsensitive)) {
            link = label;
        }
    }
    ASSERT_NE(link, nullptr);
    QTest::mouseClick(link, Qt::LeftButton);
    addEvents();
    transcript_.add(QStringLiteral("visible: ") + yesNo(notice->isVisible()));
    test::expectAsRecorded(QStringLiteral("update-notice"), transcript_);
}

// The desktop's own dialogs and message boxes as the program sets them up.
TEST_F(ProgramTexts, DesktopDialogs) {
    const std::unique_ptr<Prompts> dialogs = makeDesktopDialogs();
    // One answer serves all three file dialogs. It writes down how the dialog is set up and then
    // rejects it, so the calls below return as if the user had cancelled.
    const auto fileDialog = [this](QWidget& modal) {
        auto* dialog = qobject_cast<QFileDialog*>(&modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "not a file dialog";
            // Even a wrong window is closed, since the call that opened it would otherwise keep
            // the test waiting.
            modal.close();
            return;
        }
        transcript_.add(QStringLiteral("title ") + quoted(dialog->windowTitle()));
        transcript_.add(QStringLiteral("%1 %2").arg(test::enumKey(dialog->acceptMode()),
                                                    test::enumKey(dialog->fileMode())));
        transcript_.add(QStringLiteral("accept label ") +
                        quoted(dialog->labelText(QFileDialog::Accept)));
        transcript_.add(QStringLiteral("Qt's own dialog: ") +
                        yesNo(dialog->testOption(QFileDialog::DontUseNativeDialog)) +
                        QStringLiteral(", folders only: ") +
                        yesNo(dialog->testOption(QFileDialog::ShowDirsOnly)) +
                        QStringLiteral(", size grip: ") + yesNo(dialog->isSizeGripEnabled()));
        for (const QString& filter : dialog->nameFilters()) {
            transcript_.add(QStringLiteral("filter ") + quoted(filter));
        }
        transcript_.add(QStringLiteral("chosen filter ") + quoted(dialog->selectedNameFilter()));
        transcript_.add(QStringLiteral("default suffix ") + quoted(dialog->defaultSuffix()));
        transcript_.add(QStringLiteral("folder ") + quoted(dialog->directory().absolutePath()));
        dialog->reject();
    };

    heading(QStringLiteral("save dialog"));
    // The file dialogs open in the working folder unless told otherwise.
    const QString workingFolder = QDir::currentPath();
    // Moves into the temporary folder, so that the folder line reads <tmp> and not the place from
    // which the tests were started.
    QDir::setCurrent(folder_.path());
    whenModalOpens(fileDialog);
    // The argument is worked out before add() runs, and the dialog opens and is answered during
    // that time. The lines from fileDialog therefore stand above the "answered" line. The other
    // dialogs below rely on the same order.
    transcript_.add(QStringLiteral("answered: ") + yesNo(dialogs->askSavePath().has_value()));

    heading(QStringLiteral("Add Files dialog"));
    whenModalOpens(fileDialog);
    transcript_.add(QStringLiteral("answer: %1").arg(dialogs->askPictureFiles().size()));

    heading(QStringLiteral("Add Folder dialog"));
    whenModalOpens(fileDialog);
    transcript_.add(QStringLiteral("answer: %1").arg(dialogs->askFolders(folder_.path()).size()));

    // The samples hold what a box could show differently: carriage returns as line breaks,
    // quotation marks, and a tag that would turn bold if the text were taken as rich text. The
    // recorded text format tells which it is.
    const struct {
        const char* text;
        const char* title;
        MessageIcon icon;
    } boxes[] = {
        {"Process completed!\r\rFile Location: /x/y.png", "Success", MessageIcon::Information},
        {"\"a.png\" cannot be converted: <b>no</b>", "ERROR", MessageIcon::Error},
        {"Please read this.", "IMPORTANT", MessageIcon::Warning}};
    for (const auto& box : boxes) {
        heading(QStringLiteral("message box ") + QString::fromLatin1(box.title));
        whenModalOpens([this](QWidget& modal) {
            auto* message = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(message, nullptr);
            // The box fits its text in the desktop's font: its size is no fixed part of it.
            transcript_.add(QStringLiteral("title ") + quoted(message->windowTitle()));
            transcript_.add(QStringLiteral("%1 %2").arg(test::enumKey(message->icon()),
                                                        test::enumKey(message->textFormat())));
            transcript_.add(QStringLiteral("text ") + quoted(message->text()));
            for (const QAbstractButton* button : message->buttons()) {
                transcript_.add(QStringLiteral("button ") + quoted(button->text()));
            }
            // Ends the box's loop, so that showMessage returns and the next box can open.
            message->accept();
        });
        dialogs->showMessage(QString::fromLatin1(box.text), QString::fromLatin1(box.title),
                             box.icon);
    }

    // The question before opening many files, answered with each button in turn.
    const std::pair<QMessageBox::StandardButton, const char*> answers[] = {
        {QMessageBox::Yes, "Yes"}, {QMessageBox::No, "No"}};
    for (const auto& [answer, name] : answers) {
        heading(QStringLiteral("question answered ") + QString::fromLatin1(name));
        // The name is copied into a capture of its own because C++ before C++20 does not allow a
        // structured binding to be captured directly.
        whenModalOpens([this, answer = answer](QWidget& modal) {
            auto* question = qobject_cast<QMessageBox*>(&modal);
            ASSERT_NE(question, nullptr);
            transcript_.add(QStringLiteral("title ") + quoted(question->windowTitle()));
            transcript_.add(QStringLiteral("%1 %2").arg(test::enumKey(question->icon()),
                                                        test::enumKey(question->textFormat())));
            transcript_.add(QStringLiteral("text ") + quoted(question->text()));
            for (const QAbstractButton* button : question->buttons()) {
                transcript_.add(QStringLiteral("button ") + quoted(button->text()));
            }
            // A box may have no default button; the empty text then stands for it.
            transcript_.add(
                QStringLiteral("default ") +
                quoted(question->defaultButton() ? question->defaultButton()->text() : QString()));
            // Clicking the real button, not accept(), checks that Yes and No are told apart by
            // askYesNo: the line added below should differ between the two rounds.
            question->button(answer)->click();
        });
        transcript_.add(
            QStringLiteral("answer: ") +
            yesNo(dialogs->askYesNo(QStringLiteral("Open 11 files?"), QStringLiteral("Plexmont"))));
    }

    heading(QStringLiteral("colour dialog"));
    whenModalOpens([this](QWidget& modal) {
        auto* dialog = qobject_cast<QColorDialog*>(&modal);
        ASSERT_NE(dialog, nullptr);
        // The start colour and the chosen one each have three different parts, 00 80 FF and 33 66
        // CC. Red and blue swapped on the way in or out would show in one of the two lines.
        transcript_.add(QStringLiteral("opens at ") + dialog->currentColor().name());
        dialog->setCurrentColor(QColor(0x33, 0x66, 0xCC));
        dialog->accept();
    });
    const std::optional<std::uint32_t> color = dialogs->askColor(0x0080FF);
    // Eight digits, so the top byte shows as well: 0x3366CC reads 0x003366cc. A missing answer
    // becomes 0xffffffff, which no six-digit colour can equal.
    transcript_.add(
        QStringLiteral("answer 0x%1").arg(color.value_or(0xFFFFFFFF), 8, 16, QLatin1Char('0')));
    // The working folder belongs to the whole process, so it is set back for the tests that run
    // after this one.
    QDir::setCurrent(workingFolder);
    test::expectAsRecorded(QStringLiteral("desktop-dialogs"), transcript_);
}

} // namespace
} // namespace plexmont
