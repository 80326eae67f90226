/*
 * Announces a newer version in a small window at the top right of the primary screen and takes it
 * away again by itself. Construction lays out the controls, registers them with the drag helper
 * and starts the timers; openAfterDelay then shows the window and countDownToClose ends it. Both
 * use animate, which moves the window's edges while the frame is shifted the other way. A click on
 * the link or the close button ends in close, and closeEvent first brings a running animation and
 * drag to an end. The countdown is static and outlives each window.
 */
#include "services/newversion/updatenotice.h"

#include "platform/shellopener.h"
#include "services/windowdrag.h"
#include "services/windowlook.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

namespace plexmont {

namespace {

// Seconds until the notification shrinks away. Shared by the whole run: the window is created at
// most once, and a later one must not get a fresh eleven seconds.
std::int64_t secondsUntilClose = 11;

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int ScreenMargin = 5;
constexpr int AnimationMs = 100;

// A plain cross drawn in the text colour, so that the button needs no image files.
QIcon closeSymbol(const QColor& color, qreal devicePixelRatio) {
    constexpr int Side = 16;
    // Scaled by hand, since a pixmap's size counts device pixels: a ratio of 2 gives 32 by 32,
    // while the drawing below keeps its 16-unit coordinates.
    QPixmap pixmap(QSize(Side, Side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(Side - 4, Side - 4));
    painter.drawLine(QPointF(Side - 4, 4), QPointF(4, Side - 4));
    return QIcon(pixmap);
}

} // namespace

UpdateNotice::UpdateNotice(const QString& productName, const QString& latestVersion,
                           const QString& downloadUrl, const QString& homePageUrl,
                           const QIcon& appIcon, ShellOpener& shell, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      downloadUrl_(downloadUrl), homePageUrl_(homePageUrl), shell_(shell), mainWindow_(mainWindow) {
    // The notification must not take the keyboard from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(windowFont(11));
    resize(ClientWidth, ClientHeight);

    // The controls must exist before their texts are set and before any timer can fire, as the
    // handlers use them unchecked.
    buildControls(appIcon);
    placeAtTopRight();
    heading_->setText(QStringLiteral("UPDATE AVAILABLE"));
    // The two-argument form of arg fills both places in one pass, so percent signs in the product
    // name cannot take the version's place.
    link_->setText(QStringLiteral("Click to download %1 %2").arg(productName, latestVersion));

    animation_ = new QPropertyAnimation(this, "geometry", this);
    animation_->setDuration(AnimationMs);
    connect(animation_, &QPropertyAnimation::valueChanged, this, [this](const QVariant& value) {
        // Cancels the window's own movement for its contents. When the window's corner is 100 to
        // the right of its full position, the frame goes to -100 and appears not to move.
        frame_->move(fullGeometry_.topLeft() - value.toRect().topLeft());
    });
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        // hiding_ tells the two directions apart, as both end in this same handler. By now the
        // animation has stopped, so closeEvent finds nothing left to undo.
        if (hiding_) {
            close();
        }
        // Also needed after close: the window is only hidden, and its geometry would otherwise
        // stay at one pixel.
        setGeometry(fullGeometry_);
        frame_->move(0, 0);
    });

    openTimer_ = new QTimer(this);
    openTimer_->setObjectName(QStringLiteral("openTimer"));
    // One millisecond puts the opening off until the event loop runs, when the constructor has
    // long returned.
    openTimer_->setInterval(1);
    connect(openTimer_, &QTimer::timeout, this, &UpdateNotice::openAfterDelay);
    closeTimer_ = new QTimer(this);
    closeTimer_->setObjectName(QStringLiteral("closeTimer"));
    closeTimer_->setInterval(1000);
    connect(closeTimer_, &QTimer::timeout, this, &UpdateNotice::countDownToClose);
    linkTimer_ = new QTimer(this);
    linkTimer_->setObjectName(QStringLiteral("linkTimer"));
    linkTimer_->setInterval(100);
    connect(linkTimer_, &QTimer::timeout, this, &UpdateNotice::showLinkUnderCursor);
    openTimer_->start();
    closeTimer_->start();
    linkTimer_->start();
}

UpdateNotice::~UpdateNotice() = default;

void UpdateNotice::buildControls(const QIcon& appIcon) {
    frame_ = new QFrame(this);
    frame_->setObjectName(QStringLiteral("frame"));
    frame_->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // The rectangles below are fixed and fit together: the text panel spans 67 to 297, the close
    // panel 297 to 319, which leaves one pixel for the frame's raised edge. A change to one of
    // them or to ClientWidth needs the others changed as well.
    frame_->setGeometry(0, 0, ClientWidth, ClientHeight);

    icon_ = new QLabel(frame_);
    icon_->setObjectName(QStringLiteral("icon"));
    icon_->setGeometry(4, 4, 60, 60);
    icon_->setAlignment(Qt::AlignCenter);
    icon_->setPixmap(appIcon.pixmap(QSize(48, 48), devicePixelRatioF()));

    textPanel_ = new QFrame(frame_);
    textPanel_->setObjectName(QStringLiteral("textPanel"));
    textPanel_->setGeometry(67, 1, 230, 66);

    heading_ = new QLabel(textPanel_);
    heading_->setObjectName(QStringLiteral("heading"));
    heading_->setGeometry(3, 3, 224, 16);
    heading_->setAlignment(Qt::AlignCenter);
    QFont headingFont = windowFont(13);
    headingFont.setBold(true);
    heading_->setFont(headingFont);

    link_ = new QLabel(textPanel_);
    link_->setObjectName(QStringLiteral("link"));
    link_->setGeometry(0, 22, 230, 44);
    link_->setAlignment(Qt::AlignCenter);
    link_->setWordWrap(true);
    // Keeps Qt from guessing the format, so names with angle brackets appear as written.
    link_->setTextFormat(Qt::PlainText);
    QFont linkFont = windowFont(13);
    linkFont.setUnderline(true);
    link_->setFont(linkFont);
    link_->setCursor(Qt::PointingHandCursor);

    closePanel_ = new QFrame(frame_);
    closePanel_->setObjectName(QStringLiteral("closePanel"));
    closePanel_->setGeometry(297, 1, 22, 66);

    closeButton_ = new QToolButton(closePanel_);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setGeometry(0, 0, 22, 22);
    closeButton_->setAutoRaise(true);
    // A click on the button must not move the keyboard focus to it.
    closeButton_->setFocusPolicy(Qt::NoFocus);
    closeButton_->setIcon(closeSymbol(palette().color(QPalette::WindowText), devicePixelRatioF()));
    closeButton_->setCursor(Qt::PointingHandCursor);
    connect(closeButton_, &QToolButton::clicked, this, &UpdateNotice::closeButtonClicked);

    // The passive parts move the window; the link and the panel around it keep their presses so
    // that they never reach the frame and start a drag from there.
    for (QWidget* part : {static_cast<QWidget*>(frame_), static_cast<QWidget*>(icon_),
                          static_cast<QWidget*>(heading_), static_cast<QWidget*>(closePanel_)}) {
        drag_.dragBy(*part);
    }
    drag_.holdStill(*textPanel_);
    // The callback captures this, which holds because drag_ is a member and goes away with the
    // window.
    drag_.addLink(*link_, [this] { openDownload(); });
}

void UpdateNotice::placeAtTopRight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // Measured from the available area, which leaves out task bars and docks. With an area at (0,
    // 40) that is 1280 wide, the window lands at (955, 45).
    move(area.x() + area.width() - width() - ScreenMargin, area.y() + ScreenMargin);
}

