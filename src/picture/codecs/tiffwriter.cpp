#include "picture/codecs/tiffwriter.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <tiffvers.h>
#include <unistd.h>
#include <vector>

#if TIFFLIB_VERSION < 20221213
#error "libtiff 4.5 or later is needed: the writer hands libtiff its error handler per file"
#endif

namespace plexmont {

namespace {

constexpr std::int64_t TargetStripBytes = 64 * 1024;

std::int64_t rowsPerStrip(std::int64_t rowBytes, std::int64_t height) {
    return std::clamp<std::int64_t>(TargetStripBytes / rowBytes, 1, height);
}

std::string quoted(const QString& path) {
    return "\"" + path.toStdString() + "\"";
}

// One save's link to libtiff: the descriptor behind libtiff's I/O callbacks, and what went wrong.
// Each save has its own, so saves on several threads never share any state.
struct TiffSink {
    int fd = -1;
    int systemError = 0; // errno of the first failed read, write, seek or close
    std::string libraryError;

    void noteSystemError() {
        if (systemError == 0) {
            systemError = errno != 0 ? errno : EIO;
        }
    }
};

TiffSink& sinkOf(thandle_t handle) {
    return *static_cast<TiffSink*>(handle);
}

tmsize_t readData(thandle_t handle, void* buffer, tmsize_t size) {
    const ssize_t done = ::read(sinkOf(handle).fd, buffer, static_cast<std::size_t>(size));
    if (done < 0) {
        sinkOf(handle).noteSystemError();
    }
    return done;
}

tmsize_t writeData(thandle_t handle, void* buffer, tmsize_t size) {
    TiffSink& sink = sinkOf(handle);
    auto* bytes = static_cast<const char*>(buffer);
    tmsize_t written = 0;
    while (written < size) {
        const ssize_t done =
            ::write(sink.fd, bytes + written, static_cast<std::size_t>(size - written));
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            if (done == 0) {
                errno = ENOSPC;
            }
            sink.noteSystemError();
            return -1;
        }
        written += done;
    }
    return written;
}

toff_t seekData(thandle_t handle, toff_t offset, int whence) {
    const off_t at = ::lseek(sinkOf(handle).fd, static_cast<off_t>(offset), whence);
    if (at < 0) {
        sinkOf(handle).noteSystemError();
    }
    return static_cast<toff_t>(at);
}

int closeData(thandle_t handle) {
    TiffSink& sink = sinkOf(handle);
    const int result = ::close(sink.fd);
    sink.fd = -1;
    if (result != 0) {
        sink.noteSystemError();
    }
    return result;
}

toff_t sizeOfData(thandle_t handle) {
    struct stat info {};
    if (::fstat(sinkOf(handle).fd, &info) != 0) {
        return 0;
    }
    return static_cast<toff_t>(info.st_size);
}

// The file is written, never mapped.
int mapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void unmapNothing(thandle_t, void*, toff_t) {}

// libtiff's messages are kept for the exception instead of going to stderr.
int keepError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& sink = *static_cast<TiffSink*>(user);
    if (sink.libraryError.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, arguments);
        sink.libraryError = text;
    }
    return 1; // handled: the process-wide handler stays silent
}

int ignoreWarning(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

struct OptionsDeleter {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};

// Closes libtiff's handle (or the bare descriptor) on every path, and removes the file unless
// the save was completed.
class OutputFile {
public:
    OutputFile(TiffSink& sink, QByteArray name) : sink_(sink), name_(std::move(name)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() {
        close();
        if (!kept_) {
            ::unlink(name_.constData());
        }
    }
    void attach(TIFF* tiff) { tiff_ = tiff; }
    TIFF* tiff() const { return tiff_; }
    void close() {
        if (tiff_) {
            TIFFClose(tiff_); // closes the descriptor through closeData
            tiff_ = nullptr;
        } else if (sink_.fd >= 0) {
            closeData(&sink_);
        }
    }
    void keep() { kept_ = true; }

private:
    TiffSink& sink_;
    QByteArray name_;
    TIFF* tiff_ = nullptr;
    bool kept_ = false;
};

} // namespace

bool tiffNeedsBigTiff(std::int64_t width, std::int64_t height) {
    std::int64_t rowBytes = 0;
    std::int64_t pixelBytes = 0;
    if (__builtin_mul_overflow(width, std::int64_t{3}, &rowBytes) ||
        __builtin_mul_overflow(rowBytes, height, &pixelBytes)) {
        return true;
    }
    if (rowBytes == 0) {
        return false;
    }
    const std::int64_t rows = rowsPerStrip(rowBytes, height);
    const std::int64_t strips = (height + rows - 1) / rows;
    // Header, directory and tag values, plus two 4-byte entries (offset and size) per strip.
    const std::int64_t overhead = 64 * 1024 + strips * 8;
    return pixelBytes > std::int64_t{0xffffffff} - overhead;
}

void writeTiffFile(const Bitmap& bitmap, const QString& path) {
    if (bitmap.isEmpty()) {
        throw EncoderError("Cannot save " + quoted(path) + ": the picture is empty.");
    }
    const std::int64_t width = bitmap.width();
    const std::int64_t height = bitmap.height();
    const std::int64_t rowBytes = width * 3; // fits: the bitmap itself holds more per row

    const QByteArray name = QFile::encodeName(path);
    TiffSink sink;
    std::unique_ptr<TIFFOpenOptions, OptionsDeleter> options(TIFFOpenOptionsAlloc());
    if (!options) {
        throw EncoderError("Cannot save " + quoted(path) + ": not enough memory.");
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), keepError, &sink);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), ignoreWarning, nullptr);
    sink.fd = ::open(name.constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (sink.fd < 0) {
        throw EncoderError("Cannot create " + quoted(path) + ": " + std::strerror(errno) + ".");
    }
    OutputFile output(sink, name);
    const auto failed = [&] {
        std::string reason =
            sink.systemError != 0 ? std::strerror(sink.systemError) : sink.libraryError;
        if (reason.empty()) {
            reason = "the TIFF library failed";
        }
        return EncoderError("Cannot save " + quoted(path) + ": " + reason + ".");
    };

    const char* mode = tiffNeedsBigTiff(width, height) ? "w8" : "w";
    output.attach(TIFFClientOpenExt(name.constData(), mode, &sink, readData, writeData, seekData,
                                    closeData, sizeOfData, mapNothing, unmapNothing,
                                    options.get()));
    TIFF* tiff = output.tiff();
    if (!tiff) {
        throw failed();
    }

    const bool tagged =
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) &&
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height)) &&
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tiff, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP,
                     static_cast<std::uint32_t>(rowsPerStrip(rowBytes, height)));
    if (!tagged) {
        throw failed();
    }

    std::vector<std::uint8_t> row(static_cast<std::size_t>(rowBytes));
    const int step = bitmap.bytesPerPixel();
    for (std::int64_t y = 0; y < height; ++y) {
        const std::uint8_t* in = bitmap.row(y);
        std::uint8_t* out = row.data();
        for (std::int64_t x = 0; x < width; ++x, in += step, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            throw failed();
        }
    }
    // TIFFClose cannot report a failure: the directory is written here so that one is seen.
    if (!TIFFFlush(tiff)) {
        throw failed();
    }
    output.close();
    if (sink.systemError != 0) {
        throw failed();
    }
    output.keep();
}

} // namespace plexmont
