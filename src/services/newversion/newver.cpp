/*
 * Shows a small notice of a newer version that grows out of its centre, waits, and then shrinks
 * away or closes on a click. The constructor builds the controls while the window is hidden and
 * starts three timers: one opens the window, one runs the shared countdown and one colours the
 * link. Opening and timed closing both go through animate, whose finished handler restores the
 * full geometry. Mouse events on the parts arrive in eventFilter, which routes them to the link,
 * swallows them or passes them to the drag helper.
 */
#include "services/newversion/newver.h"

#include "platform/shellopener.h"
#include "services/windowdrag.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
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
std::int64_t CloseCountdown = 11;

constexpr int ClientWidth = 320;
constexpr int ClientHeight = 68;
constexpr int ScreenMargin = 5;
constexpr int AnimationMs = 100;

// Sizes in pixels keep the text in proportion to the fixed rectangles of buildControls, whatever
// font resolution the screen reports.
QFont tahoma(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

// A plain cross drawn in the text colour, so that the button needs no image files.
QIcon closeSymbol(const QColor& colour, qreal devicePixelRatio) {
    constexpr int side = 16;
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 1.5 it is 24
    // by 24, yet the lines still run from 4 to 12.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(side - 4, side - 4));
    painter.drawLine(QPointF(side - 4, 4), QPointF(4, side - 4));
    return QIcon(pixmap);
}

} // namespace

TNewVer::TNewVer(const QString& productName, const QString& latestVersion,
                 const QString& downloadUrl, const QString& homePageUrl, const QIcon& appIcon,
                 ShellOpener& shell, QWidget* mainWindow)
    : QWidget(mainWindow, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      downloadUrl_(downloadUrl), homePageUrl_(homePageUrl), shell_(shell), mainWindow_(mainWindow) {
    // The notification must not take the keyboard from whatever the user is typing into.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    setFont(tahoma(11));
    resize(ClientWidth, ClientHeight);

    buildControls(appIcon);
    // Uses the window's width, so it has to come after resize.
    placeAtTopRight();
    Label1->setText(QStringLiteral("UPDATE AVAILABLE"));
    // Both values go in with one arg call, so a "%2" inside the product name is not replaced in
    // turn.
    Label2->setText(QStringLiteral("Click to download %1 %2").arg(productName, latestVersion));

    animation_ = new QPropertyAnimation(this, "geometry", this);
    animation_->setDuration(AnimationMs);
    connect(animation_, &QPropertyAnimation::valueChanged, this, [this](const QVariant& value) {
        // The panel moves against the window by as much as the window's corner is away from its
        // full position, so it stands still on the screen. With the full corner at (1595, 5) and
        // the current one at (1754, 38), the panel sits at (-159, -33).
        Panel1->move(fullGeometry_.topLeft() - value.toRect().topLeft());
    });
    connect(animation_, &QPropertyAnimation::finished, this, [this] {
        if (hiding_) {
            close();
        }
        // This runs after hiding too, so the hidden window keeps its full size instead of the one
        // pixel it shrank to.
        setGeometry(fullGeometry_);
        Panel1->move(0, 0);
    });

    TimerStart = new QTimer(this);
    TimerStart->setObjectName(QStringLiteral("TimerStart"));
    // The timer can fire only once the event loop runs, so the window opens after construction is
    // complete. It repeats by default, which is why its handler stops it.
    TimerStart->setInterval(1);
    connect(TimerStart, &QTimer::timeout, this, &TNewVer::timerStartTimer);
    TimerClose = new QTimer(this);
    TimerClose->setObjectName(QStringLiteral("TimerClose"));
    TimerClose->setInterval(1000);
    connect(TimerClose, &QTimer::timeout, this, &TNewVer::timerCloseTimer);
    TimerLink = new QTimer(this);
    TimerLink->setObjectName(QStringLiteral("TimerLink"));
    TimerLink->setInterval(100);
    connect(TimerLink, &QTimer::timeout, this, &TNewVer::timerLinkTimer);
    TimerStart->start();
    TimerClose->start();
    TimerLink->start();
}

TNewVer::~TNewVer() = default;

void TNewVer::buildControls(const QIcon& appIcon) {
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(0, 0, ClientWidth, ClientHeight);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(4, 4, 60, 60);
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(appIcon.pixmap(QSize(48, 48), devicePixelRatioF()));

    Panel2 = new QFrame(Panel1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setGeometry(67, 1, 230, 66);

    Label1 = new QLabel(Panel2);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(3, 3, 224, 16);
    Label1->setAlignment(Qt::AlignCenter);
    QFont headingFont = tahoma(13);
    headingFont.setBold(true);
    Label1->setFont(headingFont);

    Label2 = new QLabel(Panel2);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(0, 22, 230, 44);
    Label2->setAlignment(Qt::AlignCenter);
    Label2->setWordWrap(true);
    // Without this, Qt could take markup in the product name or version for rich text.
    Label2->setTextFormat(Qt::PlainText);
    QFont linkFont = tahoma(13);
    linkFont.setUnderline(true);
    Label2->setFont(linkFont);
    Label2->setCursor(Qt::PointingHandCursor);

    Panel3 = new QFrame(Panel1);
    Panel3->setObjectName(QStringLiteral("Panel3"));
    Panel3->setGeometry(297, 1, 22, 66);

    Button1 = new QToolButton(Panel3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, 22, 22);
    Button1->setAutoRaise(true);
    Button1->setFocusPolicy(Qt::NoFocus);
    Button1->setIcon(closeSymbol(palette().color(QPalette::WindowText), devicePixelRatioF()));
    Button1->setCursor(Qt::PointingHandCursor);
    connect(Button1, &QToolButton::clicked, this, &TNewVer::button1Click);

    // The passive parts move the window; the link and the panel around it keep their presses so
    // that they never reach Panel1 and start a drag from there.
    for (QWidget* part : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1),
                          static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel3),
                          static_cast<QWidget*>(Panel2), static_cast<QWidget*>(Label2)}) {
        part->installEventFilter(this);
    }
}

