#include "services/feedback/feedbackform.h"

#include "services/check/answer.h"
#include "services/feedback/isvalidemail.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextCursor>
#include <QVBoxLayout>
#include <exception>

namespace plexmont {

namespace {

constexpr int ClientWidth = 525;
constexpr int ClientHeight = 326;
const QString FeedbackPath = QStringLiteral("php/feedback.php");

QFont tahoma(int pixelSize, bool bold = false) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// White space and control characters at both ends go, as the user never means them.
QString trimBlanksAndControls(const QString& text) {
    const auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin))) {
        ++begin;
    }
    while (end > begin && blank(text.at(end - 1))) {
        --end;
    }
    return text.mid(begin, end - begin);
}

// A round face, smiling or frowning, drawn for the two choices so the form needs no image files.
QPixmap faceIcon(bool smiling, qreal devicePixelRatio) {
    constexpr int side = 32;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(60, 60, 60), 1.5));
    painter.setBrush(smiling ? QColor(255, 204, 51) : QColor(240, 120, 90));
    painter.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    painter.setBrush(QColor(60, 60, 60));
    painter.drawEllipse(QRectF(10, 10, 4, 5));
    painter.drawEllipse(QRectF(18, 10, 4, 5));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(60, 60, 60), 2.0, Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    if (smiling) {
        mouth.moveTo(9, 19);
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
    constexpr int side = 24;
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 80, 150), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(QColor(235, 242, 252));
    const QRectF body(2.5, 5.5, 19, 13);
    painter.drawRect(body);
    painter.drawPolyline(QPolygonF({body.topLeft(), QPointF(12, 13.5), body.topRight()}));
    return QIcon(pixmap);
}

// The application-starting cursor for as long as the request runs, restored on every way out.
class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(QCursor(Qt::BusyCursor)); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

void MessageBoxPrompts::showMessage(QWidget* parent, const QString& text, const QString& title,
                                    MessageIcon icon) {
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), '\n');
    switch (icon) {
    case MessageIcon::Error:
        QMessageBox::critical(parent, title, shown);
        break;
    case MessageIcon::Warning:
        QMessageBox::warning(parent, title, shown);
        break;
    case MessageIcon::Information:
        QMessageBox::information(parent, title, shown);
        break;
    }
}

void MessageBoxPrompts::beep() {
    QApplication::beep();
}

bool FeedbackAccepted(const QString& answer) {
    return trimBlanksAndControls(AnswerLines(answer).join(QLatin1Char('\n'))) ==
           QLatin1String("OK");
}

