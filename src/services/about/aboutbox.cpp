/*
 * Builds and runs a fixed-size dialog with a card of controls over a black window of falling
 * letters, and a picture hidden behind the card. The constructor creates the controls, starts the
 * animation, then fills in texts and pictures. From then on two timers do the moving: one steps
 * the letters into an off-screen image that paintEvent() copies to the window, the other pushes
 * the card sideways until it is out of view. Links and menu items end in the shell opener, and a
 * missing licence file in a message box.
 */
#include "services/about/aboutbox.h"

#include "builtinsettings.h"
#include "platform/prompts.h"
#include "platform/shellopener.h"
#include "services/windowdrag.h"
#include "services/windowlook.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <chrono>

// The pictures are compiled into this static library; the program has to ask for them.
static void loadAboutPictures() {
    // The macro declares a function that lives at global scope, so this call has to stay outside
    // any namespace.
    Q_INIT_RESOURCE(aboutpictures);
}

namespace plexmont {

namespace {

constexpr int ClientWidth = 446;
constexpr int ClientHeight = 374;
constexpr int AnimationMs = 50;
constexpr int SlideMs = 5;
constexpr int SlideStep = 5;
constexpr std::int64_t PopupRepeatMs = 100;

// The last popup shown under a button and when it closed; one about box exists at a time.
QPointer<QAbstractButton> lastPopupButton;
// A QPointer turns null when its object is destroyed, so a control of a later box that happens to
// get the same address is not taken for the old one.
QPointer<QMenu> lastPopupMenu;
std::int64_t lastPopupTick = 0;

std::int64_t tickCount() {
    using namespace std::chrono;
    // A steady clock, since only differences are used and a change of the system time must not
    // disturb them.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void paintWhiteOnBlack(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::ButtonText, Qt::white);
    widget->setPalette(palette);
    // Without this a child widget would not fill itself with its own Window colour, and its parent
    // would show through.
    widget->setAutoFillBackground(true);
}

// Renders a picture of the program at the screen's resolution, so that it stays sharp on a
// scaled screen; an empty picture when the resource cannot be read.
QPixmap renderPicture(const QString& resource, QSize size, qreal devicePixelRatio) {
    // The pixmap is measured in device pixels while the painter goes on in logical ones: 16 x 16
    // at a ratio of 1.5 makes 24 x 24 pixels, still drawn as 16 x 16.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(resource);
    if (renderer.isValid()) {
        QPainter painter(&pixmap);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return pixmap;
}

} // namespace

void popUpUnderButton(QAbstractButton* button, QMenu* menu) {
    if (button == nullptr || menu == nullptr) {
        return;
    }
    // A swallowed click clears the record, so the next click opens the menu even if it comes
    // within the same 100 ms. If the menu closed at tick 1000, a click at 1040 is swallowed and a
    // first click at 1120 opens it.
    if (button == lastPopupButton && menu == lastPopupMenu &&
        tickCount() - lastPopupTick < PopupRepeatMs) {
        lastPopupButton = nullptr;
        lastPopupMenu = nullptr;
        return;
    }
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    // exec() returns only once the menu has closed, so this is the closing time, not the opening
    // time.
    lastPopupTick = tickCount();
    lastPopupButton = button;
    lastPopupMenu = menu;
}

// Draws the letters into the box's picture of its window, cell by cell on black.
class AboutBox::Canvas : public LetterCanvas {
public:
    Canvas(QImage& image, const QFont& font) : painter_(&image) { painter_.setFont(font); }

    void eraseCell(std::int32_t column, std::int32_t row) override {
        painter_.fillRect(cell(column, row), Qt::black);
    }

    void drawLetter(std::int32_t column, std::int32_t row, char letter,
                    LetterColor color) override {
        const QRect area = cell(column, row);
        // The cell may still hold the letter of an earlier step, which would show through the new
        // one.
        painter_.fillRect(area, Qt::black);
        painter_.setPen(QColor(color.red, color.green, color.blue));
        painter_.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString(QChar::fromLatin1(letter)));
    }

private:
    static QRect cell(std::int32_t column, std::int32_t row) {
        // Column 3, row 2 gives the 8 x 12 rectangle at (24, 24).
        return {column * FallingLetters::CharWidth, row * FallingLetters::CharHeight,
                FallingLetters::CharWidth, FallingLetters::CharHeight};
    }

