#pragma once
// Device-independent bitmaps: a 40-byte header with its colour table and bottom-up rows, the
// conversion of core images into 24-bit rows, drawing through StretchDIBits, and BMP files.
// Also the colour converter CDither and the file bitmap holder CBitmapContainer, which nothing
// in the program creates.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "domain/Image.h"
#include "ui/Ui.h"

class CDib : public CObject {
public:
    // An empty bitmap (no header, no pixels).
    CDib();
    // width x height (positive: bottom-up rows) of 1, 4, 8, 16, 24 or 32 bits, owned zeroed pixels, a grey
    // ramp as colour table. Bad arguments or no memory give an empty bitmap.
    CDib(int width, int height, int bitCount, bool strict);
    ~CDib() override;
    CDib(const CDib &) = delete;
    CDib &operator=(const CDib &) = delete;

    // Converts the picture into the 24-bit rows, picture row 0 at the buffer's start. False without
    // header or pixels, for a bitmap of another bit count, for a picture larger than the bitmap, without
    // pixel data, for a 4:2:0 picture of odd width or height, and when a row cannot be converted.
    bool SetImage(const QV_Image *image);
    // Whether SetImage would take the picture (its checks, without converting).
    bool Accepts(const QV_Image *image) const;
    // The whole bitmap stretched to (x, y, width, height), row 0 on top. False without header or pixels.
    bool Draw(CDC *dc, int x, int y, int width, int height);
    CSize GetSize() const;
    // Borrows the caller's buffer as pixels (stride x height bytes), freeing owned ones.
    void SetBits(BYTE *buffer);
    void FillBits(BYTE value);
    void Free();

    // Present for completeness; nothing in the program calls them.
    bool DrawPart(CDC *dc, const RECT &destination, const RECT &source);
    // Palettes, sections, device-dependent bitmaps and compression: not on this platform (false).
    bool RealizePalette(CDC *dc, bool background);
    bool CreateSection(CDC *dc);
    bool CreateSystemPalette(CDC *dc);
    bool CreateDDB(CDC *dc);
    bool Compress(CDC *dc, bool compress);
    // Adopts a header block of blockSize bytes whose pixels follow the colour table; ownership 0 borrows
    // it, 1 takes it (it was allocated with malloc). False when the header does not hold up.
    bool AttachHeader(BITMAPINFO *info, size_t blockSize, int ownership);
    // BMP file bytes: refused with common message 116 (short or truncated) or 113 (not a bitmap, or a
    // header that does not fit the file); the bitmap is then left as it was.
    bool Read(const void *bytes, size_t size);
    // The BMP file bytes of the bitmap; false without header or pixels.
    bool Write(std::string *bytes) const;
    // Writes the BMP file (replacing one); a failure shows common message 117.
    bool Write(const char *path) const;
    // Reads a BMP file and keeps its bytes, the header and pixels pointing into them: an unreadable or empty
    // file shows common message 112, a file that is not a bitmap 113 (or 116 when truncated).
    bool OpenMapped(const char *path, bool shared);
    // Writes the BMP file, then works on the written copy.
    bool SaveMapped(const char *path);

    // Checks the bytes of a BMP file: 0, or the common message that refuses them (113 or 116).
    static int CheckFile(const void *bytes, size_t size);
    // Bytes of a row: ceil(bitCount x width / 32) x 4.
    static int64_t Stride(int bitCount, int width);

    const BITMAPINFO *GetInfo() const { return m_pInfo; }
    const BYTE *GetBits() const { return m_pBits; }
    BYTE *GetBits() { return m_pBits; }
    int GetStride() const;
    int GetBitCount() const { return m_pInfo ? m_pInfo->bmiHeader.biBitCount : 0; }
    int GetImageSize() const { return m_nImageSize; }
    int GetColorCount() const { return m_nColors; }
    const RGBQUAD *GetPalette() const { return m_pPalette; }
    bool IsStrict() const { return m_bStrict; }

private:
    friend class CBitmapContainer;
    // Takes the bitmap of checked file bytes (a copy of them when mapped); false without memory.
    bool adopt(const BYTE *file, size_t size, bool mapped);
    bool writeBytes(std::string *bytes) const;
    void derive();

    RGBQUAD *m_pPalette = nullptr;
    void *m_hSection = nullptr;       // never made here
    BYTE *m_pBits = nullptr;          // bottom-up rows as stored
    BITMAPINFO *m_pInfo = nullptr;    // header + colour table + 4 bytes
    void *m_hInfoGlobal = nullptr;    // never made here
    int m_nInfoOwnership = 0;         // 0 borrowed, 1 allocated here, 2 global
    int m_nBitsOwnership = 0;         // 0 none, 1 allocated here, 2 borrowed
    int m_nImageSize = 0;
    int m_nColors = 0;
    std::unique_ptr<BYTE[]> m_pMapped;  // the file copy a mapped bitmap lives in
    size_t m_nMappedSize = 0;
    void *m_hPalette = nullptr;       // never made here
    bool m_bStrict = false;
};

// JFIF colour conversion in 16.16 fixed point (tables of 256 entries built once per process), with
// clamping to 0..255: planar 4:2:0 to and from 24-bit rows (R, G, B), and the packed YUY2 and UYVY
// layouts to 24-bit rows. Widths and heights of 4:2:0 must be even.
class CDither {
public:
    CDither();
    bool Yuv420ToRgb24(const BYTE *y, const BYTE *cb, const BYTE *cr, int width, int height, int yStride,
                       int chromaStride, BYTE *rgb, int rgbStride) const;
    bool Rgb24ToYuv420(const BYTE *rgb, int width, int height, int rgbStride, BYTE *y, BYTE *cb, BYTE *cr,
                       int yStride, int chromaStride) const;
    bool Yuy2ToRgb24(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb, int rgbStride) const;
    bool UyvyToRgb24(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb, int rgbStride) const;

private:
    bool packedToRgb(const BYTE *packed, int width, int height, int packedStride, BYTE *rgb, int rgbStride,
                     int yFirst) const;
};

// One bitmap loaded from a BMP file. A missing or unreadable file throws CWndBitmapException with common
// message 102, a file that holds no usable bitmap common message 103.
class CBitmapContainer {
public:
    explicit CBitmapContainer(const char *path);
    const CDib &GetDib() const { return m_dib; }
    CSize GetSize() const { return m_dib.GetSize(); }

private:
    CDib m_dib;
};