std::optional<QUrl> UpdateNotice::linkTarget() const {
    const QString& address = downloadUrl_.isEmpty() ? homePageUrl_ : downloadUrl_;
    // Only web pages: an address from the service must never run a local file or a script.
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return QUrl(address);
}

std::int64_t UpdateNotice::closeCountdown() {
    return secondsUntilClose;
}

void UpdateNotice::setCloseCountdown(std::int64_t ticks) {
    secondsUntilClose = ticks;
}

void UpdateNotice::openAfterDelay() {
    // A QTimer repeats unless told otherwise, and a second run would start the growing again.
    openTimer_->stop();
    animate(true);
    if (mainWindow_ != nullptr) {
        mainWindow_->activateWindow();
    }
}

void UpdateNotice::countDownToClose() {
    --secondsUntilClose;
    // The test is for exactly 0, so a count set to 1 closes on the next tick, while one set to 0
    // goes to -1 and runs on without closing.
    if (secondsUntilClose != 0) {
        return;
    }
    closeTimer_->stop();
    // A window the user has already closed has nothing to shrink, so it skips the animation.
    if (isVisible()) {
        animate(false);
    } else {
        close();
    }
}

void UpdateNotice::showLinkUnderCursor() {
    // Works from the cursor's place on the screen, so it needs no mouse events and notices when
    // the window itself moves or changes size.
    const bool inside = link_->rect().contains(link_->mapFromGlobal(QCursor::pos()));
    QPalette linkPalette = link_->palette();
    // Reads from the window's palette because the label's copy may still hold the highlight colour
    // of the last tick.
    linkPalette.setColor(QPalette::WindowText,
                         palette().color(inside ? QPalette::Highlight : QPalette::WindowText));
    link_->setPalette(linkPalette);
}

void UpdateNotice::openDownload() {
    if (const std::optional<QUrl> target = linkTarget()) {
        shell_.openUrl(*target);
    }
    close();
}

void UpdateNotice::closeButtonClicked() {
    close();
}

void UpdateNotice::animate(bool opening) {
    // Must precede the reading of geometry: during an animation the window has an in-between size,
    // and stopAnimation restores the full one. The position read here is the current one, so a
    // dragged window shrinks in place.
    stopAnimation();
    fullGeometry_ = geometry();
    hiding_ = !opening;
    // For a window of 320 by 68 the centre lies 159 to the right of and 33 below its corner, as
    // QRect rounds to whole pixels.
    const QRect centre(fullGeometry_.center(), QSize(1, 1));
    animation_->setStartValue(opening ? centre : fullGeometry_);
    animation_->setEndValue(opening ? fullGeometry_ : centre);
    if (opening) {
        // The window takes its smallest size and the frame its matching offset before show, so the
        // full window does not flash up first.
        setGeometry(centre);
        frame_->move(fullGeometry_.topLeft() - centre.topLeft());
        show();
    }
    animation_->start();
}

void UpdateNotice::stopAnimation() {
    // Outside an animation, fullGeometry_ may be older than the last drag, and applying it would
    // make the window jump.
    if (animation_->state() != QAbstractAnimation::Running) {
        return;
    }
    // finished is not emitted for a stop midway, so the geometry and the frame's place are
    // restored by hand.
    animation_->stop();
    setGeometry(fullGeometry_);
    frame_->move(0, 0);
}

void UpdateNotice::closeEvent(QCloseEvent* event) {
    stopAnimation();
    drag_.stop();
    QWidget::closeEvent(event);
}

} // namespace plexmont