    QPainter painter_;
};

AboutBox::AboutBox(const QString& productName, const QString& shortVersion,
                   const QString& programFolder, ShellOpener& shell, Prompts& prompts,
                   QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFolder_(programFolder), shell_(shell), prompts_(prompts),
      matrix_(std::string("tarnwick")) {
    // Has to come before renderPictures(), which reads the ":/about/" resources.
    loadAboutPictures();
    // The box frees itself on closing, so it has to be created with new and not kept as a local
    // variable or member.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ClientWidth, ClientHeight);
    paintWhiteOnBlack(this);
    setFont(windowFont(11));

    buildControls();

    startFallingLetters();
    setWindowTitle(QStringLiteral("About %1").arg(productName));
    icon_->setPixmap(windowIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    versionLabel_->setText(productName + QLatin1Char(' ') + shortVersion);
    okButton_->setText(QStringLiteral("OK"));
    moreButton_->setText(QStringLiteral("Info"));
    // The items are found by position, so these three lines must keep the order in which
    // buildControls() adds the actions.
    moreMenu_->actions().at(0)->setText(QStringLiteral("Acknowledgements..."));
    moreMenu_->actions().at(1)->setText(QStringLiteral("How to uninstall..."));
    moreMenu_->actions().at(2)->setText(QStringLiteral("License..."));
    renderPictures();
    // Centred in the client area: (446 - 324) / 2 = 61 and (374 - 220) / 2 = 77.
    hiddenPanel_->move((width() - hiddenPanel_->width()) / 2,
                       (height() - hiddenPanel_->height()) / 2);

    centreOnScreen(*this, parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen());
}

AboutBox::~AboutBox() = default;

// Creates every control with its place, look and connections, each owned by its parent widget. The
// button and menu texts, the version text and the pictures stay empty here; the constructor sets
// them afterwards.
void AboutBox::buildControls() {
    // Created before the card because later siblings lie on top of earlier ones: the card has to
    // cover this panel until it slides away.
    hiddenPanel_ = new QFrame(this);
    hiddenPanel_->setObjectName(QStringLiteral("hiddenPanel"));
    hiddenPanel_->setGeometry(0, 0, 324, 220);
    paintWhiteOnBlack(hiddenPanel_);
    hiddenPanel_->hide();

    hiddenPicture_ = new QLabel(hiddenPanel_);
    hiddenPicture_->setObjectName(QStringLiteral("hiddenPicture"));
    hiddenPicture_->setGeometry(2, 3, 320, 214);
    hiddenPicture_->setScaledContents(true);

    cardPanel_ = new QFrame(this);
    cardPanel_->setObjectName(QStringLiteral("cardPanel"));
    cardPanel_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    cardPanel_->setLineWidth(1);
    // Large enough to hide the panel behind it: the card spans x 48 to 398 and y 42 to 333, the
    // centred panel x 61 to 385 and y 77 to 297.
    cardPanel_->setGeometry(48, 42, 350, 291);
    paintWhiteOnBlack(cardPanel_);
    cardPanel_->setFont(windowFont(11));

    // The frame takes one pixel on each side; the logo and the link sit inside it.
    logo_ = new QLabel(cardPanel_);
    logo_->setObjectName(QStringLiteral("logo"));
    logo_->setGeometry(3, 4, 344, 105);
    logo_->setScaledContents(true);

    iconFrame_ = new QFrame(cardPanel_);
    iconFrame_->setObjectName(QStringLiteral("iconFrame"));
    iconFrame_->setFrameStyle(QFrame::Box | QFrame::Sunken);
    // One pixel larger on each side than the 32 x 32 icon placed at (10, 123).
    iconFrame_->setGeometry(9, 122, 34, 34);

    icon_ = new QLabel(cardPanel_);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setGeometry(10, 123, 32, 32);
    icon_->setAlignment(Qt::AlignCenter);

    versionLabel_ = new QLabel(cardPanel_);
    versionLabel_->setObjectName(QStringLiteral("versionLabel"));
    versionLabel_->setGeometry(49, 122, 290, 40);
    versionLabel_->setWordWrap(true);
    // Plain text shows a product name as it is, even if it contains characters that look like
    // markup.
    versionLabel_->setTextFormat(Qt::PlainText);
    versionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    versionLabel_->setFont(windowFont(16));

    okButton_ = new QPushButton(cardPanel_);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setGeometry(49, 226, 122, 33);
    okButton_->setFont(windowFont(16));
    okButton_->setDefault(true);
    connect(okButton_, &QPushButton::clicked, this, &AboutBox::accept);

    moreButton_ = new QPushButton(cardPanel_);
    moreButton_->setObjectName(QStringLiteral("moreButton"));
    moreButton_->setGeometry(177, 226, 122, 33);
    moreButton_->setFont(windowFont(16));
    // Puts the arrow at the right of the text.
    moreButton_->setLayoutDirection(Qt::RightToLeft);
    connect(moreButton_, &QPushButton::clicked, this, &AboutBox::showMoreMenu);

    const QString homePage = QString::fromUtf8(builtin::HomePageUrl);
    homePageLink_ = new QLabel(cardPanel_);
    homePageLink_->setObjectName(QStringLiteral("homePageLink"));
    // Worked out from the bottom of the card: its height of 291 less the frame line of 1, a gap of
    // 3 and the link's own height of 13 puts the top at 274.
    homePageLink_->setGeometry(4, 291 - 1 - 3 - 13, 342, 13);
    homePageLink_->setAlignment(Qt::AlignCenter);
    homePageLink_->setTextFormat(Qt::PlainText);
    // Only the host is shown; the tool tip carries the full address.
    homePageLink_->setText(QUrl(homePage).host());
    homePageLink_->setToolTip(homePage);
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    homePageLink_->setFont(linkFont);
    QPalette linkPalette = homePageLink_->palette();
    // A label draws plain text in the WindowText colour, so the palette is enough to colour the
    // link.
    linkPalette.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
    homePageLink_->setPalette(linkPalette);
    homePageLink_->setCursor(Qt::PointingHandCursor);

    moreMenu_ = new QMenu(this);
    moreMenu_->setObjectName(QStringLiteral("moreMenu"));
    QAction* credits = moreMenu_->addAction(QString());
    credits->setObjectName(QStringLiteral("creditsAction"));
    connect(credits, &QAction::triggered, this, &AboutBox::openCredits);
    QAction* uninstall = moreMenu_->addAction(QString());
    uninstall->setObjectName(QStringLiteral("uninstallAction"));
    connect(uninstall, &QAction::triggered, this, &AboutBox::openUninstallHelp);
    QAction* license = moreMenu_->addAction(QString());
    license->setObjectName(QStringLiteral("licenseAction"));
    connect(license, &QAction::triggered, this, &AboutBox::openLicense);

    // Only set up here; startFallingLetters() starts it, and nothing stops it while the box lives,
    // even when the card has gone.
    animationTimer_ = new QTimer(this);
    animationTimer_->setObjectName(QStringLiteral("animationTimer"));
    animationTimer_->setInterval(AnimationMs);
    connect(animationTimer_, &QTimer::timeout, this, &AboutBox::drawFallingLetters);

    slideTimer_ = new QTimer(this);
    slideTimer_->setObjectName(QStringLiteral("slideTimer"));
    slideTimer_->setInterval(SlideMs);
    connect(slideTimer_, &QTimer::timeout, this, &AboutBox::moveCardAlong);

    // The passive parts move the box; double-clicks on the icon and on the cat slide the card.
    for (QWidget* part : {static_cast<QWidget*>(cardPanel_), static_cast<QWidget*>(logo_),
                          static_cast<QWidget*>(versionLabel_)}) {
        drag_.dragBy(*part);
    }
    drag_.dragBy(*icon_, [this] { slideCardAway(); });
    drag_.dragBy(*hiddenPicture_, [this] { bringCardBack(); });
    drag_.addLink(*homePageLink_, [this] { openHomePage(); });
    drag_.holdStill(*hiddenPanel_);
}

QString AboutBox::licensePath() const {
    return QDir(programFolder_).filePath(QStringLiteral("license.txt"));
}

void AboutBox::startFallingLetters() {
    // The outer size, borders included, as the window has it now.
    const QSize outer = frameGeometry().size();
    canvasWidth_ = outer.width();
    canvasHeight_ = outer.height();
    // The image has to exist before the timer's first step draws into it.
    clearCanvas();
    matrix_.start(canvasWidth_, canvasHeight_);
    animationTimer_->setInterval(AnimationMs);
    animationTimer_->start();
}

// A resize keeps the grid taken at the start and only begins a new set of drops on it.
void AboutBox::restartFallingLetters() {
    // The new drops know nothing of the old trails, so letters left in the image could stay there
    // until some drop's eraser happened to reach them.
    clearCanvas();
    matrix_.setup();
}

void AboutBox::clearCanvas() {
    // At least one pixel each way, because an image of no size is null and cannot be painted on.
    canvas_ = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    canvas_.fill(Qt::black);
    update();
}

void AboutBox::drawFallingLetters() {
    {
        // The inner block ends the painter on canvas_ before the repaint is requested, so none is
        // open on the image when paintEvent() reads it.
        QFont letters = font();
        letters.setPixelSize(FallingLetters::CharHeight);
        Canvas canvas(canvas_, letters);
        matrix_.tick(canvas);
    }
    update();
}

// Runs once from the constructor and again whenever the window changes screen, since the new
// screen may have another pixel ratio. The labels keep their logical size: at a ratio of 2 the 344
// x 105 logo is rendered as 688 x 210 pixels.
void AboutBox::renderPictures() {
    const qreal ratio = devicePixelRatioF();
    logo_->clear();
    hiddenPicture_->clear();
    logo_->setPixmap(renderPicture(QStringLiteral(":/about/logo.svg"), logo_->size(), ratio));
    hiddenPicture_->setPixmap(
        renderPicture(QStringLiteral(":/about/cat.svg"), hiddenPicture_->size(), ratio));
    moreButton_->setIcon(
        QIcon(renderPicture(QStringLiteral(":/about/arrow.svg"), QSize(16, 16), ratio)));
    moreButton_->setIconSize(QSize(16, 16));
}

void AboutBox::showMoreMenu() {
    popUpUnderButton(moreButton_, moreMenu_);
}

void AboutBox::openHomePage() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::HomePageUrl)));
}

