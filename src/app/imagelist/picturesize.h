#pragma once

#include <QSize>
#include <QString>
#include <optional>

namespace plexmont {

// The width and height a picture will have once joined, that is after the quarter turn its
// stored orientation asks for, read from the file's header without decoding the pixels. Nothing
// when the file is missing or no installed image reader takes it.
std::optional<QSize> pictureSize(const QString& path);

} // namespace plexmont
