#pragma once

#include "picture/bitmap.h"
#include "picture/codecs/encodererror.h"

#include <QString>
#include <string>

namespace plexmont {

// A save that libjpeg refused or that could not reach the disk. For libjpeg's own errors the text
// is libjpeg's message; a file that cannot be created or closed is named in the text.
class JpegError : public EncoderError {
public:
    JpegError(const std::string& message, bool imageTooBig)
        : EncoderError(message), imageTooBig_(imageTooBig) {}

    // libjpeg refused a side over its largest dimension (65,500 pixels).
    bool imageTooBig() const { return imageTooBig_; }

private:
    bool imageTooBig_ = false;
};

// Writes a baseline colour JPEG at quality 90; the alpha of a 32-bit bitmap is ignored. A large
// picture is encoded in strips on `workers` threads and joined with restart markers, to the same
// pixels. The file is created, or emptied, before encoding starts, so a picture that libjpeg
// refuses (too large, empty) leaves an empty file behind. Throws JpegError.
void writeJpegFile(const Bitmap& bitmap, const QString& path, int workers = 1);

} // namespace plexmont
