// JPEG reading and writing over libjpeg (API 62).
//
// libjpeg reports fatal errors through error_exit, which jumps back to the recovery point of the
// operation. The functions holding a recovery point (run_decompress, run_compress) keep no C++
// object with a destructor and change no local after it: their state lives in a job record of
// the caller. Nothing in the callbacks throws.
#include "domain/JpegIO.h"

#include <atomic>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <type_traits>

#include <jpeglib.h>
#include <jerror.h>

#include "domain/ImageFunc.h"
#include "runtime/QVFile.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVProfile.h"

namespace {

// ---- Error manager ----

struct ErrorManager {
    // Must stay the first member: the callbacks get a jpeg_error_mgr pointer and cast it to
    // ErrorManager.
    jpeg_error_mgr pub;
    // Filled by setjmp in run_decompress or run_compress, and valid only while that function is
    // still running.
    jmp_buf jump;
    const char *volatile stage;    // what was under way, for the message
    volatile int status;           // 1, or 2 when libjpeg ran out of memory
    const char *volatile refusal;  // why a hostile picture was refused (a WARNING, not an ERROR)
    volatile int truncated;        // the data ran out (what a truncated picture gives)
    volatile int hitMarker;        // the one premature end of data a truncated picture gives
};

// Stops the decode of a hostile picture.
[[noreturn]] void refuse(j_common_ptr cinfo, const char *reason) {
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    err->refusal = reason;
    // Set here as well as in init_error, so a refusal reports a bad parameter whatever was
    // recorded before.
    err->status = QV_BAD_PARAMETER;
    longjmp(err->jump, 1);
}

// libjpeg requires that error_exit does not return; its default handler ends the process. The jump
// leads to the setjmp of the running job, which cleans up and returns err->status.
[[noreturn]] void on_error_exit(j_common_ptr cinfo) {
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // Without a backing store, a need beyond max_memory_to_use ends here.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE)
        refuse(cinfo, "it needs more memory in the decoder than its limit allows");
    // Reached for libjpeg's own allocations and also for the ERREXIT calls of the memory
    // destination. Other errors keep the QV_BAD_PARAMETER from init_error.
    if (cinfo->err->msg_code == JERR_OUT_OF_MEMORY) err->status = QV_OUT_OF_MEMORY;
    longjmp(err->jump, 1);
}

// libjpeg's warnings and messages are not shown; its warnings are counted, and those that show
// corrupt data stop the decode (a truncated picture's one premature end and padding before the
// end-of-image marker do not).
void on_output_message(j_common_ptr) {}

// Replaces libjpeg's handler, which would count and print. A level below zero is a warning. The
// cases that call refuse need no break, because refuse jumps away.
void on_emit_message(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    // The replaced default did this counting; log_refusal prints the total.
    ++err->pub.num_warnings;
    switch (err->pub.msg_code) {
        case JWRN_JPEG_EOF:  // a file that ends early
            // libjpeg's stdio source gives this warning when the file runs out. The memory source
            // sets the same flag itself in source_fill.
            err->truncated = 1;
            return;
        case JWRN_HIT_MARKER:
            // With truncated set, the first early marker is the expected result of the cut and is
            // accepted. A second one, or one in data that has not run out, refuses the picture.
            if (err->truncated && !err->hitMarker) {
                err->hitMarker = 1;
                return;
            }
            refuse(cinfo, "its data is corrupt (a segment ends early)");
        case JWRN_EXTRANEOUS_DATA:
            // The second parameter of this warning is the marker found after the skipped bytes, so
            // padding directly before the end-of-image marker passes.
            if (err->pub.msg_parm.i[1] == JPEG_EOI) return;
            refuse(cinfo, "its data is corrupt (extraneous bytes)");
        case JWRN_HUFF_BAD_CODE:
        case JWRN_ARITH_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_TOO_MUCH_DATA:
            refuse(cinfo, "its data is corrupt");
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_NOT_SEQUENTIAL:
            refuse(cinfo, "its scans are inconsistent");
        default:  // a version, colour transform or profile note: the pixels are sound
            return;
    }
}

// Called as the decoder goes: bounds the scans of a progressive (or multi-scan) picture.
void on_progress(j_common_ptr cinfo) {
    // The decompressor cast below is valid only for a decompress object.
    if (!cinfo->is_decompressor) return;
    // A progressive file can hold many tiny scans that each cost a pass over the whole picture, so
    // the byte size of the file does not bound the decoding time. This count does.
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > QV_JPEG_MAX_SCANS)
        refuse(cinfo, "it has more than 500 scans");
}

