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

class Prompts;
class ShellOpener;

// Shows menu with its top-left corner at the button's bottom-left corner and waits until it
// closes. A call for the same button and menu within 100 ms of that menu closing does nothing
// but forget it: the click on the button that closed its open menu must not open it again.
void popUpUnderButton(QAbstractButton* button, QMenu* menu);

// The about box: the maker's logo, the program's icon, name and version, OK and Info (a menu of
// links and the licence text) and a link to the maker's home page, on a black window behind
// which letters fall. Double-clicking the icon slides the panel out and uncovers a cat;
// double-clicking the cat brings the panel back. Any passive part drags the box. The box deletes
// itself when it closes.
//
// Controls carry the object names hiddenPanel, hiddenPicture, cardPanel, logo, iconFrame, icon,
// versionLabel, okButton (OK), moreButton (Info), homePageLink (the link), moreMenu and the
// timers animationTimer, slideTimer.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    // programFolder holds "license.txt" (with or without a trailing separator).
    AboutBox(const QString& productName, const QString& shortVersion, const QString& programFolder,
             ShellOpener& shell, Prompts& prompts, QWidget* parent = nullptr);
    ~AboutBox() override;

    const FallingLetters& matrix() const { return matrix_; }
    // The licence file the "License..." item looks for.
    QString licensePath() const;

public slots:
    void renderPictures();
    void showMoreMenu();
    void openHomePage();
    void openCredits();
    void openUninstallHelp();
    void openLicense();
    void slideCardAway();
    void moveCardAlong();
    void bringCardBack();
    void drawFallingLetters();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Canvas;

    void buildControls();
    void startFallingLetters();
    void restartFallingLetters();
    void clearCanvas();

    QString programFolder_;
    ShellOpener& shell_;
    Prompts& prompts_;
    FallingLetters matrix_;
    // The window's letters; the grid may reach past the client area, whose cells are lost.
    QImage canvas_;
    bool screenWatched_ = false;

    QFrame* hiddenPanel_ = nullptr;
    QLabel* hiddenPicture_ = nullptr;
    QFrame* cardPanel_ = nullptr;
    QLabel* logo_ = nullptr;
    QFrame* iconFrame_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* versionLabel_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QPushButton* moreButton_ = nullptr;
    QLabel* homePageLink_ = nullptr;
    QMenu* moreMenu_ = nullptr;
    QTimer* animationTimer_ = nullptr;
    QTimer* slideTimer_ = nullptr;

    std::int32_t canvasWidth_ = 0;
    std::int32_t canvasHeight_ = 0;
    WindowDrag drag_{*this};
};

} // namespace plexmont
