// BMP files read into a CDib: a refused file leaves the bitmap empty and is told once; a file taken
// gives a bitmap that draws (its rows and colour table lie inside what was read), writes and reads back
// to the same size and pixels.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "scene/Dib.h"
#include "ui/Ui.h"

namespace {

int boxes = 0;

void quiet_boxes() {
    static const bool hooked = (UiSetMessageBoxHook([](const UiMessageBoxCall &) {
                                    ++boxes;
                                    return IDOK;
                                }),
                                true);
    (void)hooked;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    quiet_boxes();
    if (size > (1u << 20)) return 0;
    // The bytes in a buffer of their own size, so that a read past the end is seen.
    std::string file(reinterpret_cast<const char *>(data), size);
    CDib dib;
    boxes = 0;
    const bool taken = dib.Read(file.data(), file.size());
    QV_FUZZ_CHECK(taken == (CDib::CheckFile(file.data(), file.size()) == 0));
    if (!taken) {
        QV_FUZZ_CHECK(boxes == 1 && dib.GetInfo() == nullptr && dib.GetBits() == nullptr);
        return 0;
    }
    QV_FUZZ_CHECK(boxes == 0);
    const CSize dibSize = dib.GetSize();
    QV_FUZZ_CHECK(dibSize.cx > 0 && dibSize.cy > 0);
    QV_FUZZ_CHECK(static_cast<int64_t>(dib.GetImageSize()) >= CDib::Stride(dib.GetBitCount(), dibSize.cx) * dibSize.cy);
    CBitmap raster;
    QV_FUZZ_CHECK(raster.CreateRaster(8, 8));
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(&raster);
    QV_FUZZ_CHECK(dib.Draw(&dc, 0, 0, 8, 8));
    dc.DeleteDC();
    std::string written;
    QV_FUZZ_CHECK(dib.Write(&written));
    CDib again;
    QV_FUZZ_CHECK(again.Read(written.data(), written.size()));
    QV_FUZZ_CHECK(again.GetSize().cx == dibSize.cx && again.GetSize().cy == dibSize.cy);
    QV_FUZZ_CHECK(again.GetImageSize() == dib.GetImageSize());
    QV_FUZZ_CHECK(std::memcmp(again.GetBits(), dib.GetBits(), static_cast<size_t>(dib.GetImageSize())) == 0);
    return 0;
}
