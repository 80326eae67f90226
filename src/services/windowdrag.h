#pragma once

#include <QObject>
#include <QPoint>
#include <functional>
#include <vector>

class QEvent;
class QMouseEvent;
class QWidget;

namespace plexmont {

// The mouse on a borderless window: its passive parts move it, its links open on a click, and
// the parts that are neither keep the mouse to themselves. A press of any button but the right
// one starts a drag, moving the mouse carries the window along, anything else ends it. The
// window's own background drags too, with the presses its children pass up to it.
class WindowDrag : public QObject {
public:
    explicit WindowDrag(QWidget& window);

    // The part's mouse events move the window and are used up; a left double-click on it also
    // calls doubleClicked, when given.
    void dragBy(QWidget& part, std::function<void()> doubleClicked = {});
    // The part's mouse events are used up and move nothing.
    void holdStill(QWidget& part);
    // A left button released over the link calls open; the link's mouse events are used up and
    // move nothing.
    void addLink(QWidget& link, std::function<void()> open);

    void stop() { dragging_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Role { Drags, Still, Link };
    struct Part {
        QObject* widget;
        Role role;
        std::function<void()> action;
    };

    void follow(const QMouseEvent& mouse);
    void watch(QWidget& widget, Role role, std::function<void()> action);

    QWidget& window_;
    std::vector<Part> parts_;
    bool dragging_ = false;
    QPoint last_;
};

} // namespace plexmont
