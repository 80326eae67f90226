#pragma once

#include "services/about/fallingletters.h"
#include "services/windowdrag.h"

#include <QDialog>
#include <QImage>
#include <QString>
#include <cstdint>

class QAbstractButton;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTimer;

namespace plexmont {

class AboutPrompts;
class ShellOpener;

// Shows menu with its top-left corner at the button's bottom-left corner and waits until it
// closes. A call for the same button and menu within 100 ms of that menu closing does nothing
// but forget it: the click on the button that closed its open menu must not open it again.
void PopupUnderButton(QAbstractButton* button, QMenu* menu);

// The about box: the maker's logo, the program's icon, name and version, OK and Info (a menu of
// links and the licence text) and a link to the maker's home page, on a black window behind
// which letters fall. Double-clicking the icon slides the panel out and uncovers a cat;
// double-clicking the cat brings the panel back. Any passive part drags the box. The box deletes
// itself when it closes.
//
// Controls carry the object names PanelEgg, ImageEgg, Panel1, Image2, Bevel1, Image1, Label2,
// BitBtn1 (OK), BitBtn2 (Info), Label5 (the link), PopupMenu1 and the timers tmTimer, TimerEgg.
class TAboutBox : public QDialog {
    Q_OBJECT

public:
    // programFolder holds "license.txt" (with or without a trailing separator).
    TAboutBox(const QString& productName, const QString& shortVersion, const QString& programFolder,
              ShellOpener& shell, AboutPrompts& prompts, QWidget* parent = nullptr);
    ~TAboutBox() override;

    const FallingLetters& matrix() const { return matrix_; }
    // The licence file the "License..." item looks for.
    QString licensePath() const;

public slots:
    void HighDPIImageYukle();
    void BitBtn2Click();
    void Label5Click();
    void Credits1Click();
    void Howtouninstall1Click();
    void LicensePrivacyPolicy1Click();
    void Image1DblClick();
    void TimerEggTimer();
    void ImageEggDblClick();
    void tmTimerTimer();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    class Canvas;

    void buildControls();
    void StartMatrix();
    void SetupMatrix();
    void clearCanvas();
    bool dragEvent(QEvent* event);

    QString programFolder_;
    ShellOpener& shell_;
    AboutPrompts& prompts_;
    FallingLetters matrix_;
    // The window's letters; the grid may reach past the client area, whose cells are lost.
    QImage outCanvas;
    bool screenWatched_ = false;

    QFrame* PanelEgg = nullptr;
    QLabel* ImageEgg = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Image2 = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QLabel* Label5 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QTimer* tmTimer = nullptr;
    QTimer* TimerEgg = nullptr;

    std::int32_t bitmapWidth = 0;
    std::int32_t bitmapHeight = 0;
    WindowDrag drag_{*this};
};

} // namespace plexmont
