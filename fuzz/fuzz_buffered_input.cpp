// Buffered input over bytes from a peer: lines and headers of any sizes give back exactly the bytes sent,
// in order, always terminated.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "runtime/QVSocket.h"

// Sends the payload through a pipe and reads it back by cycling through four kinds of read on one
// buffered input, so each call starts from whatever the previous one left. Every piece is checked
// and appended, and the total must equal the payload.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    if (size < 2 || size > 60000) return 0;

    // The first two bytes pick the sizes of the reads.
    const int lineSize = 2 + data[0] % 64;
    const int headerSize = 2 + data[1] * 4;
    int fds[2];
    if (pipe(fds) != 0) return 0;
    // Nothing reads yet, so the payload must fit in the pipe or this write would block; the size
    // limit above keeps it under the usual 64 KiB on Linux.
    if (write(fds[1], data + 2, size - 2) != static_cast<ssize_t>(size - 2)) abort();
    // With the write end closed, the reader meets end of file after the last byte.
    close(fds[1]);

    QV_BufferedInput input;
    qv_buffered_input_init(&input, fds[0], 0, 1000);
    std::string got;
    std::vector<char> buffer(static_cast<size_t>(headerSize > lineSize ? headerSize : lineSize) + 1);
    for (int round = 0;; ++round) {
        int length = 0;
        QV_Status status;
        switch (round % 4) {
            case 0:
                length = headerSize;
                status = qv_buffered_input_read_header(&input, buffer.data(), &length);
                break;
            case 1:
                length = lineSize;
                status = qv_buffered_input_read_line(buffer.data(), &input, &length);
                if (status == QV_OK && (length < 1 || buffer[static_cast<size_t>(length) - 1] != '\n')) abort();
                // A full buffer holds lineSize - 1 bytes, leaving one for the terminator.
                if (status == QV_OUTPUT_BUFFER_FULL && length != lineSize - 1) abort();
                break;
            case 2:
                length = lineSize;
                status = qv_buffered_input_read(&input, buffer.data(), &length);
                if (status == QV_OK && length != lineSize) abort();
                break;
            default:
                length = lineSize;
                status = qv_buffered_input_read_available(&input, buffer.data(), &length);
                break;
        }
        if (length < 0 || length > static_cast<int>(buffer.size())) abort();
        // A NUL inside the payload makes strlen stop early, so a mismatch counts only when the
        // piece has none.
        if (round % 4 < 2 && strlen(buffer.data()) != static_cast<size_t>(length) &&
            memchr(buffer.data(), '\0', static_cast<size_t>(length)) == nullptr) {
            abort();
        }
        // Appended before the status is tested, because the last bytes may arrive together with
        // end of file.
        got.append(buffer.data(), static_cast<size_t>(length));
        if (status == QV_END_OF_FILE) break;
        if (status != QV_OK && status != QV_OUTPUT_BUFFER_FULL) abort();
        if (round > static_cast<int>(size) * 4 + 8) abort();  // no progress
    }
    close(fds[0]);
    if (got != std::string(reinterpret_cast<const char *>(data + 2), size - 2)) abort();
    return 0;
}
