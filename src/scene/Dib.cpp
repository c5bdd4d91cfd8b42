// Device-independent bitmaps, their BMP files, and the colour converter and file bitmap holder.
#include "scene/Dib.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "domain/ImageFunc.h"
#include "runtime/QVFile.h"
#include "scene/SceneExceptions.h"
#include "scene/SceneInternal.h"

// The zeroed bytes must be usable without a constructor, and std::free must be enough to end them.
static_assert(std::is_trivial_v<BITMAPINFOHEADER> && std::is_trivial_v<RGBQUAD> && std::is_trivial_v<BITMAPINFO>,
              "header blocks are calloc'ed");

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"
constexpr size_t kFileHeader = 14;
constexpr size_t kInfoHeader = 40;
// A written file: header, info block (40 bytes, the colour table, 4 bytes), pixels.
constexpr size_t kInfoExtra = 4;

// BMP numbers are little-endian, whatever the host: the bytes 42 4D read as 0x4D42.
uint16_t read16(const BYTE *p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would run into
// the sign bit.
uint32_t read32(const BYTE *p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
void put16(std::string &out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first, so 0x01020304 is written as 04 03 02 01.
void put32(std::string &out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

bool bit_count_ok(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }

// Full table for the palette depths: 2, 16 or 256 colours for 1, 4 or 8 bits. Deeper pixels hold
// their colour themselves and need none.
int default_colors(int bits) { return bits <= 8 ? (1 << bits) : 0; }

// What the header of a BMP file says, once it holds up against the file's length.
struct BmpLayout {
    BITMAPINFOHEADER header;
    size_t pixelOffset;
    size_t paletteAt;  // file offset of the colour table
    int colors;
    int imageSize;
};

// Returns 0 or the number of the message to show: a read error where the file is too short, an
// invalid bitmap where its values do not hold up. It allocates nothing. The layout is complete
// only when 0 is returned, as the header is filled in before its values are checked.
int parse_bmp(const BYTE *file, size_t size, BmpLayout *out) {
    if (file == nullptr || size < kFileHeader) return QV_CM_READ_ERROR;
    if (read16(file) != kBmpType) return QV_CM_INVALID_BITMAP;
    if (size < kFileHeader + kInfoHeader) return QV_CM_READ_ERROR;
    // The pixel offset stands at byte 10 of the file; the info header begins at byte 14 with its
    // own size.
    const size_t offset = read32(file + 10);
    const size_t headerSize = read32(file + 14);
    if (offset < kFileHeader + kInfoHeader || headerSize < kInfoHeader) return QV_CM_INVALID_BITMAP;
    if (offset > size) return QV_CM_READ_ERROR;
    // The info header must end before the pixels: with pixels at 54 it can have at most 40 bytes.
    if (headerSize > offset - kFileHeader) return QV_CM_INVALID_BITMAP;
    const BYTE *h = file + kFileHeader;
    BITMAPINFOHEADER &hdr = out->header;
    // Set to 40 even when the file's header is longer, because the block built from this copy has
    // 40 header bytes and palette_of finds the colours through biSize.
    hdr.biSize = static_cast<DWORD>(kInfoHeader);
    hdr.biWidth = static_cast<LONG>(read32(h + 4));
    hdr.biHeight = static_cast<LONG>(read32(h + 8));
    hdr.biPlanes = read16(h + 12);
    hdr.biBitCount = read16(h + 14);
    hdr.biCompression = read32(h + 16);
    hdr.biSizeImage = read32(h + 20);
    hdr.biXPelsPerMeter = static_cast<LONG>(read32(h + 24));
    hdr.biYPelsPerMeter = static_cast<LONG>(read32(h + 28));
    hdr.biClrUsed = read32(h + 32);
    hdr.biClrImportant = read32(h + 36);
    // A negative height marks rows stored top-down. It is widened before the sign change, since
    // the smallest 32-bit value has no positive counterpart.
    const int64_t height = hdr.biHeight < 0 ? -static_cast<int64_t>(hdr.biHeight) : hdr.biHeight;
    if (hdr.biWidth <= 0 || height == 0 || hdr.biWidth > qv_scene::kMaxViewSide || height > qv_scene::kMaxViewSide)
        return QV_CM_INVALID_BITMAP;
    if (hdr.biPlanes != 1 || !bit_count_ok(hdr.biBitCount) || hdr.biCompression != BI_RGB)
        return QV_CM_INVALID_BITMAP;
    // A count of 0 stands for the full table of the depth, 256 entries at 8 bits.
    const uint64_t colors = hdr.biClrUsed != 0 ? hdr.biClrUsed : default_colors(hdr.biBitCount);
    if (colors > 256) return QV_CM_INVALID_BITMAP;
    const size_t paletteAt = kFileHeader + headerSize;
    // The colour table must end before the pixels: 256 colours behind a 40-byte header end at 14 +
    // 40 + 1024 = 1078. The file's own header size counts here, not the 40 set above.
    if (paletteAt + 4 * colors > offset) return QV_CM_INVALID_BITMAP;
    const int64_t rows = CDib::Stride(hdr.biBitCount, hdr.biWidth) * height;
    const int64_t imageSize = hdr.biSizeImage != 0 ? static_cast<int64_t>(hdr.biSizeImage) : rows;
    // A stated size may exceed the rows but not fall short of them, as code that goes by rows
    // would read past the buffer. It must also fit the int it is kept in.
    if (imageSize < rows || imageSize > INT32_MAX) return QV_CM_INVALID_BITMAP;
    // The offset was checked against the size above, so the subtraction cannot wrap.
    if (static_cast<uint64_t>(imageSize) > size - offset) return QV_CM_READ_ERROR;
    out->pixelOffset = offset;
    out->paletteAt = paletteAt;
    out->colors = static_cast<int>(colors);
    out->imageSize = static_cast<int>(imageSize);
    return 0;
}

void show_common(int message) { AfxMessageBox(qv_get_gui_common_message(message, 0), MB_OK | MB_ICONEXCLAMATION); }

// Header blocks: 40 bytes, colours x 4, 4 more; zeroed.
BITMAPINFO *new_info(int colors) {
    // For 256 colours that is 40 + 1024 + 4 = 1068 bytes. Null when memory runs out; the block is
    // released with std::free.
    return static_cast<BITMAPINFO *>(std::calloc(1, kInfoHeader + 4 * static_cast<size_t>(colors) + kInfoExtra));
}

// The colours follow the header directly, at the distance biSize gives, so biSize must be set
// before this is called.
RGBQUAD *palette_of(BITMAPINFO *info) {
    return reinterpret_cast<RGBQUAD *>(reinterpret_cast<BYTE *>(info) + info->bmiHeader.biSize);
}

}  // namespace

// Bytes of one row, rounded up to a multiple of 4. At 24 bits a width of 5 has 120 bits: (120 +
// 31) / 32 = 4 words, so 16 bytes, one of them padding. The product is taken in 64 bits.
int64_t CDib::Stride(int bitCount, int width) {
    if (bitCount <= 0 || width <= 0) return 0;
    return (static_cast<int64_t>(bitCount) * width + 31) / 32 * 4;
}

CDib::CDib() = default;

// Makes a zeroed bitmap with a positive height. Bad sizes, a bad depth or a lack of memory leave
// it empty, with no info and no bits; the drawing and writing methods then return false.
CDib::CDib(int width, int height, int bitCount, bool strict) : m_bStrict(strict) {
    if (width <= 0 || height <= 0 || width > qv_scene::kMaxViewSide || height > qv_scene::kMaxViewSide ||
        !bit_count_ok(bitCount))
        return;
    const int colors = default_colors(bitCount);
    BITMAPINFO *info = new_info(colors);
    const size_t bytes = static_cast<size_t>(Stride(bitCount, width)) * static_cast<size_t>(height);
    BYTE *bits = info != nullptr ? static_cast<BYTE *>(std::calloc(1, bytes)) : nullptr;
    if (info == nullptr || bits == nullptr) {
        // The members are still untouched here, and the bits are null whenever this branch is
        // taken, so only the info block can need freeing.
        std::free(info);
        qv_log(QV_LOG_WARNING, "CDib: no memory for a %dx%d bitmap", width, height);
        return;
    }
    BITMAPINFOHEADER &h = info->bmiHeader;
    h.biSize = static_cast<DWORD>(kInfoHeader);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    h.biCompression = BI_RGB;
    h.biClrUsed = h.biClrImportant = static_cast<DWORD>(colors);
    m_pInfo = info;
    // Ownership of the info block: 0 leaves it alone, other values have Free release it. For the
    // bits, 1 means they are freed here and 2 that they belong to another block or to the caller.
    m_nInfoOwnership = 1;
    m_pBits = bits;
    m_nBitsOwnership = 1;
    // Sets the palette pointer and the colour count, which the loop below needs.
    derive();
    for (int i = 0; i < m_nColors; ++i) {
        const BYTE v = static_cast<BYTE>(i);
        // Entry i is grey level i, so an 8-bit pixel value is its own brightness; the loop does
        // not run at 16 bits and more.
        m_pPalette[i] = RGBQUAD{v, v, v, 0};
    }
}

CDib::~CDib() { Free(); }

// Works out the palette pointer, colour count and image size from the header. It checks nothing,
// so the header must have passed the checks of its caller; the size is cut to an int here. A
// stated biSizeImage goes before the computed one.
void CDib::derive() {
    if (m_pInfo == nullptr) return;
    const BITMAPINFOHEADER &h = m_pInfo->bmiHeader;
    m_pPalette = palette_of(m_pInfo);
    m_nColors = h.biClrUsed != 0 ? static_cast<int>(h.biClrUsed) : default_colors(h.biBitCount);
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    m_nImageSize = h.biSizeImage != 0 ? static_cast<int>(h.biSizeImage)
                                      : static_cast<int>(Stride(h.biBitCount, h.biWidth) * height);
}

int CDib::GetStride() const {
    return m_pInfo ? static_cast<int>(Stride(m_pInfo->bmiHeader.biBitCount, m_pInfo->bmiHeader.biWidth)) : 0;
}

// The height comes without its sign, so callers need not care about the row order.
CSize CDib::GetSize() const {
    if (m_pInfo == nullptr) return CSize(0, 0);
    const LONG h = m_pInfo->bmiHeader.biHeight;
    return CSize(m_pInfo->bmiHeader.biWidth, h < 0 ? -h : h);
}

// The conditions under which SetImage may write: a 24-bit bitmap with pixels, and a picture no
// larger than it whose planes or rows are long enough for its stated size.
bool CDib::Accepts(const QV_Image *image) const {
    if (m_pInfo == nullptr || m_pBits == nullptr || GetBitCount() != 24) return false;
    if (image == nullptr || image->data == nullptr) return false;
    const int w = image->size.width, h = image->size.height;
    const CSize own = GetSize();
    // Larger pictures are refused by every bitmap: the rows would leave the buffer.
    if (w <= 0 || h <= 0 || w > own.cx || h > own.cy) return false;
    if (image->colorModel == QV_COLOR_MODEL_YUV420) {
        // One chroma sample covers 2x2 pixels, so both sides must be even.
        if (w % 2 != 0 || h % 2 != 0 || image->numPlanes != QV_IMAGE_MAX_PLANES) return false;
        for (int p = 0; p < QV_IMAGE_MAX_PLANES; ++p) {
            const QV_ImagePlane &plane = image->planes[p];
            // The first plane has full size, the other two half of it each way: a 640x480 picture
            // needs chroma planes of at least 320x240.
            const int pw = p == 0 ? w : w / 2, ph = p == 0 ? h : h / 2;
            if (plane.data == nullptr || plane.width < pw || plane.height < ph || plane.stride < pw) return false;
        }
        return true;
    }
    const int channels = qv_colormodel_num_channels(image->colorModel);
    // The channel count must agree with the colour model, and the stride must cover a full row;
    // the product is taken in 64 bits.
    return channels > 0 && image->size.nchannels == channels &&
           static_cast<int64_t>(image->size.stride) >= static_cast<int64_t>(w) * channels;
}

// Converts the picture to BGR, its first row at the start of the buffer. A smaller picture leaves
// the rest of the pixels as they were. If a conversion fails midway, the rows already done stay
// changed.
bool CDib::SetImage(const QV_Image *image) {
    if (!Accepts(image)) return false;
    const int w = image->size.width, h = image->size.height;
    const ptrdiff_t stride = GetStride();
    if (image->colorModel == QV_COLOR_MODEL_YUV420) {
        const QV_ImagePlane *pl = image->planes;
        // Two luma rows share one chroma row, so they are converted in pairs: rows 6 and 7 both
        // use chroma row 3.
        for (int y = 0; y < h; y += 2) {
            if (qv_image_convert_rows_yuv420(pl[0].data + static_cast<ptrdiff_t>(y) * pl[0].stride,
                                             pl[1].data + static_cast<ptrdiff_t>(y / 2) * pl[1].stride,
                                             pl[2].data + static_cast<ptrdiff_t>(y / 2) * pl[2].stride,
                                             m_pBits + y * stride, w, pl[0].stride, static_cast<int>(stride),
                                             QV_COLOR_MODEL_BGR, QV_COLOR_MODEL_YUV420) != QV_OK)
                return false;
        }
        return true;
    }
    const int rowBytes = w * image->size.nchannels;
    for (int y = 0; y < h; ++y) {
        if (qv_image_convert_row(m_pBits + y * stride, QV_COLOR_MODEL_BGR,
                                 image->data + static_cast<ptrdiff_t>(y) * image->size.stride, image->colorModel, w,
                                 rowBytes) != QV_OK)
            return false;
    }
    return true;
}

// The flip starts at the last target row and goes up by a negative height: y 10 with height 100
// starts at 109. True means that the call was made; its result is not looked at.
bool CDib::Draw(CDC *dc, int x, int y, int width, int height) {
    if (dc == nullptr || m_pInfo == nullptr || m_pBits == nullptr) return false;
    const CSize size = GetSize();
    // Bottom-up rows are drawn flipped, so that row 0 of the buffer comes out on top.
    if (m_pInfo->bmiHeader.biHeight > 0)
        dc->StretchDIBits(x, y + height - 1, width, -height, 0, 0, size.cx, size.cy, m_pBits, m_pInfo,
                          DIB_RGB_COLORS, SRCCOPY);
    else
        dc->StretchDIBits(x, y, width, height, 0, 0, size.cx, size.cy, m_pBits, m_pInfo, DIB_RGB_COLORS, SRCCOPY);
    return true;
}

bool CDib::DrawPart(CDC *dc, const RECT &destination, const RECT &source) {
    if (dc == nullptr || m_pInfo == nullptr || m_pBits == nullptr) return false;
    const CRect d(destination), s(source);
    // The same flip as in Draw: a target from 20 to 120 starts at 119 and runs upwards.
    dc->StretchDIBits(d.left, d.top + d.Height() - 1, d.Width(), -d.Height(), s.left, s.top, s.Width(), s.Height(),
                      m_pBits, m_pInfo, DIB_RGB_COLORS, SRCCOPY);
    return true;
}

// The buffer stays the caller's: it is not freed here and must outlive its use. It has to hold the
// full image size, since FillBits and Write go by that number and not by the buffer. Null leaves
// the bitmap without pixels.
void CDib::SetBits(BYTE *buffer) {
    if (m_nBitsOwnership == 1) std::free(m_pBits);
    m_pBits = buffer;
    m_nBitsOwnership = buffer != nullptr ? 2 : 0;
}

// Covers the whole image size, row padding included.
void CDib::FillBits(BYTE value) {
    if (m_pBits != nullptr && m_nImageSize > 0) std::memset(m_pBits, value, static_cast<size_t>(m_nImageSize));
}

// Brings the bitmap back to the empty state, so it can be filled again and a second call does
// nothing. Pointers into the file copy or into an attached block are not freed on their own; they
// go with that copy or block.
void CDib::Free() {
    if (m_nInfoOwnership != 0) std::free(m_pInfo);
    if (m_nBitsOwnership == 1) std::free(m_pBits);
    m_pMapped.reset();
    m_nMappedSize = 0;
    m_pPalette = nullptr;
    m_hSection = nullptr;
    m_pBits = nullptr;
    m_pInfo = nullptr;
    m_hInfoGlobal = nullptr;
    m_nInfoOwnership = 0;
    m_nBitsOwnership = 0;
    m_nImageSize = 0;
    m_nColors = 0;
    m_hPalette = nullptr;
}

bool CDib::RealizePalette(CDC *dc, bool background) {
    (void)dc, (void)background;
    return false;
}

bool CDib::CreateSection(CDC *dc) {
    (void)dc;
    return false;
}

bool CDib::CreateSystemPalette(CDC *dc) {
    (void)dc;
    return false;
}

bool CDib::CreateDDB(CDC *dc) {
    (void)dc;
    return false;
}

bool CDib::Compress(CDC *dc, bool compress) {
    (void)dc, (void)compress;
    return false;
}

// Takes over one block that holds header, colours and pixels in a row. The checks come before
// Free, so a refused block changes nothing and stays with the caller. With a non-zero ownership
// the block is later given to std::free, so it must come from malloc or calloc.
bool CDib::AttachHeader(BITMAPINFO *info, size_t blockSize, int ownership) {
    if (info == nullptr || blockSize < kInfoHeader) return false;
    const BITMAPINFOHEADER &h = info->bmiHeader;
    if (h.biSize < kInfoHeader || h.biWidth <= 0 || h.biHeight == 0 || !bit_count_ok(h.biBitCount)) return false;
    const int64_t colors = h.biClrUsed != 0 ? h.biClrUsed : default_colors(h.biBitCount);
    const int64_t height = h.biHeight < 0 ? -static_cast<int64_t>(h.biHeight) : h.biHeight;
    const int64_t rows = Stride(h.biBitCount, h.biWidth) * height;
    const int64_t imageSize = h.biSizeImage != 0 ? h.biSizeImage : rows;
    // The pixels follow the colours directly: at 8 bits with a full table they start at 40 + 1024
    // = 1064. The 4 extra bytes of the blocks made here do not count.
    const int64_t pixelsAt = static_cast<int64_t>(h.biSize) + 4 * colors;
    if (colors > 256 || imageSize < rows || imageSize > INT32_MAX ||
        pixelsAt + imageSize > static_cast<int64_t>(blockSize))
        return false;
    Free();
    m_pInfo = info;
    m_nInfoOwnership = ownership == 0 ? 0 : 1;
    m_pBits = reinterpret_cast<BYTE *>(info) + pixelsAt;
    // The pixels lie inside the info block, so freeing them separately would be wrong whoever owns
    // that block.
    m_nBitsOwnership = 2;
    derive();
    return true;
}

// Returns 0 for a usable file, otherwise a message number for show_common.
int CDib::CheckFile(const void *bytes, size_t size) {
    BmpLayout layout{};
    return parse_bmp(static_cast<const BYTE *>(bytes), size, &layout);
}

// Fills the bitmap from the bytes of a BMP file. Mapped keeps one copy of the whole file and
// points into it; otherwise header with colours and pixels get a block each. In both modes the new
// memory is filled before Free runs, so a failure leaves the old bitmap in place.
bool CDib::adopt(const BYTE *file, size_t size, bool mapped) {
    BmpLayout layout{};
    if (parse_bmp(file, size, &layout) != 0) return false;
    if (mapped) {
        // Two bytes ahead of the file put its info header on a 16-byte boundary.
        std::unique_ptr<BYTE[]> copy(new (std::nothrow) BYTE[size + 2]);
        if (!copy) return false;
        std::memcpy(copy.get() + 2, file, size);
        Free();
        BYTE *base = copy.get() + 2;
        m_pInfo = reinterpret_cast<BITMAPINFO *>(base + kFileHeader);
        // Header and pixels point into the copy, which m_pMapped releases; std::free must not see
        // them.
        m_nInfoOwnership = 0;
        m_pBits = base + layout.pixelOffset;
        m_nBitsOwnership = 2;
        m_pMapped = std::move(copy);
        m_nMappedSize = size;
        // Taken from the checked layout instead of derive(), as the header in the copy is the
        // file's own.
        m_nColors = layout.colors;
        m_nImageSize = layout.imageSize;
        m_pPalette = reinterpret_cast<RGBQUAD *>(base + layout.paletteAt);
        return true;
    }
    BITMAPINFO *info = new_info(layout.colors);
    BYTE *bits = info != nullptr ? static_cast<BYTE *>(std::malloc(static_cast<size_t>(layout.imageSize))) : nullptr;
    if (info == nullptr || bits == nullptr) {
        std::free(info);
        return false;
    }
    // This header says 40 bytes whatever the file had, so the colours land right behind it. With a
    // 108-byte header in the file they are read from 14 + 108 = 122.
    info->bmiHeader = layout.header;
    std::memcpy(palette_of(info), file + layout.paletteAt, 4 * static_cast<size_t>(layout.colors));
    std::memcpy(bits, file + layout.pixelOffset, static_cast<size_t>(layout.imageSize));
    Free();
    m_pInfo = info;
    m_nInfoOwnership = 1;
    m_pBits = bits;
    m_nBitsOwnership = 1;
    derive();
    m_nColors = layout.colors;
    m_nImageSize = layout.imageSize;
    return true;
}

bool CDib::Read(const void *bytes, size_t size) {
    const int refused = CheckFile(bytes, size);
    if (refused != 0) {
        show_common(refused);
        return false;
    }
    // The file has passed the check by now, so a refusal here can only mean a lack of memory; that
    // is logged and not shown.
    if (!adopt(static_cast<const BYTE *>(bytes), size, false)) {
        qv_log(QV_LOG_WARNING, "CDib::Read: no memory for the bitmap");
        return false;
    }
    return true;
}

// An allocation failure becomes false here. The caller's string is then unchanged, because
// writeBytes swaps its result in as the last step.
bool CDib::Write(std::string *bytes) const {
    if (bytes == nullptr || m_pInfo == nullptr || m_pBits == nullptr) return false;
    try {
        return writeBytes(bytes);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_WARNING, "CDib::Write: no memory for %d bytes of pixels", m_nImageSize);
        return false;
    }
}

bool CDib::writeBytes(std::string *bytes) const {
    // The 4 extra bytes count towards the pixel offset: 14 + 40 + 1024 + 4 = 1082 with 256
    // colours, 58 with none.
    const uint32_t infoBytes = static_cast<uint32_t>(kInfoHeader + 4 * static_cast<size_t>(m_nColors) + kInfoExtra);
    const uint32_t offset = static_cast<uint32_t>(kFileHeader) + infoBytes;
    std::string out;
    out.reserve(static_cast<size_t>(offset) + static_cast<size_t>(m_nImageSize));
    put16(out, kBmpType);
    put32(out, offset + static_cast<uint32_t>(m_nImageSize));
    put16(out, 0);
    put16(out, 0);
    put32(out, offset);
    const BITMAPINFOHEADER &h = m_pInfo->bmiHeader;
    // The header goes out field by field with a size of 40, so the extra fields of a longer one
    // are dropped and the size still fits what follows.
    put32(out, static_cast<uint32_t>(kInfoHeader));
    put32(out, static_cast<uint32_t>(h.biWidth));
    put32(out, static_cast<uint32_t>(h.biHeight));
    put16(out, h.biPlanes);
    put16(out, h.biBitCount);
    put32(out, h.biCompression);
    put32(out, h.biSizeImage);
    put32(out, static_cast<uint32_t>(h.biXPelsPerMeter));
    put32(out, static_cast<uint32_t>(h.biYPelsPerMeter));
    put32(out, h.biClrUsed);
    put32(out, h.biClrImportant);
    out.append(reinterpret_cast<const char *>(m_pPalette), 4 * static_cast<size_t>(m_nColors));
    out.append(kInfoExtra, '\0');
    out.append(reinterpret_cast<const char *>(m_pBits), static_cast<size_t>(m_nImageSize));
    bytes->swap(out);
    return true;
}

bool CDib::Write(const char *path) const {
    std::string bytes;
    // One message covers the causes: no path, an empty bitmap, no memory or a failed write.
    if (path == nullptr || !Write(&bytes) || qv_file_write_all(path, bytes.data(), bytes.size(), 0644) != 0) {
        show_common(QV_CM_WRITE_ERROR);
        return false;
    }
    return true;
}

// Reads the whole file into memory, so later changes to the file do not reach the bitmap. Refusals
// of the file are shown to the user and leave the old bitmap in place.
bool CDib::OpenMapped(const char *path, bool shared) {
    (void)shared;  // a read copy is never locked against others
    std::string content;
    QV_FileReadStatus status = QV_FILE_READ_ERROR;
    try {
        if (path != nullptr) status = qv_file_read_all(path, false, QV_FILE_MAX_READ, &content);
    } catch (const std::bad_alloc &) {
        // Too large for memory is handled like too large to read.
        status = QV_FILE_READ_OVERSIZED;
    }
    if (status != QV_FILE_READ_DONE || content.empty()) {
        show_common(QV_CM_EMPTY_BITMAP);
        return false;
    }
    const int refused = CheckFile(content.data(), content.size());
    if (refused != 0) {
        show_common(refused);
        return false;
    }
    return adopt(reinterpret_cast<const BYTE *>(content.data()), content.size(), true);
}

// Writes the file, then takes the written bytes as its own mapped copy. A failed write leaves the
// bitmap as it was. Pixels changed afterwards need another save to reach the file.
bool CDib::SaveMapped(const char *path) {
    std::string bytes;
    if (path == nullptr || !Write(&bytes) || qv_file_write_all(path, bytes.data(), bytes.size(), 0644) != 0) {
        show_common(QV_CM_WRITE_ERROR);
        return false;
    }
    // The pointers to header, colours and pixels change here, so those taken before the save are
    // no longer valid.
    return adopt(reinterpret_cast<const BYTE *>(bytes.data()), bytes.size(), true);
}

// ---- CDither ----

namespace {

constexpr int kScaleBits = 16;
constexpr int32_t kOneHalf = 1 << (kScaleBits - 1);
// Rounds to 16 fraction bits: 1.402 becomes 91881. Adding 0.5 rounds correctly for positive values
// only, so negative factors are written as -fix(...).
constexpr int32_t fix(double x) { return static_cast<int32_t>(x * (1 << kScaleBits) + 0.5); }

struct DitherTables {
    int32_t crR[256], cbB[256], crG[256], cbG[256];  // YCbCr to RGB
    int32_t rY[256], gY[256], bY[256];               // RGB to YCbCr
    int32_t rCb[256], gCb[256], bCb[256];
    int32_t gCr[256], bCr[256];                      // R's share of Cr is bCb
    // A table entry is a factor already multiplied by its byte value, so converting a pixel takes
    // only additions, shifts and clamping. Where terms are summed before one shift, the rounding
    // half sits in just one of them; in each term it would count more than once.
    DitherTables() {
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            // The red and blue shares are used alone and so are already shifted down. The two
            // green shares keep their fraction bits until ycc_to_rgb has added them.
            crR[i] = (fix(1.40200) * x + kOneHalf) >> kScaleBits;
            cbB[i] = (fix(1.77200) * x + kOneHalf) >> kScaleBits;
            crG[i] = -fix(0.71414) * x;
            cbG[i] = -fix(0.34414) * x + kOneHalf;
            rY[i] = fix(0.29900) * i;
            gY[i] = fix(0.58700) * i;
            // The three factors add up to exactly 65536, so white gives a Y of 255 and not 254 or
            // 256.
            bY[i] = fix(0.11400) * i + kOneHalf;
            rCb[i] = -fix(0.16874) * i;
            gCb[i] = -fix(0.33126) * i;
            // Adds the 128 that centres chroma. The -1 holds the top value in a byte: for 255 the
            // sum without it would be exactly 256 << 16, which shifts down to 256.
            bCb[i] = fix(0.50000) * i + (128 << kScaleBits) + kOneHalf - 1;
            gCr[i] = -fix(0.41869) * i;
            bCr[i] = -fix(0.08131) * i;
        }
    }
};

// Built on first use and not freed; after that the tables are only read, so threads can share
// them.
const DitherTables &tables() {
    static const DitherTables *t = new DitherTables;
    return *t;
}

// Sums can leave the byte range: a Y of 200 with the full red share of 178 gives 378, which
// becomes 255.
BYTE clamp255(int v) { return static_cast<BYTE>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Writes red first, whereas CDib::SetImage asks for BGR. The indexes must lie in 0 to 255.
void ycc_to_rgb(const DitherTables &t, int y, int cb, int cr, BYTE *out) {
    out[0] = clamp255(y + t.crR[cr]);
    out[1] = clamp255(y + ((t.cbG[cb] + t.crG[cr]) >> kScaleBits));
    out[2] = clamp255(y + t.cbB[cb]);
}

// Each stride must cover the bytes of one row in its buffer and may be longer; a negative stride
// is refused. The buffer lengths are not known here and remain the caller's duty.
bool planes_ok(const void *a, const void *b, int width, int height, int strideA, int strideB, int bytesA, int bytesB) {
    return a != nullptr && b != nullptr && width > 0 && height > 0 && static_cast<int64_t>(strideA) >= bytesA &&
           static_cast<int64_t>(strideB) >= bytesB;
}

}  // namespace

// Has the shared tables built now, before the first conversion.
CDither::CDither() { (void)tables(); }

// Each chroma sample serves a block of 2x2 pixels: the pixel at column 5, row 3 takes the sample
// at column 2, row 1. A width of 640 needs strides of at least 640, 320 and 1920 bytes for luma,
// chroma and RGB.
bool CDither::Yuv420ToRgb24(const BYTE *y, const BYTE *cb, const BYTE *cr, int width, int height, int yStride,
                            int chromaStride, BYTE *rgb, int rgbStride) const {
    if (cb == nullptr || cr == nullptr || width % 2 != 0 || height % 2 != 0 ||
        !planes_ok(y, rgb, width, height, yStride, rgbStride, width, 3 * width) || chromaStride < width / 2)
        return false;
    const DitherTables &t = tables();
    for (int row = 0; row < height; ++row) {
        const BYTE *ys = y + static_cast<ptrdiff_t>(row) * yStride;
        const BYTE *cbs = cb + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        const BYTE *crs = cr + static_cast<ptrdiff_t>(row / 2) * chromaStride;
        BYTE *out = rgb + static_cast<ptrdiff_t>(row) * rgbStride;
        for (int x = 0; x < width; ++x) ycc_to_rgb(t, ys[x], cbs[x / 2], crs[x / 2], out + 3 * x);
    }
    return true;
}

// Gives each pixel its own Y and each 2x2 block the average of its four Cb and Cr values. Odd
// sizes are refused, as the last block would reach beyond the picture.
bool CDither::Rgb24ToYuv420(const BYTE *rgb, int width, int height, int rgbStride, BYTE *y, BYTE *cb, BYTE *cr,
                            int yStride, int chromaStride) const {
    if (cb == nullptr || cr == nullptr || width % 2 != 0 || height % 2 != 0 ||
        !planes_ok(rgb, y, width, height, rgbStride, yStride, 3 * width, width) || chromaStride < width / 2)
        return false;
    const DitherTables &t = tables();
    for (int row = 0; row < height; row += 2) {
        for (int x = 0; x < width; x += 2) {
            int sumCb = 0, sumCr = 0;
            for (int dy = 0; dy < 2; ++dy) {
                for (int dx = 0; dx < 2; ++dx) {
                    const BYTE *p = rgb + static_cast<ptrdiff_t>(row + dy) * rgbStride + 3 * (x + dx);
                    y[static_cast<ptrdiff_t>(row + dy) * yStride + x + dx] =
                        static_cast<BYTE>((t.rY[p[0]] + t.gY[p[1]] + t.bY[p[2]]) >> kScaleBits);
                    // Shifted down pixel by pixel, so the sum is of four values in byte range and
                    // is simply divided by 4 below.
                    sumCb += (t.rCb[p[0]] + t.gCb[p[1]] + t.bCb[p[2]]) >> kScaleBits;
                    sumCr += (t.bCb[p[0]] + t.gCr[p[1]] + t.bCr[p[2]]) >> kScaleBits;
                }
            }
            // Adding 2 rounds to the nearest value: a sum of 510, or 127.5 on average, gives 128.
            cb[static_cast<ptrdiff_t>(row / 2) * chromaStride + x / 2] = clamp255((sumCb + 2) / 4);
            cr[static_cast<ptrdiff_t>(row / 2) * chromaStride + x / 2] = clamp255((sumCr + 2) / 4);
        }
    }
    return true;
}

// Four bytes hold two pixels with one U and V between them, so the width must be even; the height
// may be odd, because rows share nothing. A row takes 2 bytes per pixel in and 3 out.
bool CDither::packedToRgb(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb, int rgbStride,
                          int yFirst) const {
    if (width % 2 != 0 || !planes_ok(packed, rgb, width, height, packedStride, rgbStride, 2 * width, 3 * width))
        return false;
    const DitherTables &t = tables();
    // YUY2: Y0 U Y1 V; UYVY: U Y0 V Y1.
    const int y0 = yFirst ? 0 : 1, u = yFirst ? 1 : 0, y1 = yFirst ? 2 : 3, v = yFirst ? 3 : 2;
    for (int row = 0; row < height; ++row) {
        const BYTE *in = packed + static_cast<ptrdiff_t>(row) * packedStride;
        BYTE *out = rgb + static_cast<ptrdiff_t>(row) * rgbStride;
        for (int x = 0; x < width; x += 2, in += 4, out += 6) {
            ycc_to_rgb(t, in[y0], in[u], in[v], out);
            ycc_to_rgb(t, in[y1], in[u], in[v], out + 3);
        }
    }
    return true;
}

bool CDither::Yuy2ToRgb24(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb,
                          int rgbStride) const {
    return packedToRgb(packed, width, height, packedStride, rgb, rgbStride, 1);
}

bool CDither::UyvyToRgb24(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb,
                          int rgbStride) const {
    return packedToRgb(packed, width, height, packedStride, rgb, rgbStride, 0);
}

// ---- CBitmapContainer ----

CBitmapContainer::CBitmapContainer(const char *path) {
    std::string content;
    QV_FileReadStatus status = QV_FILE_READ_ERROR;
    try {
        if (path != nullptr) status = qv_file_read_all(path, false, QV_FILE_MAX_READ, &content);
    } catch (const std::bad_alloc &) {
        status = QV_FILE_READ_OVERSIZED;
    }
    // Failures leave the constructor as exceptions, so a container that exists holds a bitmap. An
    // unreadable file has its own message number; an empty one is read without error and refused
    // by the check below.
    if (status != QV_FILE_READ_DONE) throw nsWndBitmapException::CWndBitmapException(QV_CM_BITMAP_FILE);
    const auto *bytes = reinterpret_cast<const BYTE *>(content.data());
    // The bytes are copied into blocks of the bitmap's own, because content ends with this
    // constructor. A lack of memory throws the same exception as an invalid file, and no message
    // box is shown here.
    if (CDib::CheckFile(bytes, content.size()) != 0 || !m_dib.adopt(bytes, content.size(), false))
        throw nsWndBitmapException::CWndBitmapException(QV_CM_BITMAP_HANDLE);
}
