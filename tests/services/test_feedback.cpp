// The feedback form: the address check, the choice panels, the keys, and Send against a service
// played by a plain HTTP server on the loopback interface.
#include "feedbackservice.h"
#include "loopbackserver.h"
#include "recordingwindow.h"
#include "services/feedback/feedbackform.h"
#include "services/feedback/feedbackmessage.h"
#include "services/feedback/isvalidemail.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <variant>
#include <vector>

namespace plexmont {
namespace {

// ---------------------------------------------------------------------------------------------
// The address check

struct EmailCase {
    const char* address; // UTF-8
    bool valid;
};

// Taken together, the cases ask for exactly one "@" with something before it, a host part that is
// not empty before its first dot, ASCII characters throughout, and a letter or digit at the very
// end. An underscore passes before the "@" but not in the ending.
TEST(IsValidEmailTest, AcceptsAndRejectsWholeAddresses) {
    const EmailCase cases[] = {
        {"first.last+news_letter@mail.example.com", true},
        {"a@b.c", true},
        {"User-9@Example-Host.COM", true},
        {"x@host.a-b", true},    // hyphens may follow the dot when a letter or digit ends it
        {"x@host..com", true},   // dots after the first one are not checked further
        {"x@host.co.uk1", true}, // a digit may end the address
        {"user@localhost", false},
        {"user@example.com.", false},
        {"user@@example.com", false},
        {"us@er@example.com", false},
        {"j\xc3\xbcrgen@example.com", false},
        {"user@ex\xc3\xa4mple.com", false},
        {"user@.com", false},
        {"@example.com", false},
        {"user@example.c_m", false},
        {"user@example.com-", false},
        {"a b@example.com", false},
        {" user@example.com", false},  // the form trims; the check itself does not
        {"user@example.com\n", false}, // "$" would allow a final line feed
        {"user@example.com\nx@y.z", false},
        {"", false},
    };
    for (const EmailCase& c : cases) {
        // Decoding from UTF-8 turns the byte pairs into single non-ASCII letters, which is what
        // the check has to refuse.
        EXPECT_EQ(isValidEmail(QString::fromUtf8(c.address)), c.valid) << '"' << c.address << '"';
    }
}

TEST(IsValidEmailTest, SameResultsFromSeveralThreads) {
    std::vector<std::thread> threads;
    // The threads only count, and the one assertion runs after the join, so a failure is reported
    // once instead of up to 8000 times.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong] {
            for (int i = 0; i < 2000; ++i) {
                // One good and one bad address in turn: if calls shared matching state, a result
                // from another thread would show up as a wrong answer.
                if (!isValidEmail(QStringLiteral("a.b@c.de")) ||
                    isValidEmail(QStringLiteral("a.b@cde"))) {
                    ++wrong;
                }
            }
        });
    }
    // Joining comes before the count is read, and before the vector is destroyed: destroying a
    // thread that is still joinable ends the program.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
}

// White space around the answer is ignored, but what remains has to be exactly "OK", in capitals
// and with no second line. A null string, as from an empty answer, is no success.
TEST(FeedbackAcceptedTest, OnlyOkAloneCounts) {
    EXPECT_TRUE(feedbackAccepted(QStringLiteral("OK")));
    EXPECT_TRUE(feedbackAccepted(QStringLiteral("OK\r\n")));
    EXPECT_TRUE(feedbackAccepted(QStringLiteral("\r\n  OK \n\n")));
    EXPECT_FALSE(feedbackAccepted(QStringLiteral("ok")));
    EXPECT_FALSE(feedbackAccepted(QStringLiteral("OK!")));
    EXPECT_FALSE(feedbackAccepted(QStringLiteral("OK\r\nmore")));
    EXPECT_FALSE(feedbackAccepted(QString()));
}

// ---------------------------------------------------------------------------------------------
// The message composed from the form's input

