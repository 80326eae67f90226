#include "services/about/aboutbox.h"

#include "builtinsettings.h"
#include "platform/shellopener.h"
#include "services/about/aboutprompts.h"
#include "services/windowdrag.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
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
QPointer<QAbstractButton> LastPopupButton;
QPointer<QMenu> LastPopupMenu;
std::int64_t LastPopupTick = 0;

std::int64_t tickCount() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QFont tahoma(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

void paintWhiteOnBlack(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Button, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::ButtonText, Qt::white);
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

// Renders a picture of the program at the screen's resolution, so that it stays sharp on a
// scaled screen; an empty picture when the resource cannot be read.
QPixmap renderPicture(const QString& resource, QSize size, qreal devicePixelRatio) {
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

void PopupUnderButton(QAbstractButton* button, QMenu* menu) {
    if (button == nullptr || menu == nullptr) {
        return;
    }
    if (button == LastPopupButton && menu == LastPopupMenu &&
        tickCount() - LastPopupTick < PopupRepeatMs) {
        LastPopupButton = nullptr;
        LastPopupMenu = nullptr;
        return;
    }
    menu->exec(button->mapToGlobal(QPoint(0, button->height())));
    LastPopupTick = tickCount();
    LastPopupButton = button;
    LastPopupMenu = menu;
}

// Draws the letters into the box's picture of its window, cell by cell on black.
class TAboutBox::Canvas : public LetterCanvas {
public:
    Canvas(QImage& image, const QFont& font) : painter_(&image) { painter_.setFont(font); }

    void eraseCell(std::int32_t column, std::int32_t row) override {
        painter_.fillRect(cell(column, row), Qt::black);
    }

    void drawLetter(std::int32_t column, std::int32_t row, char letter,
                    LetterColor color) override {
        const QRect area = cell(column, row);
        painter_.fillRect(area, Qt::black);
        painter_.setPen(QColor(color.red, color.green, color.blue));
        painter_.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
                          QString(QChar::fromLatin1(letter)));
    }

private:
    static QRect cell(std::int32_t column, std::int32_t row) {
        return {column * FallingLetters::CharWidth, row * FallingLetters::CharHeight,
                FallingLetters::CharWidth, FallingLetters::CharHeight};
    }

    QPainter painter_;
};

TAboutBox::TAboutBox(const QString& productName, const QString& shortVersion,
                     const QString& programFolder, ShellOpener& shell, AboutPrompts& prompts,
                     QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      programFolder_(programFolder), shell_(shell), prompts_(prompts),
      matrix_(std::string("tarnwick")) {
    loadAboutPictures();
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(ClientWidth, ClientHeight);
    paintWhiteOnBlack(this);
    setFont(tahoma(11));

    buildControls();

    StartMatrix();
    setWindowTitle(QStringLiteral("About %1").arg(productName));
    Image1->setPixmap(windowIcon().pixmap(QSize(32, 32), devicePixelRatioF()));
    Label2->setText(productName + QLatin1Char(' ') + shortVersion);
    BitBtn1->setText(QStringLiteral("OK"));
    BitBtn2->setText(QStringLiteral("Info"));
    PopupMenu1->actions().at(0)->setText(QStringLiteral("Acknowledgements..."));
    PopupMenu1->actions().at(1)->setText(QStringLiteral("How to uninstall..."));
    PopupMenu1->actions().at(2)->setText(QStringLiteral("License..."));
    HighDPIImageYukle();
    PanelEgg->move((width() - PanelEgg->width()) / 2, (height() - PanelEgg->height()) / 2);

    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::buildControls() {
    PanelEgg = new QFrame(this);
    PanelEgg->setObjectName(QStringLiteral("PanelEgg"));
    PanelEgg->setGeometry(0, 0, 324, 220);
    paintWhiteOnBlack(PanelEgg);
    PanelEgg->hide();

    ImageEgg = new QLabel(PanelEgg);
    ImageEgg->setObjectName(QStringLiteral("ImageEgg"));
    ImageEgg->setGeometry(2, 3, 320, 214);
    ImageEgg->setScaledContents(true);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    Panel1->setGeometry(48, 42, 350, 291);
    paintWhiteOnBlack(Panel1);
    Panel1->setFont(tahoma(11));

    // The frame takes one pixel on each side; the logo and the link sit inside it.
    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(3, 4, 344, 105);
    Image2->setScaledContents(true);

    Bevel1 = new QFrame(Panel1);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Bevel1->setGeometry(9, 122, 34, 34);

    Image1 = new QLabel(Panel1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(10, 123, 32, 32);
    Image1->setAlignment(Qt::AlignCenter);

    Label2 = new QLabel(Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(49, 122, 290, 40);
    Label2->setWordWrap(true);
    Label2->setTextFormat(Qt::PlainText);
    Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label2->setFont(tahoma(16));

    BitBtn1 = new QPushButton(Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(49, 226, 122, 33);
    BitBtn1->setFont(tahoma(16));
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &TAboutBox::accept);

    BitBtn2 = new QPushButton(Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(177, 226, 122, 33);
    BitBtn2->setFont(tahoma(16));
    // Puts the arrow at the right of the text.
    BitBtn2->setLayoutDirection(Qt::RightToLeft);
    connect(BitBtn2, &QPushButton::clicked, this, &TAboutBox::BitBtn2Click);

    const QString homePage = QString::fromUtf8(builtin::HomePageUrl);
    Label5 = new QLabel(Panel1);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setGeometry(4, 291 - 1 - 3 - 13, 342, 13);
    Label5->setAlignment(Qt::AlignCenter);
    Label5->setTextFormat(Qt::PlainText);
    Label5->setText(QUrl(homePage).host());
    Label5->setToolTip(homePage);
    QFont linkFont(QStringLiteral("MS Sans Serif"));
    linkFont.setPixelSize(11);
    linkFont.setUnderline(true);
    Label5->setFont(linkFont);
    QPalette linkPalette = Label5->palette();
    linkPalette.setColor(QPalette::WindowText, QColor(0x00, 0xff, 0x00));
    Label5->setPalette(linkPalette);
    Label5->setCursor(Qt::PointingHandCursor);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* credits = PopupMenu1->addAction(QString());
    credits->setObjectName(QStringLiteral("Credits1"));
    connect(credits, &QAction::triggered, this, &TAboutBox::Credits1Click);
    QAction* uninstall = PopupMenu1->addAction(QString());
    uninstall->setObjectName(QStringLiteral("Howtouninstall1"));
    connect(uninstall, &QAction::triggered, this, &TAboutBox::Howtouninstall1Click);
    QAction* license = PopupMenu1->addAction(QString());
    license->setObjectName(QStringLiteral("LicensePrivacyPolicy1"));
    connect(license, &QAction::triggered, this, &TAboutBox::LicensePrivacyPolicy1Click);

    tmTimer = new QTimer(this);
    tmTimer->setObjectName(QStringLiteral("tmTimer"));
    tmTimer->setInterval(AnimationMs);
    connect(tmTimer, &QTimer::timeout, this, &TAboutBox::tmTimerTimer);

    TimerEgg = new QTimer(this);
    TimerEgg->setObjectName(QStringLiteral("TimerEgg"));
    TimerEgg->setInterval(SlideMs);
    connect(TimerEgg, &QTimer::timeout, this, &TAboutBox::TimerEggTimer);

    for (QWidget* part : {static_cast<QWidget*>(Panel1), static_cast<QWidget*>(Image1),
                          static_cast<QWidget*>(Image2), static_cast<QWidget*>(Label2),
                          static_cast<QWidget*>(ImageEgg), static_cast<QWidget*>(Label5),
                          static_cast<QWidget*>(PanelEgg)}) {
        part->installEventFilter(this);
    }
}

QString TAboutBox::licensePath() const {
    return QDir(programFolder_).filePath(QStringLiteral("license.txt"));
}

void TAboutBox::StartMatrix() {
    // The outer size, borders included, as the window has it now.
    const QSize outer = frameGeometry().size();
    bitmapWidth = outer.width();
    bitmapHeight = outer.height();
    clearCanvas();
    matrix_.start(bitmapWidth, bitmapHeight);
    tmTimer->setInterval(AnimationMs);
    tmTimer->start();
}

// A resize keeps the grid taken at the start and only begins a new set of drops on it.
void TAboutBox::SetupMatrix() {
    clearCanvas();
    matrix_.setup();
}

void TAboutBox::clearCanvas() {
    outCanvas = QImage(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    outCanvas.fill(Qt::black);
    update();
}

void TAboutBox::tmTimerTimer() {
    {
        QFont letters = font();
        letters.setPixelSize(FallingLetters::CharHeight);
        Canvas canvas(outCanvas, letters);
        matrix_.tick(canvas);
    }
    update();
}

void TAboutBox::HighDPIImageYukle() {
    const qreal ratio = devicePixelRatioF();
    Image2->clear();
    ImageEgg->clear();
    Image2->setPixmap(renderPicture(QStringLiteral(":/about/logo.svg"), Image2->size(), ratio));
    ImageEgg->setPixmap(renderPicture(QStringLiteral(":/about/cat.svg"), ImageEgg->size(), ratio));
    BitBtn2->setIcon(
        QIcon(renderPicture(QStringLiteral(":/about/arrow.svg"), QSize(16, 16), ratio)));
    BitBtn2->setIconSize(QSize(16, 16));
}

void TAboutBox::BitBtn2Click() {
    PopupUnderButton(BitBtn2, PopupMenu1);
}

void TAboutBox::Label5Click() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::HomePageUrl)));
}

void TAboutBox::Credits1Click() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::CreditsPageUrl)));
}

