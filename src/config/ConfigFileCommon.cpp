// Helpers shared by the configuration file modules.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "config/ConfigFileInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVCrypt.h"
#include "runtime/QVNumberText.h"

namespace {

// Longest credential whose enciphered form (with its NUL) fits 256 characters.
constexpr size_t kMaxCredentialLength = 119;

}  // namespace

// Compacts in place: kept never runs ahead of i, so no byte is overwritten before it is read. A CR
// goes only when an LF follows it; a lone CR, or one that ends the text, stays.
void qv_config_collapse_crlf(std::string *text) {
    size_t kept = 0;
    for (size_t i = 0; i < text->size(); ++i)
        if (!((*text)[i] == '\r' && i + 1 < text->size() && (*text)[i + 1] == '\n')) (*text)[kept++] = (*text)[i];
    text->resize(kept);
}

// "5.23" gives 5 * 256 + 23 = 1303. On failure *version keeps the value it had.
bool qv_config_parse_version(const char *text, unsigned *version) {
    if (text == nullptr || version == nullptr) return false;
    uint64_t major = 0;
    uint64_t minor = 0;
    const char *end = nullptr;
    if (qv_text_to_uint64(text, 10, &major, &end) != 0 || *end != '.') return false;
    if (qv_text_to_uint64(end + 1, 10, &minor, nullptr) != 0) return false;
    if (major > 0xFFFFFF || minor > 0xFFFF) return false;
    *version = static_cast<unsigned>(major * 256 + minor);
    return true;
}

bool qv_config_encipher_credential(const char *plain, const char *what, int id, char *text) {
    const size_t length = std::strlen(plain);
    if (length > kMaxCredentialLength) {
        qv_log(QV_LOG_ERROR, "The %s %d is longer than %zu characters and cannot be written", what, id,
               kMaxCredentialLength);
        return false;
    }
    // The length includes the NUL, so the deciphered text comes back terminated. At the limit of
    // 119 characters that makes 120 bytes, or 240 characters as nibbles.
    if (qv_encrypt_cbc(plain, QV_CONFIG_CIPHER_TEXT_SIZE, static_cast<int>(length + 1), 0, text,
                       QV_CIPHER_CREDENTIAL_SLOT, '0') < 0) {
        qv_log(QV_LOG_ERROR, "The %s %d cannot be enciphered", what, id);
        return false;
    }
    return true;
}

bool qv_config_decipher_credential(const char *text, char *plain) {
    const size_t length = std::strlen(text);
    // An empty text is refused here, and the length must fit the int that the cipher takes.
    if (length == 0 || length > INT32_MAX) return false;
    return qv_encrypt_cbc(text, QV_CONFIG_CIPHER_TEXT_SIZE, static_cast<int>(length), 1, plain,
                          QV_CIPHER_CREDENTIAL_SLOT, '0') >= 0;
}

// ---- QvSealedText ----

namespace {

constexpr size_t kSealBlockSize = 64 * 1024;  // a multiple of the code's 8-byte block
constexpr int64_t kSealStep = 16 * 1024;       // bytes published to the worker at a time

}  // namespace

// Blocks form a singly linked list in text order. data is left uninitialised; the worker reads it
// only up to the published size.
struct QvSealedText::Block {
    Block *next = nullptr;
    char data[kSealBlockSize];
};

QvSealedText::QvSealedText(bool seal) : seal_(seal) {
    if (!seal_) return;
    qv_mdc_begin(&mdc_);
    // When progress or thread cannot be set up, threaded_ stays false and put() computes the code
    // itself.
    if (qv_progress_init(&progress_) != QV_OK || qv_thread_init(&thread_, "ConfigSealWriter") != QV_OK) return;
    threaded_ = qv_thread_create(&thread_, this, seal_main) == QV_OK;
    if (!threaded_) qv_thread_finish(&thread_);
}

QvSealedText::~QvSealedText() {
    // Order matters: closing lets the worker's loop end, finishing the thread waits for it, and
    // only then may the blocks it reads be freed.
    close();
    if (threaded_) qv_thread_finish(&thread_);
    qv_progress_finish(&progress_);
    while (first_ != nullptr) {
        Block *next = first_->next;
        delete first_;
        first_ = next;
    }
}