TEST(ComposeFeedbackTest, FieldsOrTheRefusal) {
    // The three fields that open each accepted message, in the order they are sent; the cases add
    // the feedback field and, where there is an address, the email field.
    const QStringList head{"cmd=feedback", "appname=TARNWICK - Plexmont", "version=2.4"};
    struct Case {
        const char* name;
        FeedbackInput input;
        // Holds either the complete list of fields or the reason for refusing, in the same order
        // of alternatives as the result of composeFeedback, since the two indexes are compared
        // below.
        std::variant<QStringList, FeedbackRefusal> expected;
    };
    // The opinion line ends in a bare CR, while line feeds within the text become CR LF. So
    // "Nice\nwork\n" gives "Nice\r\nwork" behind the opinion: the last line feed is trimmed away,
    // the inner one converted.
    const Case cases[] = {
        {"liked, lines end in CR LF",
         {FeedbackOpinion::Like, "Nice\nwork\n", ""},
         head + QStringList{"feedback=I like it!\rNice\r\nwork"}},
        {"disliked, text and address trimmed of blanks and controls",
         {FeedbackOpinion::Dislike, "\t\x07 slow \x1b\n", "  a.b@example.org\x01 "},
         head + QStringList{"feedback=I dislike it!\rslow", "email=a.b@example.org"}},
        {"no opinion, no opinion line",
         {FeedbackOpinion::None, "hi", ""},
         head + QStringList{"feedback=hi"}},
        {"a blank address is no address",
         {FeedbackOpinion::None, "hi", " \t "},
         head + QStringList{"feedback=hi"}},
        {"inner blank lines stay",
         {FeedbackOpinion::None, "a\n\n b", ""},
         head + QStringList{"feedback=a\r\n\r\n b"}},
        {"blank text", {FeedbackOpinion::Like, " \n\t\x01\n", ""}, FeedbackRefusal::EmptyText},
        {"blank text is refused before a bad address",
         {FeedbackOpinion::None, "", "not an address"},
         FeedbackRefusal::EmptyText},
        {"bad address",
         {FeedbackOpinion::None, "hi", "user@localhost"},
         FeedbackRefusal::InvalidEmail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto composed =
            composeFeedback(c.input, QStringLiteral("TARNWICK - Plexmont"), QStringLiteral("2.4"));
        // Has to stop the case here: with different alternatives the std::get calls below would
        // throw.
        ASSERT_EQ(composed.index(), c.expected.index());
        if (const auto* fields = std::get_if<FieldList>(&composed)) {
            EXPECT_EQ(*fields, std::get<QStringList>(c.expected));
        } else {
            EXPECT_EQ(std::get<FeedbackRefusal>(composed), std::get<FeedbackRefusal>(c.expected));
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The service and the prompts

// A loopback port that is bound but never listens: every connection to it is refused at once.
class RefusingPort {
public:
    RefusingPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays 0, which asks the system for any free one. getsockname then writes the
        // chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            throw std::runtime_error("cannot bind a loopback port");
        }
        // The port is stored in network byte order and has to be converted before it can be used
        // as a number.
        port_ = ntohs(address.sin_port);
    }
    // The socket stays open as long as the object lives, so no other program can be given the port
    // and start answering on it.
    ~RefusingPort() { ::close(socket_); }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int socket_;
    int port_ = 0;
};

const QString SuccessText = QStringLiteral("Your feedback is received.\r\rThank you!");
const QString FailureText = QStringLiteral(
    "Something went wrong. Your feedback could not be delivered.\r\rPlease try again later.");

// ---------------------------------------------------------------------------------------------
// The form

class FeedbackFormTest : public testing::Test {
protected:
    // A shown form that posts to the loopback service (through a failing secure attempt).
    QPointer<FeedbackForm> openForm() { return openForm(service_.host(), {}); }

    // The form has no parent and frees itself when closed; the QPointer tells the test whether it
    // is still there. Passing host and options lets a test choose the ports of both attempts.
    QPointer<FeedbackForm> openForm(const QString& host, RequestOptions options) {
        QPointer<FeedbackForm> form =
            new FeedbackForm(QStringLiteral("Plexmont"), QStringLiteral("Tarnwick - Plexmont"),
                             QStringLiteral("2.1"), host, options, prompts_);
        form->show();
        return form;
    }

    template <typename T> static T* part(FeedbackForm* form, const char* name) {
        auto* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    static void clickPanel(FeedbackForm* form, const char* name,
                           Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(part<QFrame>(form, name), button);
    }

    // Sets both fields directly, without key events. Leaving out the address empties that field.
    static void type(FeedbackForm* form, const QString& text, const QString& email = {}) {
        part<QPlainTextEdit>(form, "messageEdit")->setPlainText(text);
        part<QLineEdit>(form, "emailEdit")->setText(email);
    }

    // The tests read the requests and messages right after this call without waiting, so the form
    // has to finish the whole exchange, prompt included, before the click returns.
    static void send(FeedbackForm* form) {
        QTest::mouseClick(part<QPushButton>(form, "sendButton"), Qt::LeftButton);
    }

    // True once the form has closed and deleted itself.
    static bool gone(QPointer<FeedbackForm>& form) {
        // A form that closes itself is deleted by a posted event that waits for the event loop.
        // Handling those events here makes the deletion happen now, so the pointer below is up to
        // date without any waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return form.isNull();
    }

    void TearDown() override {
        // Clears away forms a test left open, for instance after a failed ASSERT. They were given
        // prompts_, so they have to go before the fixture's members do. The list is a copy, so
        // deleting widgets does not disturb the loop.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<FeedbackForm*>(widget) != nullptr) {
                delete widget;
            }
        }
    }

    // A new service for every test, so requests() starts out empty; within a test it keeps
    // counting across cases.
    test::FeedbackService service_;
    test::RecordingPrompts prompts_;
};

TEST_F(FeedbackFormTest, ShowsItsTextsAtItsSize) {
    QPointer<FeedbackForm> form = openForm();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Plexmont feedback"));
    EXPECT_EQ(form->size(), QSize(525, 326));
    EXPECT_EQ(part<QLabel>(form, "heading")->text(),
              QStringLiteral("We would really appreciate your feedback."));
    EXPECT_EQ(part<QLabel>(form, "question")->text(),
              QStringLiteral("What did you like or dislike?"));
    EXPECT_EQ(part<QLabel>(form, "emailLabel")->text(), QStringLiteral("Include my e-mail:"));
    EXPECT_EQ(part<QPushButton>(form, "sendButton")->text(), QStringLiteral("Send"));
    EXPECT_EQ(part<QPushButton>(form, "sendButton")->size(), QSize(172, 33));
    EXPECT_EQ(part<QFrame>(form, "dislikePanel")->width(), 256);
    EXPECT_EQ(part<QLineEdit>(form, "emailEdit")->maxLength(), 100);
    // gone() depends on this attribute: without it, a closed form would only be hidden and never
    // count as gone.
    EXPECT_TRUE(form->testAttribute(Qt::WA_DeleteOnClose));
}

TEST_F(FeedbackFormTest, ChoicePanelsToggleWithTheLeftButtonOnly) {
    QPointer<FeedbackForm> form = openForm();
    auto* like = part<QFrame>(form, "likePanel");
    // Taken from the application's palette, so the test holds under any color scheme.
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);

    clickPanel(form, "likePanel");
    EXPECT_TRUE(form->likeChosen());
    EXPECT_EQ(like->palette().color(QPalette::Window), highlight);
    EXPECT_EQ(like->frameShadow(), QFrame::Sunken);
    // A second click on the chosen panel takes the choice back, so that neither panel is chosen.
    clickPanel(form, "likePanel");
    EXPECT_FALSE(form->likeChosen());
    EXPECT_FALSE(form->dislikeChosen());
    EXPECT_NE(like->palette().color(QPalette::Window), highlight);
    EXPECT_EQ(like->frameShadow(), QFrame::Raised);

    clickPanel(form, "likePanel");
    // Choosing one panel drops the other, so both are never chosen at once.
    clickPanel(form, "dislikePanel");
    EXPECT_FALSE(form->likeChosen());
    EXPECT_TRUE(form->dislikeChosen());

    // With "dislike" chosen, a right click that counted would show on either panel: the first
    // would switch to "like", the second would clear the choice.
    clickPanel(form, "likePanel", Qt::RightButton);
    clickPanel(form, "dislikePanel", Qt::RightButton);
    EXPECT_FALSE(form->likeChosen());
    EXPECT_TRUE(form->dislikeChosen());
}

