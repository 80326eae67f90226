#include "picture/codecs/jpegrowreader.h"

#include "picture/exif/exiforientation.h"
#include "picture/mostpixels.h"

#include <QFile>
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes of the warnings.
#include <jerror.h>
#include <new>
#include <sys/stat.h>

namespace plexmont {

namespace {

// A progressive file may hold any number of scans, each a pass over the whole picture; real
// encoders write about ten.
constexpr int MostScans = 500;

struct ErrorState {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
    bool endOfFile = false;  // the data ended before the end marker
    bool ranShort = false;   // the entropy decoder needed bits that were not there
    bool dataErrors = false; // corrupt data that libjpeg went past
    bool tooManyScans = false;
};

[[noreturn]] void leave(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorState*>(info->err)->jump, 1);
}

// Level -1 is a warning about the data; higher levels are only traces. A warning of no
// consequence to the pixels (an unknown JFIF revision, a bad ICC marker) leaves the picture
// whole.
void noteMessage(j_common_ptr info, int level) {
    if (level >= 0) {
        return;
    }
    auto* errors = reinterpret_cast<ErrorState*>(info->err);
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
        errors->endOfFile = true;
        break;
    case JWRN_HIT_MARKER:
        // A marker, or the end of the data, where coded data was due: libjpeg codes the rest
        // of the segment as zeros, which paints it grey.
        errors->ranShort = true;
        errors->dataErrors = true;
        break;
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_EXTRANEOUS_DATA:
        errors->dataErrors = true;
        break;
    default:
        break;
    }
}

void countScans(j_common_ptr info) {
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > MostScans) {
        reinterpret_cast<ErrorState*>(info->err)->tooManyScans = true;
        leave(info);
    }
}

// Whether a progressive picture's scans brought every coefficient to its last bit; a file cut
// between two scans leaves some without.
bool allScansComplete(const jpeg_decompress_struct& info) {
    if (!info.progressive_mode || !info.coef_bits) {
        return true;
    }
    for (int component = 0; component < info.num_components; ++component) {
        for (int k = 0; k < DCTSIZE2; ++k) {
            if (info.coef_bits[component][k] != 0) {
                return false;
            }
        }
    }
    return true;
}

// libjpeg scales while it decodes, in eighths: each 8 x 8 block of coefficients becomes n x n
// pixels, so a small scale skips most of the work of a full-size decode.
void scaleToCover(jpeg_decompress_struct& info, int box) {
    const JDIMENSION wanted = std::min<JDIMENSION>(static_cast<JDIMENSION>(box),
                                                   std::max(info.image_width, info.image_height));
    info.scale_denom = 8;
    for (unsigned int eighths = 1; eighths <= 8; ++eighths) {
        info.scale_num = eighths;
        jpeg_calc_output_dimensions(&info);
        if (std::max(info.output_width, info.output_height) >= wanted) {
            return;
        }
    }
}

} // namespace

// Everything the decoding touches lives here, on the heap, so that nothing in the frame that
// libjpeg's errors jump back to changes after the jump point.
struct JpegRowState {
    ErrorState errors;
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    std::span<const std::uint8_t> bytes;
    std::FILE* file = nullptr;
    std::int64_t fileBytes = 0;
    bool created = false;
    bool headerRead = false;
    bool started = false;
    // libjpeg gave up, or a sequential file's data ran out: every further row is grey.
    bool stopped = false;
    bool refused = false;
    std::int64_t rowsDone = 0;
    std::int64_t callEnd = 0; // rowsDone at the end of the readRows call under way
    int orientation = 1;
    std::vector<std::uint8_t> iccProfile;
    // Read before jpeg_finish_decompress, which frees the progression's record.
    bool scansComplete = true;
    Damage damage = Damage::None;
    bool pixelsMissing = false;

    ~JpegRowState() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        if (file) {
            std::fclose(file);
        }
    }

    // The damage the warnings tell of, the data's end first: a file cut short also hits the
    // marker libjpeg puts where the data stops. A file that lacks only its end marker lacks no
    // pixels.
    void noteDamage() {
        if (errors.endOfFile) {
            damage = Damage::EndsEarly;
            pixelsMissing = pixelsMissing || errors.ranShort || !scansComplete;
        } else if (errors.dataErrors) {
            damage = Damage::DataErrors;
        }
    }

    // After libjpeg gave up: its memory refused is the caller's to hear; a picture of too many
    // scans is refused; anything else is damage.
    void gaveUp() {
        if (errors.manager.msg_code == JERR_OUT_OF_MEMORY && !errors.tooManyScans) {
            throw std::bad_alloc();
        }
        stopped = true;
        refused = errors.tooManyScans;
        scansComplete = allScansComplete(info);
        noteDamage();
        if (damage == Damage::None) {
            damage = Damage::DataErrors;
        }
    }
};

JpegRowReader::JpegRowReader(std::span<const std::uint8_t> bytes)
    : state_(std::make_unique<JpegRowState>()) {
    state_->bytes = bytes;
    state_->fileBytes = static_cast<std::int64_t>(bytes.size());
}

JpegRowReader::JpegRowReader(const QString& path) : state_(std::make_unique<JpegRowState>()) {
    state_->file = std::fopen(QFile::encodeName(path).constData(), "rbe");
    // libjpeg asks for 4 KB at a time: a larger buffer saves most of the calls into the system.
    if (state_->file) {
        std::setvbuf(state_->file, nullptr, _IOFBF, 64 * 1024);
    }
    struct stat info {};
    if (state_->file && ::fstat(fileno(state_->file), &info) == 0 && S_ISREG(info.st_mode)) {
        state_->fileBytes = static_cast<std::int64_t>(info.st_size);
    }
}

