// Server information answers: any bytes leave a record whose boards, inputs and version stay within their
// limits, and parsing the same bytes twice gives the same record.
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "server/QvXmlParse2.h"

// Parses the input into one record, checks its ranges and its board lookups, then parses it into a
// second, fresh record and compares the two.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size > (1u << 20)) return 0;
    const char *body = reinterpret_cast<const char *>(data);
    CKtrServerInfo first;
    const int result = first.ParseServerInfo(body, static_cast<int>(size));
    QV_FUZZ_CHECK(result == 0 || result == 1 || result == 2);
    QV_FUZZ_CHECK(first.GetServerVersion() >= 0);
    // Only the low seven bits may be set: 0x7F passes, 0x80 fails.
    QV_FUZZ_CHECK((first.m_ipCameraTypes & ~0x7Fu) == 0 && (first.m_videoFileTypes & ~0x7Fu) == 0);
    for (int board = 0; board < first.GetFrameGrabberCount(); ++board) {
        const int inputs = first.GetFrameGrabberNumInputs(board);
        QV_FUZZ_CHECK(inputs >= 0 && inputs <= QV_SERVER_MAX_BOARD_INPUTS);
        // Without an explicit list, inputs count from 1: with 4 inputs, 4 is valid and 0 is not.
        // With 0 inputs both checks ask about input 0, which must be refused.
        if (first.m_pFrameGrabbers[board].inputNumbers == nullptr) {
            QV_FUZZ_CHECK(!first.IsFrameGrabberInputValid(board, 0));
            QV_FUZZ_CHECK(first.IsFrameGrabberInputValid(board, inputs) == (inputs > 0));
        }
    }
    CKtrServerInfo second;
    QV_FUZZ_CHECK(second.ParseServerInfo(body, static_cast<int>(size)) == result);
    QV_FUZZ_CHECK(second.GetServerVersion() == first.GetServerVersion());
    QV_FUZZ_CHECK(second.GetFrameGrabberCount() == first.GetFrameGrabberCount());
    QV_FUZZ_CHECK(second.m_bDatabase == first.m_bDatabase && second.m_bEmbedded == first.m_bEmbedded);
    return 0;
}