TEST_F(FeedbackFormTest, EscapeClosesFromTextEmailAndSend) {
    // The text field, the address field and the button handle keys in their own ways, so Escape
    // has to reach the form from each of them.
    for (const char* name : {"messageEdit", "emailEdit", "sendButton"}) {
        QPointer<FeedbackForm> form = openForm();
        QTest::keyClick(part<QWidget>(form, name), Qt::Key_Escape);
        EXPECT_TRUE(gone(form)) << name;
    }
    EXPECT_TRUE(service_.requests().empty());
}

TEST_F(FeedbackFormTest, EnterNeverSends) {
    QPointer<FeedbackForm> form = openForm();
    auto* memo = part<QPlainTextEdit>(form, "messageEdit");
    memo->setPlainText(QStringLiteral("Nice"));
    // setPlainText leaves the cursor at the start, where Return would give "\nNice" instead of the
    // text expected below.
    memo->moveCursor(QTextCursor::End);
    QTest::keyClick(memo, Qt::Key_Return);
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Nice\n"));
    // Return in a one-line field commonly presses a dialog's default button; here it must neither
    // send nor close.
    QTest::keyClick(part<QLineEdit>(form, "emailEdit"), Qt::Key_Return);
    EXPECT_TRUE(service_.requests().empty());
    EXPECT_FALSE(gone(form));
}

