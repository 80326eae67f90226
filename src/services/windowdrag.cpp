/*
 * Moves a window by hand through an event filter on its registered widgets. Registration stores a
 * widget with its role and action; eventFilter looks the widget up and either feeds follow, which
 * keeps the drag state, or runs the action.
 */
#include "services/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>
#include <algorithm>

namespace plexmont {

namespace {

bool isMousePress(const QEvent& event) {
    return event.type() == QEvent::MouseButtonPress || event.type() == QEvent::MouseButtonDblClick;
}

bool isMouseEvent(const QEvent& event) {
    return isMousePress(event) || event.type() == QEvent::MouseMove ||
           event.type() == QEvent::MouseButtonRelease;
}

} // namespace

WindowDrag::WindowDrag(QWidget& window) : window_(window) {
    watch(window, Role::Drags, {});
}

void WindowDrag::dragBy(QWidget& part, std::function<void()> doubleClicked) {
    watch(part, Role::Drags, std::move(doubleClicked));
}

void WindowDrag::holdStill(QWidget& part) {
    watch(part, Role::Still, {});
}

void WindowDrag::addLink(QWidget& link, std::function<void()> open) {
    watch(link, Role::Link, std::move(open));
}

void WindowDrag::watch(QWidget& widget, Role role, std::function<void()> action) {
    parts_.push_back(Part{&widget, role, std::move(action)});
    widget.installEventFilter(this);
}

bool WindowDrag::eventFilter(QObject* watched, QEvent* event) {
    if (!isMouseEvent(*event)) {
        return false;
    }
    // The first registration of a widget decides its role. The window itself is registered first,
    // by the constructor.
    const auto part = std::find_if(parts_.begin(), parts_.end(),
                                   [watched](const Part& p) { return p.widget == watched; });
    if (part == parts_.end()) {
        return false;
    }
    const auto& mouse = static_cast<const QMouseEvent&>(*event);
    switch (part->role) {
    case Role::Drags:
        // Runs before the action, so a drag begun by this double-click can still be ended by
        // stop() from there.
        follow(mouse);
        if (part->action && event->type() == QEvent::MouseButtonDblClick &&
            mouse.button() == Qt::LeftButton) {
            part->action();
        }
        break;
    case Role::Link:
        if (event->type() == QEvent::MouseButtonRelease && mouse.button() == Qt::LeftButton &&
            static_cast<QWidget*>(watched)->rect().contains(mouse.position().toPoint())) {
            part->action();
        }
        break;
    case Role::Still:
        break;
    }
    // Keeps the event from the widget's own handlers.
    return true;
}

void WindowDrag::follow(const QMouseEvent& mouse) {
    // Screen coordinates, since positions within the window shift as it moves.
    const QPoint screenPos = mouse.globalPosition().toPoint();
    if (isMousePress(mouse)) {
        if (mouse.button() != Qt::RightButton) {
            dragging_ = true;
            last_ = screenPos;
        }
    } else if (mouse.type() == QEvent::MouseMove) {
        if (dragging_) {
            // With the window at (100, 100), a pointer going from (500, 300) to (510, 305) moves
            // it to (110, 105).
            window_.move(window_.pos() + screenPos - last_);
            last_ = screenPos;
        }
    } else {
        // Releasing any button ends the drag, even with another still held.
        dragging_ = false;
    }
}

} // namespace plexmont
