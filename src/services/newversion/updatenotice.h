#pragma once

#include "services/windowdrag.h"

#include <QIcon>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <cstdint>
#include <optional>

class QFrame;
class QLabel;
class QPropertyAnimation;
class QTimer;
class QToolButton;

namespace plexmont {

class ShellOpener;

// The small borderless window that announces a newer version: the program's icon, a heading and a
// link to the download page. It opens at the top right of the primary screen, grows out of its
// centre, can be dragged by its passive parts and shrinks away by itself when the shared close
// countdown runs out. Closing only hides it; its owner keeps it until the program ends.
//
// The controls carry the object names frame, icon, textPanel, heading, link (the link),
// closePanel, closeButton (close) and the timers openTimer, closeTimer and linkTimer.
class UpdateNotice : public QWidget {
    Q_OBJECT

public:
    // homePageUrl is opened by the link when downloadUrl is empty. The window is created hidden and
    // shows itself about 1 ms later; mainWindow (also its parent) gets the focus back then.
    UpdateNotice(const QString& productName, const QString& latestVersion,
                 const QString& downloadUrl, const QString& homePageUrl, const QIcon& appIcon,
                 ShellOpener& shell, QWidget* mainWindow = nullptr);
    ~UpdateNotice() override;

    // What a click on the link opens: the download address, or the home page when there is none;
    // nothing when that address is no http or https address.
    std::optional<QUrl> linkTarget() const;

    // The close countdown in seconds belongs to the program run, not to a window: a second window
    // continues from where the first one left it.
    static std::int64_t closeCountdown();
    static void setCloseCountdown(std::int64_t ticks);

public slots:
    void openAfterDelay();
    void countDownToClose();
    void showLinkUnderCursor();
    void openDownload();
    void closeButtonClicked();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls(const QIcon& appIcon);
    void placeAtTopRight();
    // Grows the window out of its centre (or shrinks it into it); the contents stay where they
    // are on the screen while the window's edges move.
    void animate(bool opening);
    void stopAnimation();

    QString downloadUrl_;
    QString homePageUrl_;
    ShellOpener& shell_;
    QWidget* mainWindow_;

    QFrame* frame_ = nullptr;
    QLabel* icon_ = nullptr;
    QFrame* textPanel_ = nullptr;
    QLabel* heading_ = nullptr;
    QLabel* link_ = nullptr;
    QFrame* closePanel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QTimer* openTimer_ = nullptr;
    QTimer* closeTimer_ = nullptr;
    QTimer* linkTimer_ = nullptr;
    QPropertyAnimation* animation_ = nullptr;
    QRect fullGeometry_;
    bool hiding_ = false;

    // The window's own background, uncovered while it grows, drags like the panels on it.
    WindowDrag drag_{*this};
};

} // namespace plexmont