TEST_F(FeedbackFormTest, TextIsCutAtTenThousandCharacters) {
    QPointer<FeedbackForm> form = openForm();
    auto* memo = part<QPlainTextEdit>(form, "messageEdit");
    // Set in one go, as a paste would do, so the limit cannot rest on counting keystrokes. The
    // last 50 characters are dropped.
    memo->setPlainText(QString(10050, QLatin1Char('x')));
    EXPECT_EQ(memo->toPlainText().size(), 10000);
}

TEST_F(FeedbackFormTest, SendsFieldsInOrderWithTheTrimmedAddress) {
    QPointer<FeedbackForm> form = openForm();
    clickPanel(form, "likePanel");
    type(form, QStringLiteral("Great"), QStringLiteral("  first.last+x_y@mail.example.com "));
    send(form);

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              QStringList({"cmd=feedback", "appname=Tarnwick - Plexmont", "version=2.1",
                           "feedback=I like it!\rGreat", "email=first.last+x_y@mail.example.com"}));
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, SuccessText);
    EXPECT_EQ(prompts_.messages[0].title, QStringLiteral("Success"));
    EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Information);
    // A busy cursor left set would cover the whole application, so none may remain once the
    // sending is over.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(gone(form));
}

TEST_F(FeedbackFormTest, WithoutAddressFourFieldsAndTheTrimmedText) {
    QPointer<FeedbackForm> form = openForm();
    clickPanel(form, "dislikePanel");
    // Blanks, tabs and line feeds go from both ends while the inner line break stays as CR LF. The
    // "&", "%" and "=" would split or change the field if it were posted without encoding. An
    // address of blanks counts as none, hence four fields.
    type(form, QStringLiteral("\n  Too slow,\nb\u00e4d & 100% = \"meh\"\n\n\t"),
         QStringLiteral("   "));
    send(form);

    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0],
              QStringList({"cmd=feedback", "appname=Tarnwick - Plexmont", "version=2.1",
                           QString::fromUtf8("feedback=I dislike it!\rToo slow,\r\nb\u00e4d & "
                                             "100% = \"meh\"")}));
}

TEST_F(FeedbackFormTest, NoChoiceNoChoiceLine) {
    QPointer<FeedbackForm> form = openForm();
    type(form, QStringLiteral("Fine"));
    send(form);
    const auto requests = service_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // value() gives an empty string when there is no fourth field, so a short request fails the
    // comparison instead of ending the run.
    EXPECT_EQ(requests[0].value(3), QStringLiteral("feedback=Fine"));
}

TEST_F(FeedbackFormTest, AnswerDecidesSuccessAndFailureKeepsTheInput) {
    const struct {
        const char* answer;
        bool received;
    } cases[] = {
        {"OK", true},     {"OK\r\n", true},         {"OK\n", true},
        {"  OK  ", true}, {"\r\nOK\r\n\r\n", true}, {"ok", false},
        {"OK!", false},   {"OK\r\nsecond", false},  {"", false},
        {"NO", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        service_.answer(c.answer);
        // The prompts are shared by all cases of the test, so the last case's message has to go
        // before the count below.
        prompts_.messages.clear();
        QPointer<FeedbackForm> form = openForm();
        clickPanel(form, "likePanel");
        type(form, QStringLiteral("Works"), QStringLiteral("me@example.org"));
        send(form);

        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, c.received ? SuccessText : FailureText);
        EXPECT_EQ(prompts_.messages[0].title,
                  c.received ? QStringLiteral("Success") : QStringLiteral("Failure"));
        EXPECT_EQ(prompts_.messages[0].icon,
                  c.received ? MessageIcon::Information : MessageIcon::Error);
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
        // Only an accepted answer closes the form. After a refused one it stays open with choice,
        // text and address as they were, so the user can try again.
        EXPECT_EQ(gone(form), c.received);
        if (!c.received) {
            EXPECT_TRUE(form->isVisible());
            EXPECT_TRUE(form->likeChosen());
            EXPECT_EQ(part<QPlainTextEdit>(form, "messageEdit")->toPlainText(),
                      QStringLiteral("Works"));
            EXPECT_EQ(part<QLineEdit>(form, "emailEdit")->text(), QStringLiteral("me@example.org"));
            // A form kept open by a failure is removed here, so the next case starts without it.
            delete form;
        }
    }
}

