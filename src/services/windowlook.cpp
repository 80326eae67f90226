#include "services/windowlook.h"

#include <QScreen>
#include <QWidget>

namespace plexmont {

QFont windowFont(int pixelSize) {
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(pixelSize);
    return font;
}

QFont windowFont(int pixelSize, bool bold) {
    QFont font = windowFont(pixelSize);
    font.setBold(bold);
    return font;
}

void centreOnScreen(QWidget& window, const QScreen* screen) {
    if (screen != nullptr) {
        // QRect::center() rounds toward zero: left of or above the origin the window lands up to
        // a pixel right of or below the middle.
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
}

} // namespace plexmont
