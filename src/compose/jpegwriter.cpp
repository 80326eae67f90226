#include "compose/jpegwriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jerror.h>
#include <jpeglib.h>

namespace plexmont {

namespace {

static_assert(Bitmap::MaxSide <= JDIMENSION(-1), "every bitmap side must fit libjpeg's dimension");

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

struct Outcome {
    bool ok = false;
    int messageCode = 0;
    char message[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void leaveOnError(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// libjpeg's warnings would go to stderr; a save has nothing to tell about them.
void ignoreMessage(j_common_ptr) {}

// Every libjpeg call of a save happens here. libjpeg's error exit jumps back to the setjmp below,
// so nothing in this frame has a destructor and no C++ exception crosses libjpeg's frames.
void compress(const Bitmap& bitmap, std::FILE* file, Outcome* outcome) {
    jpeg_compress_struct cinfo{}; // zeroed, so destroying it is safe whenever creation fails
    ErrorManager errors{};
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = leaveOnError;
    errors.pub.output_message = ignoreMessage;
    if (setjmp(errors.jump)) {
        errors.pub.format_message(reinterpret_cast<j_common_ptr>(&cinfo), outcome->message);
        outcome->messageCode = errors.pub.msg_code;
        jpeg_destroy_compress(&cinfo);
        return;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.width());
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.height());
    // libjpeg takes the bitmap's own byte order, so its rows go in as they are.
    cinfo.input_components = bitmap.bytesPerPixel();
    cinfo.in_color_space = bitmap.format() == PixelFormat::Bgr24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);

    JSAMPROW rows[16];
    while (cinfo.next_scanline < cinfo.image_height) {
        const JDIMENSION first = cinfo.next_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(16, cinfo.image_height - first);
        for (JDIMENSION k = 0; k < count; ++k) {
            // libjpeg reads the rows it is given and never writes them.
            rows[k] = const_cast<JSAMPROW>(bitmap.row(first + k));
        }
        jpeg_write_scanlines(&cinfo, rows, count);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    outcome->ok = true;
}

std::string fileError(const char* what, const QString& path, int error) {
    return std::string(what) + " \"" + path.toStdString() + "\": " + std::strerror(error) + ".";
}

} // namespace

void writeJpegFile(const Bitmap& bitmap, const QString& path) {
    // Created before encoding, so that a picture libjpeg refuses still leaves an (empty) file.
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file) {
        throw JpegError(fileError("Cannot create", path, errno), false);
    }
    Outcome outcome;
    compress(bitmap, file, &outcome);
    // libjpeg's destination has flushed the stream: a failure here is a write that did not land.
    const int closed = std::fclose(file);
    const int closeError = errno;
    if (!outcome.ok) {
        throw JpegError(outcome.message, outcome.messageCode == JERR_IMAGE_TOO_BIG);
    }
    if (closed != 0) {
        throw JpegError(fileError("Cannot write", path, closeError), false);
    }
}

} // namespace plexmont
