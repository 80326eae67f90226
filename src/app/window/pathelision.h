#pragma once

#include <QFontMetrics>
#include <QString>

namespace plexmont {

// The path as it fits in width pixels of the font: whole when it fits; else its folders lose
// their middle and the file name stays whole; only a file name that cannot fit alone loses its
// own middle.
QString elidedPath(const QString& path, const QFontMetrics& metrics, int width);

} // namespace plexmont