// The worker: codes what is published, block by block, until the text is closed.
unsigned QvSealedText::seal_main(void *argument) {
    QvSealedText *text = static_cast<QvSealedText *>(argument);
    int64_t done = 0;
    const Block *block = nullptr;
    // Starting at the end of a block makes the first byte take the same path as a block change,
    // which picks first_.
    size_t offset = kSealBlockSize;
    QV_Bool closed = QV_FALSE;
    while (!closed) {
        const int64_t available = qv_progress_wait(&text->progress_, done, &closed);
        while (done < available) {
            if (offset == kSealBlockSize) {
                block = block == nullptr ? text->first_ : block->next;
                offset = 0;
            }
            // With 70000 bytes published at once, the first round codes 65536 and the second, from
            // the next block, 4464. The next block is already linked by then, because its bytes
            // are published only after put() has stored them.
            const size_t count = std::min(kSealBlockSize - offset, static_cast<size_t>(available - done));
            qv_mdc_update(&text->mdc_, block->data + offset, count);
            offset += count;
            done += static_cast<int64_t>(count);
        }
    }
    qv_mdc_end(&text->mdc_, text->code_);
    return 0;
}

bool QvSealedText::put(const char *bytes, size_t length) {
    while (length > 0) {
        if (last_ == nullptr || lastUsed_ == kSealBlockSize) {
            Block *block = new (std::nothrow) Block;
            if (block == nullptr) {
                failed_ = true;
                return false;
            }
            if (last_ == nullptr)
                first_ = block;
            else
                last_->next = block;
            last_ = block;
            lastUsed_ = 0;
        }
        const size_t count = std::min(kSealBlockSize - lastUsed_, length);
        std::memcpy(last_->data + lastUsed_, bytes, count);
        // Once a worker runs, mdc_ belongs to it alone, so the code is updated here only without
        // one.
        if (seal_ && !threaded_) qv_mdc_update(&mdc_, bytes, count);
        lastUsed_ += count;
        size_ += count;
        bytes += count;
        length -= count;
    }
    return true;
}

void QvSealedText::seal_published() {
    // Publishing in steps of at least 16 KB spares the worker a wake-up for each small piece of a
    // dump.
    if (threaded_ && static_cast<int64_t>(size_) - published_ >= kSealStep) {
        published_ = static_cast<int64_t>(size_);
        qv_progress_advance(&progress_, published_);
    }
}

bool QvSealedText::append(const char *bytes, size_t length) {
    if (failed_ || closed_) return false;
    if (!seal_) return put(bytes, length);
    // "a\r" followed by "\nb" must give "a\nb": the CR is held back at the end of the first piece
    // and dropped when the second begins with LF. An empty piece decides nothing and leaves it
    // held.
    if (heldCr_ && length > 0) {
        heldCr_ = false;
        if (bytes[0] != '\n' && !put("\r", 1)) return false;
    }
    size_t at = 0;
    while (at < length) {
        const void *found = std::memchr(bytes + at, '\r', length - at);
        if (found == nullptr) {
            if (!put(bytes + at, length - at)) return false;
            break;
        }
        const size_t cr = static_cast<size_t>(static_cast<const char *>(found) - bytes);
        if (!put(bytes + at, cr - at)) return false;
        if (cr + 1 == length) {
            heldCr_ = true;
        } else if (bytes[cr + 1] != '\n' && !put("\r", 1)) {
            return false;
        }
        at = cr + 1;
    }
    seal_published();
    return true;
}

void QvSealedText::close() {
    if (closed_) return;
    // Nothing can follow now, so a held CR was a lone one and belongs to the text. It must be
    // stored before the final size is published or the code is ended.
    if (heldCr_) {
        heldCr_ = false;
        put("\r", 1);
    }
    closed_ = true;
    if (!seal_) return;
    if (threaded_)
        qv_progress_close(&progress_, static_cast<int64_t>(size_));
    else
        qv_mdc_end(&mdc_, code_);
}

const char *QvSealedText::code() {
    close();
    if (threaded_) {
        // code_ may be read only after the worker has ended. Clearing threaded_ keeps the
        // destructor from finishing the thread a second time.
        qv_thread_finish(&thread_);
        threaded_ = false;
    }
    return code_;
}

// The caller keeps from + count within size(). Position 70000 skips one block and starts at 4464
// in the second. The worker may still be running, as both sides only read the stored bytes.
void QvSealedText::copy(size_t from, size_t count, char *out) const {
    const Block *block = first_;
    while (block != nullptr && from >= kSealBlockSize) {
        block = block->next;
        from -= kSealBlockSize;
    }
    while (block != nullptr && count > 0) {
        const size_t take = std::min(kSealBlockSize - from, count);
        std::memcpy(out, block->data + from, take);
        out += take;
        count -= take;
        from = 0;
        block = block->next;
    }
}
