#include "picture/codecs/jpegdecoder.h"

#include "picture/exif/exiforientation.h"
#include "picture/mostpixels.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
// After jpeglib.h, which it needs: the message codes of the warnings.
#include <jerror.h>
#include <memory>
#include <new>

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

// Everything the decoding touches lives here, on the heap, so that nothing in the frame that
// libjpeg's errors jump back to changes after the jump point.
struct JpegState {
    ErrorState errors;
    jpeg_decompress_struct info{};
    jpeg_progress_mgr progress{};
    DecodedPicture picture;
    JDIMENSION rowsDone = 0;
    // Read before jpeg_finish_decompress, which frees the progression's record.
    bool scansComplete = true;
    bool created = false;

    ~JpegState() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
    }
};

// Whether a progressive picture's scans brought every coefficient to its last bit; a file cut
// between two scans leaves some without.
bool scansComplete(const jpeg_decompress_struct& info) {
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

// The damage the warnings tell of, the data's end first: a file cut short also hits the marker
// libjpeg puts where the data stops. A file that lacks only its end marker lacks no pixels.
void noteDamage(JpegState& state) {
    const ErrorState& errors = state.errors;
    if (errors.endOfFile) {
        state.picture.damage = Damage::EndsEarly;
        state.picture.pixelsMissing = errors.ranShort || !state.scansComplete;
    } else if (errors.dataErrors) {
        state.picture.damage = Damage::DataErrors;
    }
}

// libjpeg gave up once the bitmap existed: the rows it delivered are kept, the rest grey.
std::optional<DecodedPicture> keepDamaged(JpegState& state) {
    if (state.errors.manager.msg_code == JERR_OUT_OF_MEMORY && !state.errors.tooManyScans) {
        throw std::bad_alloc();
    }
    Bitmap& bitmap = state.picture.bitmap;
    if (bitmap.isEmpty() || state.errors.tooManyScans) {
        return std::nullopt;
    }
    state.scansComplete = scansComplete(state.info);
    noteDamage(state);
    if (state.rowsDone < bitmap.height()) {
        bitmap.fillRect(0, state.rowsDone, bitmap.width(), bitmap.height() - state.rowsDone,
                        {MissingGrey, MissingGrey, MissingGrey, 255});
        state.picture.pixelsMissing = true;
    }
    if (state.picture.damage == Damage::None) {
        state.picture.damage = Damage::DataErrors;
    }
    return std::move(state.picture);
}

void readMarkers(JpegState& state) {
    for (jpeg_saved_marker_ptr marker = state.info.marker_list; marker; marker = marker->next) {
        if (marker->marker == JPEG_APP0 + 1 && state.picture.orientation == 1) {
            state.picture.orientation = exifOrientation({marker->data, marker->data_length});
        }
    }
    JOCTET* profile = nullptr;
    unsigned int length = 0;
    if (jpeg_read_icc_profile(&state.info, &profile, &length) && profile) {
        state.picture.iccProfile.assign(profile, profile + length);
    }
    std::free(profile);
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

std::optional<DecodedPicture> decode(std::span<const std::uint8_t> bytes,
                                     const DecodeLimits& limits, int box) {
    const auto state = std::make_unique<JpegState>();
    jpeg_decompress_struct& info = state->info;
    info.err = jpeg_std_error(&state->errors.manager);
    state->errors.manager.error_exit = leave;
    state->errors.manager.emit_message = noteMessage;
    if (setjmp(state->errors.jump)) {
        return keepDamaged(*state);
    }
    jpeg_create_decompress(&info);
    state->created = true;
    // libjpeg's own buffers beyond this fail (there is no backing store) rather than grow.
    info.mem->max_memory_to_use =
        static_cast<long>(std::min<std::int64_t>(limits.maxLibraryBytes, LONG_MAX));
    state->progress.progress_monitor = countScans;
    info.progress = &state->progress;
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_save_markers(&info, JPEG_APP0 + 1, 0xffff);
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xffff);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
        return std::nullopt;
    }
    if (info.jpeg_color_space != JCS_GRAYSCALE && info.jpeg_color_space != JCS_YCbCr &&
        info.jpeg_color_space != JCS_RGB) {
        return std::nullopt;
    }
    readMarkers(*state);
    info.out_color_space = JCS_EXT_BGR;
    info.dct_method = JDCT_ISLOW;
    if (box > 0) {
        scaleToCover(info, box);
    } else {
        jpeg_calc_output_dimensions(&info);
    }
    if (!limits.allow(info.output_width, info.output_height)) {
        return std::nullopt;
    }
    // A size whose blocks could not be coded in a file this small is refused before libjpeg
    // allocates for it.
    const std::int64_t mostPixels =
        mostJpegPixels(static_cast<std::int64_t>(bytes.size()), info.arith_code);
    if (mostPixels > 0 && std::int64_t{info.image_width} * info.image_height > mostPixels) {
        return std::nullopt;
    }
    jpeg_start_decompress(&info);
    if (info.output_components != 3) {
        return std::nullopt;
    }
    state->picture.bitmap = Bitmap(info.output_width, info.output_height, PixelFormat::Bgr24);
    Bitmap& bitmap = state->picture.bitmap;
    JSAMPROW rows[16];
    while (info.output_scanline < info.output_height) {
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(
            16, std::min<JDIMENSION>(info.rec_outbuf_height, info.output_height - first));
        for (JDIMENSION k = 0; k < count; ++k) {
            rows[k] = bitmap.row(first + k);
        }
        state->rowsDone += jpeg_read_scanlines(&info, rows, count);
        // A sequential file whose coded data ran out has nothing more for the bands below the
        // one it stopped in: they are painted grey at once rather than decoded, band by band,
        // from nothing.
        const JDIMENSION band = static_cast<JDIMENSION>(info.max_v_samp_factor) *
                                static_cast<JDIMENSION>(info.min_DCT_scaled_size);
        if (state->errors.endOfFile && state->errors.ranShort && !jpeg_has_multiple_scans(&info) &&
            state->rowsDone < bitmap.height() && state->rowsDone % band == 0) {
            bitmap.fillRect(0, state->rowsDone, bitmap.width(), bitmap.height() - state->rowsDone,
                            {MissingGrey, MissingGrey, MissingGrey, 255});
            jpeg_abort_decompress(&info);
            noteDamage(*state);
            return std::move(state->picture);
        }
    }
    state->scansComplete = scansComplete(info);
    jpeg_finish_decompress(&info);
    noteDamage(*state);
    return std::move(state->picture);
}

} // namespace

std::optional<DecodedPicture> decodeJpeg(std::span<const std::uint8_t> bytes,
                                         const DecodeLimits& limits) {
    return decode(bytes, limits, 0);
}

std::optional<DecodedPicture> decodeJpegToCover(std::span<const std::uint8_t> bytes,
                                                const DecodeLimits& limits, int box) {
    return decode(bytes, limits, std::max(box, 1));
}

} // namespace plexmont
