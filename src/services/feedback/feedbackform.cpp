/*
 * A modal dialog that collects a like or dislike, a message and an e-mail address, and sends them
 * to a service. The constructor lays out the controls first and only then sets size, captions and
 * focus. Mouse presses on the two choice panels and Escape in the input controls arrive through
 * the event filter, and the choice lives in two flags that are never both set. Sending turns the
 * controls into request fields, stops early when these are refused, and otherwise waits for the
 * answer, closing the form only when it is accepted.
 */
#include "services/feedback/feedbackform.h"

#include "services/feedback/feedbackmessage.h"
#include "services/windowlook.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>
#include <variant>

namespace plexmont {

namespace {

// Size in logical pixels. The panels with a fixed height take 46 + 30 + 39 = 115 of the 326,
// leaving 211 for the two headings and the message.
constexpr int ClientWidth = 525;
constexpr int ClientHeight = 326;
const QString FeedbackPath = QStringLiteral("php/feedback.php");

// A round face, smiling or frowning, drawn for the two choices so the form needs no image files.
QPixmap faceIcon(bool smiling, qreal devicePixelRatio) {
    // Drawing uses logical coordinates from 0 to 32 whatever the screen scale. At a ratio of 1.5
    // the pixmap holds 48 x 48 real pixels, and setting the ratio on it before painting makes the
    // painter scale by itself.
    constexpr int Side = 32;
    QPixmap pixmap(QSize(Side, Side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap holds undefined pixels, so it is cleared before the round shape is drawn; the
    // corners then show the panel's colour.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(smiling ? QColor(255, 204, 51) : QColor(240, 120, 90));
    // The inset of 2 leaves room for the outline, of which half the pen width, 0.75, falls outside
    // the ellipse.
    painter.drawEllipse(QRectF(2, 2, Side - 4, Side - 4));
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QRectF(10, 10, 4, 5));
    painter.drawEllipse(QRectF(18, 10, 4, 5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(60, 60, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    if (smiling) {
        mouth.moveTo(9, 19);
        // With y growing downwards, a control point below the ends bends the mouth into a smile:
        // its middle lies at (19 + 27) / 2 = 23. The frown puts the control point above instead,
        // with its middle at (24 + 17) / 2 = 20.5.
        mouth.quadTo(16, 27, 23, 19);
    } else {
        mouth.moveTo(9, 24);
        mouth.quadTo(16, 17, 23, 24);
    }
    painter.drawPath(mouth);
    return pixmap;
}

// A letter envelope for the Send button.
QIcon envelopeIcon(qreal devicePixelRatio) {
    constexpr int Side = 24;
    QPixmap pixmap(QSize(Side, Side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 80, 150), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(235, 242, 252));
    const QRectF body(2.5, 5.5, 19, 13);
    painter.drawRect(body);
    // The flap runs from the top corners to a point halfway across, 2.5 + 19 / 2 = 12, and stays
    // an open line, so the brush does not fill it.
    painter.drawPolyline(QPolygonF({body.topLeft(), QPointF(12, 13.5), body.topRight()}));
    return QIcon(pixmap);
}

// The application-starting cursor for as long as the request runs, restored on every way out.
class BusyCursor {
public:
    // Qt keeps override cursors on a stack, so each set needs exactly one restore. That is why the
    // class cannot be copied: a copy would restore once more than was set.
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

// Closing deletes the form, so it must be created with new and not on the stack, and callers must
// not use it after it has closed.
FeedbackForm::FeedbackForm(const QString& productName, const QString& appCaption,
                           const QString& shortVersion, const QString& serviceHost,
                           const RequestOptions& options, Prompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      appCaption_(appCaption), shortVersion_(shortVersion), serviceHost_(serviceHost),
      options_(options), prompts_(prompts) {
    setObjectName(QStringLiteral("feedbackForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFont(windowFont(11, false));
    // Replaces whatever time-out the caller passed. Only the form's own copy of the options
    // changes, and the other options are kept.
    options_.timeoutMs = TimeoutMs;

    // Must come before the captions and the focus below, as it creates the widgets they use.
    buildControls();
    setFixedSize(ClientWidth, ClientHeight);
    centreOnScreen(*this, QGuiApplication::primaryScreen());

    setWindowTitle(productName + QStringLiteral(" feedback"));
    heading_->setText(QStringLiteral("We would really appreciate your feedback."));
    question_->setText(QStringLiteral("What did you like or dislike?"));
    emailLabel_->setText(QStringLiteral("Include my e-mail:"));
    sendButton_->setText(QStringLiteral("Send"));
    messageEdit_->setFocus();
}

FeedbackForm::~FeedbackForm() = default;

// Stacks the rows from top to bottom in one layout without gaps. Widgets get the form or a panel
// as parent, which deletes them, so the pointers kept in members own nothing. Captions other than
// those of the two choices are left to the constructor.
void FeedbackForm::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    choicesPanel_ = new QFrame(this);
    choicesPanel_->setObjectName(QStringLiteral("choicesPanel"));
    choicesPanel_->setFixedHeight(46);
    auto* choices = new QHBoxLayout(choicesPanel_);
    // Each choice panel keeps 3 px around itself, so 6 px lie between the two.
    choices->setContentsMargins(3, 3, 3, 3);
    choices->setSpacing(6);

    // Builds one choice panel, unchosen, and returns it. The picture label comes back through the
    // image reference, so one call fills both the panel member and the face member.
    const auto makeChoice = [this](const QString& name, const QString& imageName,
                                   const QString& caption, bool smiling, QLabel*& image) {
        auto* panel = new QFrame(choicesPanel_);
        panel->setObjectName(name);
        panel->setFrameShape(QFrame::Panel);
        panel->setLineWidth(1);
        panel->setCursor(Qt::PointingHandCursor);
        // The panel paints its own colour whatever the style, so the choice stays visible.
        panel->setAutoFillBackground(true);
        auto* grid = new QGridLayout(panel);
        grid->setContentsMargins(2, 2, 2, 2);
        image = new QLabel(panel);
        image->setObjectName(imageName);
        image->setFixedSize(32, 32);
        image->setScaledContents(true);
        image->setPixmap(faceIcon(smiling, devicePixelRatioF()));
        auto* text = new QLabel(caption, panel);
        text->setFont(windowFont(16, false));
        text->setAlignment(Qt::AlignCenter);
        // Presses on the picture or the caption count as presses on the panel.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Caption and picture share one grid cell: the caption is centred over the whole panel
        // instead of over the space beside the picture.
        grid->addWidget(text, 0, 0);
        grid->addWidget(image, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // A QFrame has no clicked signal, so presses reach the form through its event filter.
        panel->installEventFilter(this);
        showChoice(panel, false);
        return panel;
    };
    likePanel_ = makeChoice(QStringLiteral("likePanel"), QStringLiteral("likeFace"),
                            QStringLiteral("I like it!"), true, likeFace_);
    dislikePanel_ = makeChoice(QStringLiteral("dislikePanel"), QStringLiteral("dislikeFace"),
                               QStringLiteral("I dislike it!"), false, dislikeFace_);
    // The like panel stretches over what is left: 525 - 3 - 3 - 6 - 256 = 257 pixels, so both
    // choices look equally wide.
    dislikePanel_->setFixedWidth(256);
    choices->addWidget(likePanel_, 1);
    choices->addWidget(dislikePanel_);
    root->addWidget(choicesPanel_);

    heading_ = new QLabel(this);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setFont(windowFont(16, false));
    root->addWidget(heading_);
    question_ = new QLabel(this);
    question_->setObjectName(QStringLiteral("question"));
    question_->setFont(windowFont(13, true));
    root->addWidget(question_);

    messageEdit_ = new QPlainTextEdit(this);
    messageEdit_->setObjectName(QStringLiteral("messageEdit"));
    messageEdit_->setFont(windowFont(13, false));
    messageEdit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab leaves the message for the next control instead of inserting a tab character, which the
    // tab order set below relies on.
    messageEdit_->setTabChangesFocus(true);
    messageEdit_->installEventFilter(this);
    connect(messageEdit_, &QPlainTextEdit::textChanged, this, &FeedbackForm::limitMessageLength);
    auto* memoBox = new QVBoxLayout;
    memoBox->setContentsMargins(3, 3, 3, 3);
    memoBox->addWidget(messageEdit_);
    // The only row with a stretch factor, so the message takes the height that the other rows
    // leave.
    root->addLayout(memoBox, 1);

    emailPanel_ = new QFrame(this);
    emailPanel_->setObjectName(QStringLiteral("emailPanel"));
    emailPanel_->setFixedHeight(30);
    auto* emailRow = new QHBoxLayout(emailPanel_);
    emailRow->setContentsMargins(0, 0, 0, 0);
    emailRow->setSpacing(0);
    emailLabel_ = new QLabel(emailPanel_);
    emailLabel_->setObjectName(QStringLiteral("emailLabel"));
    emailLabel_->setFont(windowFont(13, false));
    // 107 pixels fit the caption in Tahoma; where another font stands in, the label widens so
    // that the caption is never cut.
    emailLabel_->setMinimumWidth(107);
    emailLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    emailEdit_ = new QLineEdit(emailPanel_);
    emailEdit_->setObjectName(QStringLiteral("emailEdit"));
    emailEdit_->setFont(windowFont(13, false));
    emailEdit_->setMaxLength(MaxEmailLength);
    emailEdit_->installEventFilter(this);
    emailRow->addWidget(emailLabel_);
    emailRow->addWidget(emailEdit_, 1);
    root->addWidget(emailPanel_);

    buttonPanel_ = new QFrame(this);
    buttonPanel_->setObjectName(QStringLiteral("buttonPanel"));
    buttonPanel_->setFixedHeight(39);
    auto* buttonRow = new QHBoxLayout(buttonPanel_);
    // The margins leave 39 - 3 - 3 = 33 pixels, exactly the height of the button.
    buttonRow->setContentsMargins(0, 3, 3, 3);
    buttonRow->addStretch(1);
    sendButton_ = new QPushButton(buttonPanel_);
    sendButton_->setObjectName(QStringLiteral("sendButton"));
    sendButton_->setFont(windowFont(16, false));
    sendButton_->setFixedSize(172, 33);
    sendButton_->setIcon(envelopeIcon(devicePixelRatioF()));
    sendButton_->setIconSize(QSize(24, 24));
    sendButton_->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding-left: 5px; }"));
    // Enter never sends: in the text it breaks the line, elsewhere it does nothing.
    sendButton_->setAutoDefault(false);
    sendButton_->setDefault(false);
    sendButton_->installEventFilter(this);
    connect(sendButton_, &QPushButton::clicked, this, &FeedbackForm::send);
    buttonRow->addWidget(sendButton_);
    root->addWidget(buttonPanel_);

    setTabOrder(messageEdit_, emailEdit_);
    setTabOrder(emailEdit_, sendButton_);
}

// Sees events of the watched controls before they do; returning true stops an event there. Presses
// with any mouse button on a choice panel are used up, though only the left one changes the
// choice.
bool FeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    // Qt reports the second press of a quick pair as a double click instead of a press. Both types
    // are handled, so two fast clicks switch a choice on and off again.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (watched == likePanel_) {
            likePressed(button);
            return true;
        }
        if (watched == dislikePanel_) {
            dislikePressed(button);
            return true;
        }
    }
    // In the send button, the message and the e-mail field, Escape closes the form, and is used up
    // so that nothing else reacts to it.
    if (event->type() == QEvent::KeyPress &&
        (watched == sendButton_ || watched == messageEdit_ || watched == emailEdit_)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Toggles the like choice. Choosing it clears the other, while pressing it again leaves neither
// chosen, which is sent as no opinion. Both panels are repainted, since one press can change both.
void FeedbackForm::likePressed(Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        return;
    }
    likeChosen_ = !likeChosen_;
    if (likeChosen_) {
        dislikeChosen_ = false;
    }
    showChoice(likePanel_, likeChosen_);
    showChoice(dislikePanel_, dislikeChosen_);
}

// Mirror of likePressed. With like chosen, a first press moves the choice to dislike and a second
// leaves none; the two must stay alike to keep the flags exclusive.
void FeedbackForm::dislikePressed(Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        return;
    }
    dislikeChosen_ = !dislikeChosen_;
    if (dislikeChosen_) {
        likeChosen_ = false;
    }
    showChoice(likePanel_, likeChosen_);
    showChoice(dislikePanel_, dislikeChosen_);
}

// Shows a state without storing it; the flags are the truth. Colours are read from the application
// palette on each call, not from the panel, so that unchoosing brings the plain colours back. The
// caption label inherits the text colour from its panel.
void FeedbackForm::showChoice(QFrame* panel, bool chosen) {
    const QPalette system = QApplication::palette();
    QPalette colors = panel->palette();
    colors.setColor(QPalette::Window,
                    system.color(chosen ? QPalette::Highlight : QPalette::Button));
    colors.setColor(QPalette::WindowText,
                    system.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(colors);
    panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
}

// Runs on every change of the text. Its own removal below changes the text again and so calls it
// once more, but that nested call finds the length within the limit and returns at once.
void FeedbackForm::limitMessageLength() {
    // The document counts a final paragraph separator that the user never typed: an empty message
    // has a count of 1, hence the subtraction.
    if (messageEdit_->document()->characterCount() - 1 <= MaxTextLength) {
        return;
    }
    // Typing or pasting past the limit keeps the first MaxTextLength characters.
    QTextCursor cursor(messageEdit_->document());
    cursor.setPosition(MaxTextLength);
    // Keeping the anchor at the limit while moving to the end selects exactly the surplus, which
    // is then removed.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    messageEdit_->moveCursor(QTextCursor::End);
}

// Runs from start to end on the calling thread: the form waits until the request returns or
// throws. Input that is refused never reaches the network.
void FeedbackForm::send() {
    FeedbackInput input;
    // The flags exclude each other, so the order of the tests does not matter; with neither set
    // the opinion is None.
    input.opinion = likeChosen_      ? FeedbackOpinion::Like
                    : dislikeChosen_ ? FeedbackOpinion::Dislike
                                     : FeedbackOpinion::None;
    input.text = messageEdit_->toPlainText();
    input.email = emailEdit_->text();
    const std::variant<FieldList, FeedbackRefusal> composed =
        composeFeedback(input, appCaption_, shortVersion_);
    // A refusal puts the focus on the field to correct and leaves all input in place. An empty
    // text gives only a beep, a bad address a message.
    if (const auto* refusal = std::get_if<FeedbackRefusal>(&composed)) {
        switch (*refusal) {
        case FeedbackRefusal::EmptyText:
            messageEdit_->setFocus();
            prompts_.beep();
            break;
        case FeedbackRefusal::InvalidEmail:
            emailEdit_->setFocus();
            prompts_.showMessage(QStringLiteral("Invalid e-mail address!"),
                                 QStringLiteral("Failure"), MessageIcon::Error);
            break;
        }
        return;
    }
    const FieldList& fields = std::get<FieldList>(composed);

    bool received = false;
    try {
        // Lives only inside the try block, so the normal cursor is back before either message
        // below appears, also after an exception.
        const BusyCursor busy;
        // Why an attempt failed does not matter to the user: only a received answer counts.
        received =
            feedbackAccepted(sendVendorRequest(serviceHost_, FeedbackPath, fields, options_).text);
    } catch (const std::exception&) {
        received = false;
    }

    if (received) {
        prompts_.showMessage(QStringLiteral("Your feedback is received.\r\rThank you!"),
                             QStringLiteral("Success"), MessageIcon::Information);
        // Comes after the message and as the last step, because closing also gives the form up for
        // deletion.
        close();
    } else {
        // The form stays as it is, so the user can press Send again later.
        prompts_.showMessage(QStringLiteral("Something went wrong. Your feedback could not be "
                                            "delivered.\r\rPlease try again later."),
                             QStringLiteral("Failure"), MessageIcon::Error);
    }
}

} // namespace plexmont