JpegRowReader::~JpegRowReader() = default;

bool JpegRowReader::readHeader(const DecodeLimits& limits, int coverBox) {
    JpegRowState& state = *state_;
    if (state.created || (!state.file && state.bytes.empty()) || state.fileBytes <= 0) {
        return false;
    }
    jpeg_decompress_struct& info = state.info;
    info.err = jpeg_std_error(&state.errors.manager);
    state.errors.manager.error_exit = leave;
    state.errors.manager.emit_message = noteMessage;
    if (setjmp(state.errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    state.created = true;
    // libjpeg's own buffers beyond this fail (there is no backing store) rather than grow.
    info.mem->max_memory_to_use =
        static_cast<long>(std::min<std::int64_t>(limits.maxLibraryBytes, LONG_MAX));
    state.progress.progress_monitor = countScans;
    info.progress = &state.progress;
    if (state.file) {
        jpeg_stdio_src(&info, state.file);
    } else {
        jpeg_mem_src(&info, state.bytes.data(), static_cast<unsigned long>(state.bytes.size()));
    }
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return false;
    }
    state.headerRead = true;
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB) {
        return false;
    }
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && state.orientation == 1) {
            state.orientation = exifOrientation({marker->data, marker->data_length});
        }
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&info, &profile, &length) && profile) {
        state.iccProfile.assign(profile, profile + length);
    }
    std::free(profile);
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    if (coverBox > 0) {
        scaleToCover(info, coverBox);
    } else {
        jpeg_calc_output_dimensions(&info);
    }
    if (!limits.allow(info.output_width, info.output_height)) {
        return false;
    }
    // A size whose blocks could not be coded in a file this small is refused before libjpeg
    // allocates for it.
    const std::int64_t mostPixels = mostJpegPixels(state.fileBytes, info.arith_code);
    return mostPixels <= 0 || std::int64_t{info.image_width} * info.image_height <= mostPixels;
}

std::int64_t JpegRowReader::width() const {
    return state_->info.output_width;
}

std::int64_t JpegRowReader::height() const {
    return state_->info.output_height;
}

int JpegRowReader::orientation() const {
    return state_->orientation;
}

const std::vector<std::uint8_t>& JpegRowReader::iccProfile() const {
    return state_->iccProfile;
}

bool JpegRowReader::multipleScans() const {
    return state_->headerRead && jpeg_has_multiple_scans(&state_->info);
}

bool JpegRowReader::start() {
    JpegRowState& state = *state_;
    if (!state.headerRead || state.started) {
        return false;
    }
    if (setjmp(state.errors.jump)) {
        if (state.errors.manager.msg_code == JERR_OUT_OF_MEMORY && !state.errors.tooManyScans) {
            throw std::bad_alloc();
        }
        return false;
    }
    jpeg_start_decompress(&state.info);
    state.started = state.info.output_components == 3;
    return state.started;
}

std::int64_t JpegRowReader::rowsRead() const {
    return state_->rowsDone;
}

void JpegRowReader::fillGrey(std::uint8_t* const* rows, std::int64_t count) {
    const auto bytes = static_cast<std::size_t>(width() * 3);
    for (std::int64_t k = 0; k < count; ++k) {
        std::memset(rows[k], MissingGrey, bytes);
    }
    if (count > 0) {
        state_->pixelsMissing = true;
    }
}

void JpegRowReader::readRows(std::uint8_t* const* rows, std::int64_t count) {
    JpegRowState& state = *state_;
    const std::int64_t callStart = state.rowsDone;
    count = std::clamp<std::int64_t>(count, 0, height() - callStart);
    state.callEnd = callStart + count;
    if (!state.stopped) {
        if (setjmp(state.errors.jump)) {
            // libjpeg gave up: the rows it delivered are kept, the rest grey.
            state.gaveUp();
        }
    }
    jpeg_decompress_struct& info = state.info;
    while (!state.stopped && state.rowsDone < state.callEnd) {
        const auto wanted = static_cast<JDIMENSION>(std::min<std::int64_t>(
            std::min<std::int64_t>(16, info.rec_outbuf_height), state.callEnd - state.rowsDone));
        state.rowsDone += jpeg_read_scanlines(
            &info, const_cast<JSAMPARRAY>(rows + (state.rowsDone - callStart)), wanted);
        // A sequential file whose coded data ran out has nothing more for the bands below the
        // one it stopped in: they are painted grey at once rather than decoded, band by band,
        // from nothing.
        const std::int64_t band = std::int64_t{info.max_v_samp_factor} * info.min_DCT_scaled_size;
        if (state.errors.endOfFile && state.errors.ranShort && !jpeg_has_multiple_scans(&info) &&
            state.rowsDone < height() && state.rowsDone % band == 0) {
            jpeg_abort_decompress(&info);
            state.stopped = true;
            state.noteDamage();
        }
    }
    fillGrey(rows + (state.rowsDone - callStart), state.callEnd - state.rowsDone);
    state.rowsDone = state.callEnd;
}

bool JpegRowReader::refused() const {
    return state_->refused;
}

void JpegRowReader::finish() {
    JpegRowState& state = *state_;
    if (state.stopped || !state.started) {
        return;
    }
    if (setjmp(state.errors.jump)) {
        state.gaveUp();
        return;
    }
    state.scansComplete = allScansComplete(state.info);
    jpeg_finish_decompress(&state.info);
    state.stopped = true;
    state.noteDamage();
}

Damage JpegRowReader::damage() const {
    return state_->damage;
}

bool JpegRowReader::pixelsMissing() const {
    return state_->pixelsMissing;
}

} // namespace plexmont