// jpeg_std_error fills in all handlers first, so the three replacements must follow it. The
// returned pointer goes into cinfo->err before the libjpeg object is created, since creation can
// already report an error.
jpeg_error_mgr *init_error(ErrorManager *err) {
    jpeg_std_error(&err->pub);
    err->pub.error_exit = on_error_exit;
    err->pub.output_message = on_output_message;
    err->pub.emit_message = on_emit_message;
    err->stage = nullptr;
    err->status = QV_BAD_PARAMETER;
    err->refusal = nullptr;
    err->truncated = 0;
    err->hitMarker = 0;
    return &err->pub;
}

// ---- Limits ----

constexpr int64_t kLargestLimit = QV_IMAGE_MAX_PIXELS * 3;
// 16 MiB for the decoder's working memory, added in run_decompress to twice the picture limit.
constexpr size_t kDecoderMemorySlack = size_t{16} << 20;

// Indexed by QV_PictureKind, so a kind must be checked before it is used here. Relaxed order is
// enough because each limit stands alone and a job copies its limit once.
std::atomic<int64_t> g_limits[QV_PICTURE_KINDS] = {QV_JPEG_DEFAULT_PICTURE_LIMIT, QV_JPEG_DEFAULT_PICTURE_LIMIT};

const char *kind_name(QV_PictureKind kind) {
    return kind == QV_PICTURE_MAP ? "map picture" : "camera picture";
}

// The text is null when a failure comes before the first stage was set.
void log_failure(const char *name, const char *text) {
    QV_ERROR_AT("%s: %s", name, text != nullptr ? text : "Bad jpeg image");
}

// The recovery points compare stage with these pointers, not with their text. Assign the constants
// themselves; an equal literal written elsewhere may have another address.
constexpr const char *kDestroyDecompress = "destroy_decompress failed";
constexpr const char *kDestroyCompress = "destroy_compress failed";

// ---- Memory source ----

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// Nothing to prepare or release: use_memory_source sets the read position, and the buffer belongs
// to the caller.
void source_init(j_decompress_ptr) {}
void source_term(j_decompress_ptr) {}

// Called only when the data are used up: an end-of-image marker ends a truncated picture.
boolean source_fill(j_decompress_ptr cinfo) {
    // Tells on_emit_message that the early marker about to be met comes from a cut, not from
    // corrupt data.
    reinterpret_cast<ErrorManager *>(cinfo->err)->truncated = 1;
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    // TRUE means that bytes are available. FALSE would suspend the decoder, which run_decompress
    // does not resume.
    return TRUE;
}

// A skip past the end consumes what is left, so that the next fill supplies the marker.
void source_skip(j_decompress_ptr cinfo, long count) {
    // A skip of zero or less does nothing; cast to size_t, a negative count would turn into a huge
    // one.
    if (count <= 0) return;
    jpeg_source_mgr *src = cinfo->src;
    // Clamped to what is left: a skip of 5000 with 1200 bytes remaining moves 1200, and the next
    // read finds the buffer empty and calls source_fill.
    const size_t skip = static_cast<size_t>(count) < src->bytes_in_buffer ? static_cast<size_t>(count)
                                                                          : src->bytes_in_buffer;
    src->next_input_byte += skip;
    src->bytes_in_buffer -= skip;
}

// Nothing is copied, so src and the buffer must outlive the decode. The size must be positive; the
// public functions refuse anything below 1 before a job is made.
void use_memory_source(j_decompress_ptr cinfo, jpeg_source_mgr *src, const void *buffer, int size) {
    src->init_source = source_init;
    src->fill_input_buffer = source_fill;
    src->skip_input_data = source_skip;
    // libjpeg's standard recovery from a wrong restart marker. It warns with JWRN_MUST_RESYNC,
    // which on_emit_message turns into a refusal.
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = source_term;
    src->next_input_byte = static_cast<const JOCTET *>(buffer);
    src->bytes_in_buffer = static_cast<size_t>(size);
    cinfo->src = src;
}

// ---- Memory destination ----

struct MemoryDestination {
    // Must stay the first member: the callbacks cast cinfo->dest back to MemoryDestination.
    jpeg_destination_mgr pub;
    unsigned char *buffer;  // may be replaced when it grows
    size_t capacity;
    size_t pad;             // reserved tail, never written
    size_t offeredEnd;      // end of the part offered to the encoder so far
};

// Grows the buffer to newCapacity keeping the first kept bytes; false when memory runs out.
bool grow(MemoryDestination *dest, size_t newCapacity, size_t kept) {
    // Capacities and byte counts are handed back as int, so a larger buffer could not be reported.
    // On failure the buffer and capacity fields stay unchanged.
    if (newCapacity > static_cast<size_t>(INT_MAX)) return false;
    auto *fresh = static_cast<unsigned char *>(qv_realloc(dest->buffer, kept, newCapacity));
    if (fresh == nullptr) return false;
    dest->buffer = fresh;
    dest->capacity = newCapacity;
    return true;
}