TEST_F(FeedbackFormTest, SecureAttemptRefusedPlainAttemptAnswers) {
    RefusingPort refusing;
    RequestOptions options;
    // The secure attempt meets a port that refuses at once, so the request has to arrive through
    // the plain one. The RefusingPort is declared before the form and stays bound while the form
    // is sending.
    options.securePort = refusing.port();
    options.plainPort = service_.port();
    QPointer<FeedbackForm> form = openForm(QStringLiteral("127.0.0.1"), options);
    type(form, QStringLiteral("Hello"));
    send(form);

    EXPECT_EQ(service_.requests().size(), 1u);
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, SuccessText);
    EXPECT_TRUE(gone(form));
}

TEST_F(FeedbackFormTest, BothAttemptsRefusedIsAFailureAndTheFormCanSendAgain) {
    RefusingPort refusing;
    RequestOptions options;
    options.securePort = refusing.port();
    // Nothing listens on the port, so one RefusingPort serves for both attempts.
    options.plainPort = refusing.port();
    QPointer<FeedbackForm> form = openForm(QStringLiteral("127.0.0.1"), options);
    clickPanel(form, "dislikePanel");
    type(form, QStringLiteral("Hello"), QStringLiteral("a@b.cd"));
    send(form);
    // Two refused attempts make one message, not one each.
    ASSERT_EQ(prompts_.messages.size(), 1u);
    EXPECT_EQ(prompts_.messages[0].text, FailureText);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(gone(form));
    EXPECT_TRUE(form->dislikeChosen());
    EXPECT_EQ(part<QPlainTextEdit>(form, "messageEdit")->toPlainText(), QStringLiteral("Hello"));
    EXPECT_EQ(part<QLineEdit>(form, "emailEdit")->text(), QStringLiteral("a@b.cd"));
    send(form); // pressing Send again tries again
    // The list was not cleared in between, so 2 means one more message for the second try.
    EXPECT_EQ(prompts_.messages.size(), 2u);
}

TEST_F(FeedbackFormTest, BlankTextSendsNothingBeepsAndFocusesTheText) {
    QPointer<FeedbackForm> form = openForm();
    clickPanel(form, "likePanel");
    type(form, QStringLiteral("  \n\t\n  "), QStringLiteral("me@example.org"));
    // Puts the focus elsewhere first; otherwise the check below could pass without the form having
    // moved it.
    part<QLineEdit>(form, "emailEdit")->setFocus();
    send(form);
    EXPECT_TRUE(service_.requests().empty());
    // Blank text is answered with a beep alone; a message box is kept for a bad address or a
    // failed sending.
    EXPECT_EQ(prompts_.beeps, 1);
    EXPECT_TRUE(prompts_.messages.empty());
    // Asks the form for its own focus widget, which is known even when the window is not the
    // active one.
    EXPECT_EQ(form->focusWidget(), part<QWidget>(form, "messageEdit"));
    EXPECT_FALSE(gone(form));
}

TEST_F(FeedbackFormTest, BadAddressSendsNothingAndFocusesTheAddress) {
    for (const char* address :
         {"user@localhost", "user@example.com.", "j\xc3\xbcrgen@example.com"}) {
        SCOPED_TRACE(address);
        prompts_.messages.clear();
        QPointer<FeedbackForm> form = openForm();
        type(form, QStringLiteral("Text"), QString::fromUtf8(address));
        part<QPlainTextEdit>(form, "messageEdit")->setFocus();
        send(form);
        // The service is never cleared in this loop, so this covers the earlier addresses as well.
        EXPECT_TRUE(service_.requests().empty());
        ASSERT_EQ(prompts_.messages.size(), 1u);
        EXPECT_EQ(prompts_.messages[0].text, QStringLiteral("Invalid e-mail address!"));
        EXPECT_EQ(prompts_.messages[0].title, QStringLiteral("Failure"));
        EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::Error);
        EXPECT_EQ(form->focusWidget(), part<QWidget>(form, "emailEdit"));
        // The refused address stays as it was typed, ready to be corrected.
        EXPECT_EQ(part<QLineEdit>(form, "emailEdit")->text(), QString::fromUtf8(address));
        EXPECT_FALSE(gone(form));
        delete form;
    }
}

} // namespace
} // namespace plexmont
