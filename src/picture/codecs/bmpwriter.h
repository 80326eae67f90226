#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/codecerror.h"
#include "picture/rowsource.h"

#include <QString>

namespace plexmont {

// Writes the rows in their own pixel format, bottom-up: 24 bits as BI_RGB with a 40-byte header,
// 32 bits as BI_BITFIELDS with a 124-byte header and an alpha mask, so that the converter keeps
// the alpha. The rows are painted by bands of a few MB from the bottom up, on `workers` threads
// through the writers' band road (writeBandsInOrder), and written in that order, progress told
// after each. A write that fails removes the partial file and raises a CodecError; what paintRows
// throws is raised as it is, the partial file removed too.
void writeBmpFile(const RowSource& rows, const QString& path, int workers = 1,
                  const RowProgress& progress = {});

void writeBmpFile(const Bitmap& bitmap, const QString& path);

} // namespace plexmont