void TAboutBox::Howtouninstall1Click() {
    shell_.openUrl(QUrl(QString::fromUtf8(builtin::UninstallPageUrl)));
}

void TAboutBox::LicensePrivacyPolicy1Click() {
    const QString path = licensePath();
    // exists() follows links, so a link to an existing licence counts.
    if (QFileInfo::exists(path)) {
        shell_.openFile(path);
        return;
    }
    prompts_.showMessage(QStringLiteral("File not found!"), QStringLiteral("License"),
                         MessageIcon::Error);
}

void TAboutBox::Image1DblClick() {
    if (TimerEgg->isActive()) {
        return;
    }
    PanelEgg->show();
    TimerEgg->start();
}

void TAboutBox::TimerEggTimer() {
    Panel1->move(Panel1->x() + SlideStep, Panel1->y());
    if (Panel1->x() > width()) {
        TimerEgg->stop();
    }
}

void TAboutBox::ImageEggDblClick() {
    if (TimerEgg->isActive()) {
        return;
    }
    PanelEgg->hide();
    Panel1->move((width() - Panel1->width()) / 2, Panel1->y());
}

void TAboutBox::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    painter.drawImage(0, 0, outCanvas);
}

void TAboutBox::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    SetupMatrix();
}

void TAboutBox::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!screenWatched_ && windowHandle() != nullptr) {
        screenWatched_ = true;
        connect(windowHandle(), &QWindow::screenChanged, this, &TAboutBox::HighDPIImageYukle);
    }
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (!isMouseEvent(event)) {
        return QDialog::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (watched == Label5) {
        if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton &&
            Label5->rect().contains(mouse->position().toPoint())) {
            Label5Click();
        }
        return true;
    }
    if (watched == PanelEgg) {
        return true;
    }
    dragEvent(event);
    if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
        if (watched == Image1) {
            Image1DblClick();
        } else if (watched == ImageEgg) {
            ImageEggDblClick();
        }
    }
    return true;
}

void TAboutBox::mousePressEvent(QMouseEvent* event) {
    dragEvent(event);
}

void TAboutBox::mouseDoubleClickEvent(QMouseEvent* event) {
    dragEvent(event);
}

void TAboutBox::mouseMoveEvent(QMouseEvent* event) {
    dragEvent(event);
}

void TAboutBox::mouseReleaseEvent(QMouseEvent* event) {
    dragEvent(event);
}

bool TAboutBox::dragEvent(QEvent* event) {
    return drag_.handle(event);
}

} // namespace plexmont