// Gives libjpeg the space from the offset up to the reserved tail. The capacity must exceed pad
// and from must not pass offeredEnd, or the unsigned differences wrap. With capacity 1000, pad 64
// and from 0, offeredEnd and free_in_buffer are both 936. libjpeg lowers free_in_buffer as it
// writes, so offeredEnd minus free_in_buffer is the byte count.
void offer(MemoryDestination *dest, size_t from) {
    dest->offeredEnd = dest->capacity - dest->pad;
    dest->pub.next_output_byte = dest->buffer + from;
    dest->pub.free_in_buffer = dest->offeredEnd - from;
}

// Called by jpeg_start_compress. It ensures the capacity is larger than the pad before offer
// subtracts one from the other.
void destination_init(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    if (dest->buffer == nullptr) {
        dest->capacity = 0;
        // ERREXIT does not return: on_error_exit turns this code into QV_OUT_OF_MEMORY and jumps
        // to the recovery point of run_compress.
        if (!grow(dest, dest->pad + QV_JPEG_INITIAL_BUFFER, 0)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    } else if (dest->capacity <= dest->pad) {
        // The caller's buffer has no room beyond the tail. Its old content is not needed, so no
        // bytes are kept.
        if (!grow(dest, dest->pad + QV_JPEG_INITIAL_BUFFER, 0)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    }
    offer(dest, 0);
}

// The offered part is full: grow by half the capacity and go on right after the bytes written.
boolean destination_empty(j_compress_ptr cinfo) {
    auto *dest = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    // libjpeg calls this when the offered space is used up, so the whole offered part counts as
    // written; its next_output_byte and free_in_buffer are not to be relied on here.
    const size_t written = dest->offeredEnd;
    // With capacity 1000 and pad 64, 936 bytes are written and kept, the capacity becomes 1500,
    // and offeredEnd moves to 1436, which gives 500 free bytes.
    size_t growth = dest->capacity / 2;
    // Half of a capacity of 1 is 0, which would leave the buffer full for ever.
    if (growth == 0) growth = 16;
    if (!grow(dest, dest->capacity + growth, written)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
    offer(dest, written);
    return TRUE;
}

// There is nothing to flush; the callers compute the byte count from offeredEnd once run_compress
// has returned.
void destination_term(j_compress_ptr) {}

// Installs the callbacks only. The caller sets buffer, capacity and pad beforehand; left at zero,
// they make destination_init allocate a buffer.
void use_memory_destination(j_compress_ptr cinfo, MemoryDestination *dest) {
    dest->pub.init_destination = destination_init;
    dest->pub.empty_output_buffer = destination_empty;
    dest->pub.term_destination = destination_term;
    cinfo->dest = &dest->pub;
}

// ---- Standard Huffman tables (ITU-T T.81, K.3) for frames that carry none ----

struct HuffmanTable {
    UINT8 bits[17];  // codes per length 1..16 (bits[0] unused)
    // Sized for the AC tables; the DC tables fill the first 12 entries and the rest are zero.
    UINT8 values[162];
};

constexpr HuffmanTable kDcLuminance = {{0, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0},
                                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
constexpr HuffmanTable kDcChrominance = {{0, 0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0},
                                        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}};
constexpr HuffmanTable kAcLuminance = {
    {0, 0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
    {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
     0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
     0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
     0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
     0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
     0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
     0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
     0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
     0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};
constexpr HuffmanTable kAcChrominance = {
    {0, 0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
    {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
     0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
     0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
     0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
     0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
     0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
     0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
     0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
     0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa}};

// A missing table is allocated from the libjpeg object's own memory, so jpeg_destroy_decompress
// releases it and nothing here frees it.
void install_table(j_decompress_ptr cinfo, JHUFF_TBL **slot, const HuffmanTable &table) {
    if (*slot == nullptr) *slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(cinfo));
    int count = 0;
    // The sum of the code counts is the number of values: for kDcLuminance 1 + 5 + 6 * 1 = 12.
    for (int length = 1; length <= 16; ++length) count += table.bits[length];
    memcpy((*slot)->bits, table.bits, sizeof table.bits);
    // The destination has 256 entries, more than a table here fills, so the rest is cleared to
    // leave nothing from an earlier table.
    memset((*slot)->huffval, 0, sizeof (*slot)->huffval);
    memcpy((*slot)->huffval, table.values, static_cast<size_t>(count));
    (*slot)->sent_table = FALSE;
}

// Slot 0 holds the luminance tables and slot 1 the chrominance ones, as frames without tables of
// their own expect. Tables found in the stream later overwrite these.
void install_standard_tables(j_decompress_ptr cinfo) {
    install_table(cinfo, &cinfo->dc_huff_tbl_ptrs[0], kDcLuminance);
    install_table(cinfo, &cinfo->dc_huff_tbl_ptrs[1], kDcChrominance);
    install_table(cinfo, &cinfo->ac_huff_tbl_ptrs[0], kAcLuminance);
    install_table(cinfo, &cinfo->ac_huff_tbl_ptrs[1], kAcChrominance);
}

// ---- Decoding ----

enum class Target {
    File,    // the image is finished and made anew when its shape differs
    Memory,  // likewise, but an image without pixels is made anew without finishing
    SizeOnly
};

// All state of one decode, on the heap and outside the frame that calls setjmp, so its values stay
// defined after a longjmp. new_decompress_job zeroes it, the public functions fill in the source
// and the image, and decode runs it once.
struct DecompressJob {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_source_mgr source;
    jpeg_progress_mgr progress;
    QV_PictureKind kind;
    // Bounds the output bytes directly and, doubled plus the slack, the decoder's working memory.
    int64_t limit;        // of the kind, when the decode began
    const char *source_name;  // where the picture came from, for a refusal
    int shaped;           // the image was given the picture's shape
    const char *name;     // prefix of the messages
    Target target;
    bool standardTables;
    const void *buffer;   // memory source, or
    int size;
    // When not null it is the source, and buffer and size are ignored.
    FILE *file;           // file source
    QV_Image *img;
    // Width and height from the header, written before the size limits are checked.
    int imageSize[2];
};

bool image_has_pixels(const QV_Image *img) {
    return img->data != nullptr && img->size.width >= 1 && img->size.height >= 1;
}

// Gives the image the decoder's output shape; the model always follows the output.
QV_Status shape_image(DecompressJob *job, int width, int height, int components) {
    QV_Image *img = job->img;
    // The caller has already refused counts other than 1 and 3, so what is not grey is RGB.
    const QV_ImageColorModel model = components == 1 ? QV_COLOR_MODEL_GREY : QV_COLOR_MODEL_RGB;
    // A packed image of the same shape is reused without a new allocation. Its model is still set,
    // because a BGR image of that size is about to receive RGB rows.
    if (img->data != nullptr && img->numPlanes == 0 && img->size.width == width && img->size.height == height &&
        img->size.nchannels == components) {
        img->colorModel = model;
        return QV_OK;
    }
    // The old buffer has to go before qv_image_init_real sets the record up anew.
    if (job->target == Target::File || image_has_pixels(img)) qv_image_finish(img);
    QV_ImageSize size;
    qv_image_size_init(&size, width, height, components);
    QV_Status status = qv_image_init_real(img, &size, model, nullptr, 0);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// Ends a decode that failed without a jump.
QV_Status abandon(DecompressJob *job, const char *text, QV_Status status) {
    // For failures that return normally from libjpeg; those that jump are cleaned up at the
    // recovery point. The object must not have been destroyed yet.
    jpeg_destroy_decompress(&job->cinfo);
    log_failure(job->name, text);
    return status;
}

// The one WARNING of a refused picture.
void log_refusal(const DecompressJob *job, const char *reason) {
    // Can be called after jpeg_destroy_decompress: the warning count lies in the job's error
    // manager, not in the libjpeg object.
    qv_log(QV_LOG_WARNING, "%s: %s from %s refused: %s (%ld libjpeg warnings)", job->name, kind_name(job->kind),
           job->source_name != nullptr ? job->source_name : "an unnamed source", reason,
           static_cast<long>(job->err.pub.num_warnings));
}

// The recovery point's frame holds plain data only.
static_assert(std::is_trivial_v<DecompressJob>);

// Creates the decoder, reads the header, checks the limits, shapes the image and then reads it row
// by row. Each step sets stage first, so that a jump from inside libjpeg is logged with the step
// it interrupted.
QV_Status run_decompress(DecompressJob *job) {
    // These two locals are set before setjmp and not changed after it, so they are still defined
    // when longjmp comes back.
    j_decompress_ptr cinfo = &job->cinfo;
    ErrorManager *err = &job->err;
    // Zero on the direct call; nonzero when refuse or on_error_exit jumped here.
    if (setjmp(err->jump)) {
        // A jump out of the destroy call itself must not start a second destroy.
        if (err->stage != kDestroyDecompress) jpeg_destroy_decompress(cinfo);
        if (err->refusal != nullptr) {
            log_refusal(job, err->refusal);
            // A hostile picture leaves no half-decoded pixels behind to be stored or shown.
            if (job->shaped) {
                // The tag is taken off while the image is finished, so the image loses its pixels
                // but keeps its source tag. A picture refused before it was shaped leaves the old
                // pixels in place.
                QV_ImageSource *tag = job->img->source;
                job->img->source = nullptr;
                qv_image_finish(job->img);
                job->img->source = tag;
            }
        } else {
            log_failure(job->name, err->stage);
        }
        return err->status;
    }
    err->stage = "create_decompress failed";
    // Creation clears the object apart from its error manager, so the memory limit, progress hook,
    // source and tables must be set after it.
    jpeg_create_decompress(cinfo);
    // Beyond this, a decode fails instead of taking memory (there is no backing store).
    cinfo->mem->max_memory_to_use = static_cast<long>(job->limit * 2 + static_cast<int64_t>(kDecoderMemorySlack));
    // Only this callback is installed, and its record lies in the job, so it lives as long as the
    // decoder uses it.
    job->progress.progress_monitor = on_progress;
    cinfo->progress = &job->progress;
    if (job->file != nullptr)
        jpeg_stdio_src(cinfo, job->file);
    else
        use_memory_source(cinfo, &job->source, job->buffer, job->size);
    // After creation, which clears the table slots, and before the header is read, so that tables
    // in the frame win over the standard ones.
    if (job->standardTables) install_standard_tables(cinfo);

    err->stage = "failed to read JPEG header";
    // TRUE makes a stream that holds tables but no picture an error.
    if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) return abandon(job, err->stage, QV_BAD_PARAMETER);
    job->imageSize[0] = static_cast<int>(cinfo->image_width);
    job->imageSize[1] = static_cast<int>(cinfo->image_height);
    // A size query ends here: its job has no image, and the picture limits are not applied to it.
    if (job->target == Target::SizeOnly) {
        jpeg_destroy_decompress(cinfo);
        return QV_OK;
    }

    err->stage = "start_decompress failed";
    // Gives the output size before jpeg_start_decompress, so the limits are checked and the image
    // is made before the main decoding work begins.
    jpeg_calc_output_dimensions(cinfo);
    // 64-bit, because the products below can pass 32 bits: 65500 x 65500 x 3 is 12,870,750,000.
    const int64_t width = cinfo->output_width;
    const int64_t height = cinfo->output_height;
    const int components = cinfo->output_components;
    // Grey gives 1 component and colour normally 3; a CMYK picture gives 4 and ends here.
    if (components != 1 && components != 3)
        return abandon(job, "unsupported number of colour components", QV_BAD_PARAMETER);
    // Three separate bounds: the pixel count of an image, a byte count that fits an int, and the
    // limit of the picture's kind.
    if (width * height > QV_IMAGE_MAX_PIXELS || width * height * components > INT_MAX ||
        width * height * components > job->limit) {
        char reason[160];
        qv_snprintf(reason, sizeof reason, "image too large: %lldx%lld with %d components passes the limit of %lld bytes",
                    static_cast<long long>(width), static_cast<long long>(height), components,
                    static_cast<long long>(job->limit));
        // The message uses copies of the sizes, so the decoder can go first. The image has not
        // been shaped yet and keeps its old pixels.
        jpeg_destroy_decompress(cinfo);
        log_refusal(job, reason);
        return QV_BAD_PARAMETER;
    }
    QV_Status status = shape_image(job, static_cast<int>(width), static_cast<int>(height), components);
    if (status != QV_OK) return abandon(job, "no image for the picture", status);
    // From here on the old pixels are gone, and a refusal finishes the image.
    job->shaped = 1;
    // For a picture with several scans libjpeg reads them all in this call and runs on_progress
    // meanwhile, so a refusal can come before the first row.
    jpeg_start_decompress(cinfo);

    err->stage = "read_scanlines failed";
    QV_Image *img = job->img;
    while (cinfo->output_scanline < cinfo->output_height) {
        // libjpeg writes straight into the image, one row at a time. The offset is computed as
        // ptrdiff_t so that row times stride does not overflow an int.
        JSAMPROW row = img->data + static_cast<ptrdiff_t>(cinfo->output_scanline) * img->size.stride;
        if (jpeg_read_scanlines(cinfo, &row, 1) != 1) return abandon(job, err->stage, QV_BAD_PARAMETER);
    }
    err->stage = "finish_decompress failed";
    // Reads on to the end-of-image marker, so a warning can still refuse the picture after its
    // last row was written.
    jpeg_finish_decompress(cinfo);
    err->stage = kDestroyDecompress;
    jpeg_destroy_decompress(cinfo);
    return QV_OK;
}

// The error manager has to be in place before run_decompress creates the decoder, as creation
// reports its errors through it.
QV_Status decode(DecompressJob *job) {
    memset(&job->cinfo, 0, sizeof job->cinfo);
    job->cinfo.err = init_error(&job->err);
    return run_decompress(job);
}

// The kind indexes g_limits and must already be checked. Copying the limit here means that a
// change made during a decode affects only later jobs.
DecompressJob *new_decompress_job(const char *name, Target target, QV_PictureKind kind, const char *source) {
    auto *job = static_cast<DecompressJob *>(qv_calloc(sizeof(DecompressJob)));
    if (job == nullptr) return nullptr;
    job->name = name;
    job->target = target;
    job->kind = kind;
    job->limit = g_limits[kind].load(std::memory_order_relaxed);
    job->source_name = source;
    return job;
}

// Decodes from the current position under the map picture limit. The file is not closed here; that
// is left to the caller.
QV_Status read_file(QV_Image *img, FILE *file, const char *name, bool standardTables, const char *source) {
    DecompressJob *job = new_decompress_job(name, Target::File, QV_PICTURE_MAP, source);
    if (job == nullptr) return QV_OUT_OF_MEMORY;
    // Done before decoding, so JPEGs of the old pixels do not outlast them. A job that could not
    // be allocated leaves the image untouched.
    qv_image_invalidate_jpegs(img);
    job->img = img;
    job->file = file;
    job->standardTables = standardTables;
    QV_Status status = decode(job);
    qv_free(job);
    return status;
}

// ---- Encoding ----

struct CompressJob {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
    const char *name;
    const QV_Image *img;  // packed RGB
    int quality;
};

// The job comes zeroed from qv_calloc without a constructor, and a longjmp must not pass over
// objects with destructors.
static_assert(std::is_trivial_v<CompressJob>);

// Encodes job->img into job->dest. The buffer in dest may have been allocated or replaced even
// when this fails, so the caller must take it back or free it in both cases.
QV_Status run_compress(CompressJob *job) {
    j_compress_ptr cinfo = &job->cinfo;
    ErrorManager *err = &job->err;
    if (setjmp(err->jump)) {
        if (err->stage != kDestroyCompress) jpeg_destroy_compress(cinfo);
        log_failure(job->name, err->stage);
        return err->status;
    }
    err->stage = "create_compress failed";
    jpeg_create_compress(cinfo);
    use_memory_destination(cinfo, &job->dest);
    const QV_Image *img = job->img;
    cinfo->image_width = static_cast<JDIMENSION>(img->size.width);
    cinfo->image_height = static_cast<JDIMENSION>(img->size.height);
    // rgb_view has made sure of three packed channels.
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
    err->stage = "set_quality failed";
    // The defaults depend on in_color_space, so that is set first. They also install quantization
    // tables, so the quality has to follow them.
    jpeg_set_defaults(cinfo);
    // TRUE limits the quantization values to 255, which keeps the file baseline even at low
    // quality.
    jpeg_set_quality(cinfo, job->quality, TRUE);
    err->stage = "start_compress failed";
    // TRUE writes all tables, so the JPEG can be decoded on its own. This call also runs
    // destination_init.
    jpeg_start_compress(cinfo, TRUE);
    err->stage = "write_scanlines failed";
    while (cinfo->next_scanline < cinfo->image_height) {
        // libjpeg takes a non-const row but only reads it when compressing.
        JSAMPROW row = img->data + static_cast<ptrdiff_t>(cinfo->next_scanline) * img->size.stride;
        if (jpeg_write_scanlines(cinfo, &row, 1) != 1) {
            jpeg_destroy_compress(cinfo);
            log_failure(job->name, err->stage);
            return QV_BAD_PARAMETER;
        }
    }
    err->stage = "finish_compress failed";
    // Writes the remaining data and the end-of-image marker and may still grow the buffer, so the
    // byte count is valid only after this.
    jpeg_finish_compress(cinfo);
    err->stage = kDestroyCompress;
    jpeg_destroy_compress(cinfo);
    return QV_OK;
}

// The dest part stays zeroed; a caller with a buffer of its own fills it in before run_compress.
CompressJob *new_compress_job(const char *name, const QV_Image *rgb, int quality) {
    auto *job = static_cast<CompressJob *>(qv_calloc(sizeof(CompressJob)));
    if (job == nullptr) return nullptr;
    job->name = name;
    job->img = rgb;
    job->quality = quality;
    job->cinfo.err = init_error(&job->err);
    return job;
}

// The image as packed RGB: itself, or a converted copy in *temp (finished by the caller).
QV_Status rgb_view(const QV_Image *img, QV_Image *temp, const QV_Image **rgb, const char *name) {
    // Set up before the first return, so the caller can finish temp whatever the result.
    qv_image_init_real(temp, nullptr, 0, nullptr, 1);
    // Packed RGB is encoded in place, and *rgb is then img itself. Other models, grey included,
    // are converted, since run_compress takes three channels only.
    if (img->colorModel == QV_COLOR_MODEL_RGB && img->numPlanes == 0) {
        if (img->size.nchannels != 3) {
            QV_ERROR_AT("%s: RGB image without three channels", name);
            return QV_BAD_PARAMETER;
        }
        *rgb = img;
        return QV_OK;
    }
    QV_Status status = qv_image_copy_to_rgb(temp, img);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    *rgb = temp;
    return QV_OK;
}

}  // namespace

int64_t qv_jpeg_get_picture_limit(QV_PictureKind kind) {
    // 0 cannot be confused with a real limit, as the setter accepts nothing below 1.
    if (kind != QV_PICTURE_CAMERA && kind != QV_PICTURE_MAP) return 0;
    return g_limits[kind].load(std::memory_order_relaxed);
}

// Accepts 1 up to kLargestLimit, the bytes of the largest allowed picture with three channels. A
// decode already running keeps the limit it started with.
QV_Status qv_jpeg_set_picture_limit(QV_PictureKind kind, int64_t limit) {
    if ((kind != QV_PICTURE_CAMERA && kind != QV_PICTURE_MAP) || limit < 1 || limit > kLargestLimit) {
        QV_ERROR_AT("qv_jpeg_set_picture_limit: bad parameter");
        return QV_BAD_PARAMETER;
    }
    g_limits[kind].store(limit, std::memory_order_relaxed);
    return QV_OK;
}

QV_Status qv_jpeg_load_picture_limits(void) {
    static const char kRoot[] = "Software\\Sentrova\\Configuration";
    const struct {
        QV_PictureKind kind;
        const char *value;
    } settings[] = {{QV_PICTURE_CAMERA, QV_JPEG_CAMERA_LIMIT_VALUE}, {QV_PICTURE_MAP, QV_JPEG_MAP_LIMIT_VALUE}};
    for (const auto &setting : settings) {
        uint32_t stored = 0;
        // A value that cannot be read leaves the present limit, and the loop goes on to the other
        // kind.
        if (qv_profile_get_dword_at(kRoot, QV_JPEG_LIMITS_SECTION, setting.value, &stored) != 0) continue;
        // Widened to 64 bits before the comparison. A value out of range is logged and passed
        // over, so the function still returns QV_OK.
        if (stored < 1 || static_cast<int64_t>(stored) > kLargestLimit) {
            qv_log(QV_LOG_WARNING, "Profile value %s of %u is not a picture limit: %lld kept", setting.value, stored,
                   static_cast<long long>(qv_jpeg_get_picture_limit(setting.kind)));
            continue;
        }
        g_limits[setting.kind].store(stored, std::memory_order_relaxed);
    }
    return QV_OK;
}

// Applies the camera picture limit and names the source "memory" in a refusal.
QV_Status qv_jpeg_read_from_memory(QV_Image *img, const void *buffer, int size) {
    return qv_jpeg_read_picture_from_memory(img, buffer, size, QV_PICTURE_CAMERA, "memory");
}

QV_Status qv_jpeg_read_picture_from_memory(QV_Image *img, const void *buffer, int size, QV_PictureKind kind,
                                           const char *source) {
    static const char kName[] = "qv_jpeg_read_from_memory";
    // The kind is checked here because new_decompress_job uses it as an array index.
    if (img == nullptr || buffer == nullptr || size < 1 || (kind != QV_PICTURE_CAMERA && kind != QV_PICTURE_MAP)) {
        QV_ERROR_AT("%s: bad parameter", kName);
        return QV_BAD_PARAMETER;
    }
    DecompressJob *job = new_decompress_job(kName, Target::Memory, kind, source);
    if (job == nullptr) return QV_OUT_OF_MEMORY;
    // The buffer must therefore not belong to this image's own JPEG store; a caller decoding a
    // stored JPEG into its own image detaches the store first.
    qv_image_invalidate_jpegs(img);
    job->img = img;
    job->buffer = buffer;
    job->size = size;
    QV_Status status = decode(job);
    qv_free(job);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_jpeg_read_size_from_memory(const void *buffer, int size, int imageSize[2]) {
    if (buffer == nullptr || size < 1 || imageSize == nullptr) {
        QV_ERROR_AT("qv_jpeg_read_size_from_memory: bad parameter");
        return QV_BAD_PARAMETER;
    }
    // Needs no image; the camera limit serves here only to bound the decoder's memory.
    DecompressJob *job =
        new_decompress_job("qv_jpeg_read_image_size_from_memory", Target::SizeOnly, QV_PICTURE_CAMERA, "memory");
    if (job == nullptr) return QV_OUT_OF_MEMORY;
    job->buffer = buffer;
    job->size = size;
    QV_Status status = decode(job);
    // The caller's array is written on success only.
    if (status == QV_OK) {
        imageSize[0] = job->imageSize[0];
        imageSize[1] = job->imageSize[1];
    } else {
        QV_STACK_TRACE();
    }
    qv_free(job);
    return status;
}

QV_Status qv_read_jpeg(QV_Image *img, const char *fileName) {
    if (img == nullptr || fileName == nullptr) {
        QV_ERROR_AT("qv_read_jpeg_impl: bad parameter");
        return QV_BAD_PARAMETER;
    }
    FILE *file = qv_fopen(fileName, "rb");
    if (file == nullptr) {
        QV_ERROR_AT("Cannot open JPEG file for reading");
        return QV_BAD_PARAMETER;
    }
    // No standard tables are installed: a whole JPEG file is expected to bring its own.
    QV_Status status = read_file(img, file, "qv_read_jpeg_impl", false, fileName);
    // A failed close is logged but does not change the result, as the picture has been read by
    // then.
    if (fclose(file) != 0) QV_ERROR_AT("qv_read_jpeg: cannot close file");
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_read_jpeg_abbrev(QV_Image *img, FILE *file) {
    if (img == nullptr || file == nullptr) {
        QV_ERROR_AT("qv_read_jpeg_abbrev: bad parameter");
        return QV_BAD_PARAMETER;
    }
    // Installs the standard Huffman tables, for frames that leave them out. The file stays open
    // and remains the caller's.
    QV_Status status = read_file(img, file, "qv_read_mjpeg_abbrev", true, "a motion-JPEG file");
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

// buffer, bytes and capacity are in-out: a buffer passed in is reused and grown when needed, so
// the old pointer must not be used after the call. A null buffer makes the encoder allocate one.
// *bytes is 0 after a failure that gets past the null checks.
QV_Status qv_jpeg_store_in_memory(const QV_Image *img, void **buffer, int *bytes, int *capacity, int quality,
                                  int padEndSize) {
    static const char kName[] = "qv_jpeg_store_in_memory";
    if (img == nullptr || buffer == nullptr || bytes == nullptr || capacity == nullptr) {
        QV_ERROR_AT("%s: bad parameter", kName);
        return QV_BAD_PARAMETER;
    }
    *bytes = 0;
    if (quality < 1 || quality > 100) {
        QV_ERROR_AT("%s: invalid quality setting", kName);
        return QV_BAD_PARAMETER;
    }
    if (*capacity < 0) {
        QV_ERROR_AT("%s: bad buffer size", kName);
        return QV_BAD_PARAMETER;
    }
    if (!image_has_pixels(img)) {
        QV_ERROR_AT("%s: empty image", kName);
        return QV_BAD_PARAMETER;
    }
    QV_Image temp;
    const QV_Image *rgb = nullptr;
    QV_Status status = rgb_view(img, &temp, &rgb, kName);
    if (status == QV_OK) {
        CompressJob *job = new_compress_job(kName, rgb, quality);
        if (job == nullptr) {
            status = QV_OUT_OF_MEMORY;
        } else {
            job->dest.buffer = static_cast<unsigned char *>(*buffer);
            // Without a buffer the capacity passed in is ignored.
            job->dest.capacity = *buffer != nullptr ? static_cast<size_t>(*capacity) : 0;
            // A negative padding counts as none; cast to size_t it would become huge.
            job->dest.pad = padEndSize > 0 ? static_cast<size_t>(padEndSize) : 0;
            // Buffer and capacity go back to the caller even after a failure, because the encoder
            // may have replaced the buffer before it stopped.
            status = run_compress(job);
            *buffer = job->dest.buffer;
            *capacity = static_cast<int>(job->dest.capacity);
            // With offeredEnd 936 and 100 bytes still free, the JPEG is 836 bytes long; the
            // reserved tail is not counted.
            if (status == QV_OK)
                *bytes = static_cast<int>(job->dest.offeredEnd - job->dest.pub.free_in_buffer);
            qv_free(job);
        }
    }
    // Releases the converted copy; temp is empty when the image was encoded in place.
    qv_image_finish(&temp);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_write_jpeg(const QV_Image *img, const char *fileName) {
    static const char kName[] = "qv_write_jpeg";
    if (img == nullptr || fileName == nullptr) {
        QV_ERROR_AT("%s: bad parameter", kName);
        return QV_BAD_PARAMETER;
    }
    if (!image_has_pixels(img)) {
        QV_ERROR_AT("%s: empty image", kName);
        return QV_BAD_PARAMETER;
    }
    QV_Image temp;
    const QV_Image *rgb = nullptr;
    QV_Status status = rgb_view(img, &temp, &rgb, kName);
    if (status == QV_OK) {
        // Encoded whole in memory first, so that a failed encode leaves the file as it was.
        CompressJob *job = new_compress_job(kName, rgb, QV_JPEG_FILE_QUALITY);
        if (job == nullptr) {
            status = QV_OUT_OF_MEMORY;
        } else {
            // dest is all zero here, so destination_init allocates the buffer and no tail is
            // reserved.
            status = run_compress(job);
            if (status == QV_OK) {
                // Taken before the job is freed, as the position lies in the job.
                const size_t bytes = job->dest.offeredEnd - job->dest.pub.free_in_buffer;
                if (qv_file_write_all(fileName, reinterpret_cast<const char *>(job->dest.buffer), bytes, 0644) != 0) {
                    char text[1024];
                    qv_snprintf(text, sizeof text, "cannot open JPEG file for writing: '%s'", fileName);
                    qv_error_print_location(__FILE__, __LINE__, text);
                    status = QV_BAD_PARAMETER;
                }
            }
            // The buffer belongs to this function, whether or not the encode and the write
            // succeeded, and must be freed before the job that points to it.
            qv_free(job->dest.buffer);
            qv_free(job);
        }
    }
    qv_image_finish(&temp);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}