void AboutBox::openCredits() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::CreditsPageUrl)));
}

void AboutBox::openUninstallHelp() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::UninstallPageUrl)));
}

void AboutBox::openLicense() {
    const QString path = licensePath();
    // exists() follows links, so a link to an existing licence counts.
    if (QFileInfo::exists(path)) {
        shell_.openFile(path);
        return;
    }
    prompts_.showMessage(QStringLiteral("File not found!"), QStringLiteral("License"),
                         MessageIcon::Error);
}

void AboutBox::slideCardAway() {
    // A slide under way is left to finish; it already has the panel showing and the timer running.
    if (slideTimer_->isActive()) {
        return;
    }
    // Shown before the card moves, so that the picture is uncovered bit by bit.
    hiddenPanel_->show();
    slideTimer_->start();
}

// One step of the slide, called by slideTimer_. From x = 48 in steps of 5 the card reaches 448
// after 80 steps, the first position beyond the width of 446, and the timer stops there.
void AboutBox::moveCardAlong() {
    cardPanel_->move(cardPanel_->x() + SlideStep, cardPanel_->y());
    if (cardPanel_->x() > width()) {
        slideTimer_->stop();
    }
}

void AboutBox::bringCardBack() {
    // The picture can be double-clicked as soon as part of it is uncovered. Putting the card back
    // then would be undone by the running timer, so the call does nothing until the slide has
    // ended.
    if (slideTimer_->isActive()) {
        return;
    }
    hiddenPanel_->hide();
    // The slide changes x only, so y still holds its first value; x becomes (446 - 350) / 2 = 48
    // again.
    cardPanel_->move((width() - cardPanel_->width()) / 2, cardPanel_->y());
}

void AboutBox::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, canvas_);
}

void AboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The image must follow the window's new size, while the letters' grid stays as
    // startFallingLetters() took it.
    restartFallingLetters();
}

void AboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The native window handle need not exist before the box is shown, so the connection is made
    // here and not in the constructor. The flag keeps a second showing from connecting again,
    // which would render the pictures twice for one change of screen.
    if (!screenWatched_ && windowHandle() != nullptr) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &AboutBox::renderPictures);
    }
}

} // namespace plexmont