void TNewVer::placeAtTopRight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    // An area that starts at 0 and is 1920 wide gives 1920 - 320 - 5 = 1595. The sum of x and
    // width is used because QRect::right() is one less than the true edge.
    move(area.x() + area.width() - width() - ScreenMargin, area.y() + ScreenMargin);
}

std::optional<QUrl> TNewVer::linkTarget() const {
    const QString& address = downloadUrl_.isEmpty() ? homePageUrl_ : downloadUrl_;
    // Only web pages: an address from the service must never run a local file or a script.
    if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    return QUrl(address);
}

std::int64_t TNewVer::closeCountdown() {
    return CloseCountdown;
}

void TNewVer::setCloseCountdown(std::int64_t ticks) {
    CloseCountdown = ticks;
}

void TNewVer::timerStartTimer() {
    TimerStart->stop();
    animate(true);
    // Comes after animate has shown the window, so that the main window ends up as the active one.
    if (mainWindow_ != nullptr) {
        mainWindow_->activateWindow();
    }
}

void TNewVer::timerCloseTimer() {
    // From 11, the eleventh tick reaches 0 and closes the window. Only a tick that lands exactly
    // on 0 does so. Closing by hand does not stop this timer, so the count goes on while the
    // window is hidden.
    --CloseCountdown;
    if (CloseCountdown != 0) {
        return;
    }
    TimerClose->stop();
    if (isVisible()) {
        animate(false);
    } else {
        close();
    }
}

void TNewVer::timerLinkTimer() {
    // The cursor is polled rather than tracked by enter and leave events, so the colour also
    // follows when the window moves under a resting mouse.
    const bool inside = Label2->rect().contains(Label2->mapFromGlobal(QCursor::pos()));
    QPalette linkPalette = Label2->palette();
    // The colours come from the window's palette, as the label's own was overwritten by an earlier
    // tick and no longer holds the normal colour.
    linkPalette.setColor(QPalette::WindowText,
                         palette().color(inside ? QPalette::Highlight : QPalette::WindowText));
    Label2->setPalette(linkPalette);
}

void TNewVer::label2Click() {
    if (const std::optional<QUrl> target = linkTarget()) {
        shell_.openUrl(*target);
    }
    // The notice closes even when there was no address to open.
    close();
}

void TNewVer::button1Click() {
    close();
}

void TNewVer::animate(bool opening) {
    // An animation still running must end first: it puts the full geometry back, which the next
    // line then records. Otherwise a half-grown rectangle would become the new full size. Reading
    // the geometry afresh also lets the window shrink where the user dragged it.
    stopAnimation();
    fullGeometry_ = geometry();
    hiding_ = !opening;
    const QRect centre(fullGeometry_.center(), QSize(1, 1));
    animation_->setStartValue(opening ? centre : fullGeometry_);
    animation_->setEndValue(opening ? fullGeometry_ : centre);
    if (opening) {
        setGeometry(centre);
        Panel1->move(fullGeometry_.topLeft() - centre.topLeft());
        show();
    }
    animation_->start();
}

void TNewVer::stopAnimation() {
    // fullGeometry_ dates from the last animate call, so it is applied only during an animation.
    // Without this test, closing a dragged window would move it back to its old place.
    if (animation_->state() != QAbstractAnimation::Running) {
        return;
    }
    animation_->stop();
    // Stopping midway does not emit finished, so the steps of that handler are repeated here.
    setGeometry(fullGeometry_);
    Panel1->move(0, 0);
}

void TNewVer::closeEvent(QCloseEvent* event) {
    stopAnimation();
    drag_.stop();
    QWidget::closeEvent(event);
}

bool TNewVer::eventFilter(QObject* watched, QEvent* event) {
    // Button1 has no filter installed, so its clicks take the normal way and do not pass through
    // here.
    if (!isMouseEvent(event)) {
        return QWidget::eventFilter(watched, event);
    }
    if (watched == Label2) {
        return linkEvent(event);
    }
    if (watched == Panel2) {
        return true;
    }
    return dragEvent(event);
}

// The window's own background, uncovered while it grows, drags like the panels on it.
void TNewVer::mousePressEvent(QMouseEvent* event) {
    dragEvent(event);
}

// Qt sends a double-click event in place of the second press, so a quick second grab would be lost
// without this.
void TNewVer::mouseDoubleClickEvent(QMouseEvent* event) {
    dragEvent(event);
}

void TNewVer::mouseMoveEvent(QMouseEvent* event) {
    dragEvent(event);
}

void TNewVer::mouseReleaseEvent(QMouseEvent* event) {
    dragEvent(event);
}

bool TNewVer::linkEvent(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // The widget that took the press also gets the release, even outside its bounds. The position
    // test therefore lets the user cancel by sliding off the link before letting go.
    if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
        Label2->rect().contains(mouse->position().toPoint())) {
        label2Click();
    }
    return true;
}

bool TNewVer::dragEvent(QEvent* event) {
    return drag_.handle(event);
}

} // namespace plexmont
