#pragma once

#include <QFont>

class QScreen;
class QWidget;

namespace plexmont {

// The font of the program's windows, which are laid out in pixels for its face; where the face
// is missing, font matching picks a stand-in. Only the family and size are set: the weight and
// the rest come from the parent's font.
QFont windowFont(int pixelSize);
// The same with the weight fixed, so that a bold or light desktop font does not carry over.
QFont windowFont(int pixelSize, bool bold);

// Centres a window on the screen's work area by its client size, as its frame is not known
// before it is shown; the frame's top left goes where the client's would. Nothing happens
// without a screen.
void centreOnScreen(QWidget& window, const QScreen* screen);

} // namespace plexmont
