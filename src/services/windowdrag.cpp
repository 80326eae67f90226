#include "services/windowdrag.h"

#include <QMouseEvent>
#include <QWidget>

namespace plexmont {

bool isMousePress(const QEvent* event) {
    return event->type() == QEvent::MouseButtonPress ||
           event->type() == QEvent::MouseButtonDblClick;
}

bool isMouseEvent(const QEvent* event) {
    return isMousePress(event) || event->type() == QEvent::MouseMove ||
           event->type() == QEvent::MouseButtonRelease;
}

bool WindowDrag::handle(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint screenPos = mouse->globalPosition().toPoint();
    if (isMousePress(event)) {
        if (mouse->button() != Qt::RightButton) {
            dragging_ = true;
            last_ = screenPos;
        }
    } else if (event->type() == QEvent::MouseMove) {
        if (dragging_) {
            window_.move(window_.pos() + screenPos - last_);
            last_ = screenPos;
        }
    } else {
        dragging_ = false;
    }
    return true;
}

} // namespace plexmont