TFeedbackForm::TFeedbackForm(const QString& productName, const QString& appCaption,
                             const QString& shortVersion, const QString& serviceHost,
                             const RequestOptions& options, FeedbackPrompts& prompts,
                             QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      appCaption_(appCaption), shortVersion_(shortVersion), serviceHost_(serviceHost),
      options_(options), prompts_(prompts) {
    setObjectName(QStringLiteral("FeedbackForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    setFont(tahoma(11));
    options_.timeoutMs = TimeoutMs;

    buildControls();
    setFixedSize(ClientWidth, ClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }

    // FormCreate
    setWindowTitle(productName + QStringLiteral(" feedback"));
    Label1->setText(QStringLiteral("We would really appreciate your feedback."));
    Label2->setText(QStringLiteral("What did you like or dislike?"));
    Label3->setText(QStringLiteral("Include my e-mail:"));
    BitBtn1->setText(QStringLiteral("Send"));
    Memo1->setFocus();
}

TFeedbackForm::~TFeedbackForm() = default;

void TFeedbackForm::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    Panel3 = new QFrame(this);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setFixedHeight(46);
    auto* choices = new QHBoxLayout(Panel3);
    // Each choice panel keeps 3 px around itself, so 6 px lie between the two.
    choices->setContentsMargins(3, 3, 3, 3);
    choices->setSpacing(6);

    const auto makeChoice = [this](const QString& name, const QString& imageName,
                                   const QString& caption, bool smiling, QLabel*& image) {
        auto* panel = new QFrame(Panel3);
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
        text->setFont(tahoma(16));
        text->setAlignment(Qt::AlignCenter);
        // Presses on the picture or the caption count as presses on the panel.
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
        grid->addWidget(text, 0, 0);
        grid->addWidget(image, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
        panel->installEventFilter(this);
        showChoice(panel, false);
        return panel;
    };
    Panel4 = makeChoice(QStringLiteral("Panel4"), QStringLiteral("Image1"),
                        QStringLiteral("I like it!"), true, Image1);
    Panel5 = makeChoice(QStringLiteral("Panel5"), QStringLiteral("Image2"),
                        QStringLiteral("I dislike it!"), false, Image2);
    Panel5->setFixedWidth(256);
    choices->addWidget(Panel4, 1);
    choices->addWidget(Panel5);
    root->addWidget(Panel3);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(tahoma(16));
    root->addWidget(Label1);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(tahoma(13, true));
    root->addWidget(Label2);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setFont(tahoma(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->installEventFilter(this);
    connect(Memo1, &QPlainTextEdit::textChanged, this, &TFeedbackForm::limitMemoLength);
    auto* memoBox = new QVBoxLayout;
    memoBox->setContentsMargins(3, 3, 3, 3);
    memoBox->addWidget(Memo1);
    root->addLayout(memoBox, 1);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(30);
    auto* emailRow = new QHBoxLayout(Panel1);
    emailRow->setContentsMargins(0, 0, 0, 0);
    emailRow->setSpacing(0);
    Label3 = new QLabel(Panel1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(tahoma(13));
    // 107 pixels fit the caption in Tahoma; where another font stands in, the label widens so
    // that the caption is never cut.
    Label3->setMinimumWidth(107);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Edit1 = new QLineEdit(Panel1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(tahoma(13));
    Edit1->setMaxLength(MaxEmailLength);
    Edit1->installEventFilter(this);
    emailRow->addWidget(Label3);
    emailRow->addWidget(Edit1, 1);
    root->addWidget(Panel1);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFixedHeight(39);
    auto* buttonRow = new QHBoxLayout(Panel2);
    buttonRow->setContentsMargins(0, 3, 3, 3);
    buttonRow->addStretch(1);
    BitBtn1 = new QPushButton(Panel2);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setFont(tahoma(16));
    BitBtn1->setFixedSize(172, 33);
    BitBtn1->setIcon(envelopeIcon(devicePixelRatioF()));
    BitBtn1->setIconSize(QSize(24, 24));
    BitBtn1->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 5px; }"));
    // Enter never sends: in the text it breaks the line, elsewhere it does nothing.
    BitBtn1->setAutoDefault(false);
    BitBtn1->setDefault(false);
    BitBtn1->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, &TFeedbackForm::bitBtn1Click);
    buttonRow->addWidget(BitBtn1);
    root->addWidget(Panel2);

    setTabOrder(Memo1, Edit1);
    setTabOrder(Edit1, BitBtn1);
}

bool TFeedbackForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto button = static_cast<QMouseEvent*>(event)->button();
        if (watched == Panel4) {
            image1MouseDown(button);
            return true;
        }
        if (watched == Panel5) {
            image2MouseDown(button);
            return true;
        }
    }
    // BitBtn1KeyDown, Memo1KeyDown and Edit1KeyPress: Escape closes the form, and is used up so
    // that nothing else reacts to it.
    if (event->type() == QEvent::KeyPress &&
        (watched == BitBtn1 || watched == Memo1 || watched == Edit1)) {
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFeedbackForm::image1MouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        return;
    }
    likeChosen_ = !likeChosen_;
    if (likeChosen_) {
        dislikeChosen_ = false;
    }
    showChoice(Panel4, likeChosen_);
    showChoice(Panel5, dislikeChosen_);
}

void TFeedbackForm::image2MouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton) {
        return;
    }
    dislikeChosen_ = !dislikeChosen_;
    if (dislikeChosen_) {
        likeChosen_ = false;
    }
    showChoice(Panel4, likeChosen_);
    showChoice(Panel5, dislikeChosen_);
}

void TFeedbackForm::showChoice(QFrame* panel, bool chosen) {
    const QPalette system = QApplication::palette();
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window,
                     system.color(chosen ? QPalette::Highlight : QPalette::Button));
    colours.setColor(QPalette::WindowText,
                     system.color(chosen ? QPalette::HighlightedText : QPalette::WindowText));
    panel->setPalette(colours);
    panel->setFrameShadow(chosen ? QFrame::Sunken : QFrame::Raised);
}

void TFeedbackForm::limitMemoLength() {
    if (Memo1->document()->characterCount() - 1 <= MaxTextLength) {
        return;
    }
    // Typing or pasting past the limit keeps the first MaxTextLength characters.
    QTextCursor cursor(Memo1->document());
    cursor.setPosition(MaxTextLength);
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    Memo1->moveCursor(QTextCursor::End);
}

void TFeedbackForm::bitBtn1Click() {
    QString feedback;
    if (likeChosen_) {
        feedback = QStringLiteral("I like it!\r");
    } else if (dislikeChosen_) {
        feedback = QStringLiteral("I dislike it!\r");
    }

    QString text = Memo1->toPlainText();
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    text = trimBlanksAndControls(text);
    if (text.isEmpty()) {
        Memo1->setFocus();
        prompts_.beep();
        return;
    }
    feedback += text;

    const QString email = trimBlanksAndControls(Edit1->text());
    if (!email.isEmpty() && !IsValidEmail(email)) {
        Edit1->setFocus();
        prompts_.showMessage(this, QStringLiteral("Invalid e-mail address!"),
                             QStringLiteral("Failure"), MessageIcon::Error);
        return;
    }

    bool received = false;
    try {
        FieldList fields{QStringLiteral("cmd=feedback"), QStringLiteral("appname=") + appCaption_,
                         QStringLiteral("version=") + shortVersion_,
                         QStringLiteral("feedback=") + feedback};
        if (!email.isEmpty()) {
            fields << QStringLiteral("email=") + email;
        }
        const BusyCursor busy;
        // Why an attempt failed does not matter to the user: only a received answer counts.
        received =
            FeedbackAccepted(SendVendorRequest(serviceHost_, FeedbackPath, fields, options_).text);
    } catch (const std::exception&) {
        received = false;
    }

    if (received) {
        prompts_.showMessage(this, QStringLiteral("Your feedback is received.\r\rThank you!"),
                             QStringLiteral("Success"), MessageIcon::Information);
        close();
    } else {
        // The form stays as it is, so the user can press Send again later.
        prompts_.showMessage(this,
                             QStringLiteral("Something went wrong. Your feedback could not be "
                                            "delivered.\r\rPlease try again later."),
                             QStringLiteral("Failure"), MessageIcon::Error);
    }
}

} // namespace plexmont
