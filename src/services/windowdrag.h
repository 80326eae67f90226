#pragma once

#include <QPoint>

class QEvent;
class QWidget;

namespace plexmont {

// A mouse press; a double-click counts as one.
bool isMousePress(const QEvent* event);
// A press, double-click, move or release of the mouse.
bool isMouseEvent(const QEvent* event);

// Moves a borderless window by its passive parts: a press of any button but the right one
// starts, moving the mouse carries the window along, anything else ends.
class WindowDrag {
public:
    explicit WindowDrag(QWidget& window) : window_(window) {}

    // Takes a mouse event of the window or of one of its passive parts; it is always used up.
    bool handle(QEvent* event);
    void stop() { dragging_ = false; }

private:
    QWidget& window_;
    bool dragging_ = false;
    QPoint last_;
};

} // namespace plexmont
