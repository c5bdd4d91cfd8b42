#pragma once
// Helpers shared by the configuration file modules (XML document, keyword text, change sets).

#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/QVCrypt.h"
#include "runtime/QVProgress.h"
#include "runtime/QVThread.h"

// A version text "major.minor" as major*256+minor ("%u.%u": leading blanks, what follows the
// minor is ignored); false when it does not parse.
bool qv_config_parse_version(const char *text, unsigned *version);

// Enciphers a credential (with its NUL) into the 256-character nibble form of the files;
// false after an ERROR line when it is longer than 119 characters or the cipher fails.
// what and id name the field in that line; the value itself is never logged.
#define QV_CONFIG_CIPHER_TEXT_SIZE 256
bool qv_config_encipher_credential(const char *plain, const char *what, int id, char *text);
// Deciphers such a text into plain (256 bytes); false when it is no such text.
bool qv_config_decipher_credential(const char *text, char *plain);

// qv_config_readXml into a record that its caller drops when the read fails (the loading
// dispatcher's own): the seal is then checked beside the whole reading, whose log lines and user
// message wait for the verdict. A refused seal gives what qv_config_readXml gives.
struct _qv_config;
QV_Status qv_config_readXml_discardable(const char *text, _qv_config *config, int *guiMessage, QV_Bool checkMdc,
                                        QV_Bool changeSet);

// Turns every CR LF into LF, as a reader of a file copied in text mode sees it.
void qv_config_collapse_crlf(std::string *text);

// A text that arrives in pieces (a document's dump), kept in blocks. Sealed, its CR LF become LF
// (a reader of the file sees them so) and its integrity code is computed while it grows: on a
// worker that follows the text as it is published, or piece by piece here when no worker starts.
class QvSealedText {
public:
    explicit QvSealedText(bool seal);
    ~QvSealedText();
    QvSealedText(const QvSealedText &) = delete;
    QvSealedText &operator=(const QvSealedText &) = delete;

    // False when memory ran out (the text is then failed) or after close.
    bool append(const char *bytes, size_t length);
    // The end of the text: the worker gets the rest while the caller goes on.
    void close();
    // The integrity code (16 digits), once the worker has finished; closes first.
    const char *code();
    bool failed() const { return failed_; }
    size_t size() const { return size_; }
    // Copies bytes [from, from + count) of the text.
    void copy(size_t from, size_t count, char *out) const;
    bool threaded() const { return threaded_; }

private:
    struct Block;
    static unsigned seal_main(void *argument);
    bool put(const char *bytes, size_t length);
    void seal_published();

    bool seal_;
    bool failed_ = false;
    bool closed_ = false;
    bool heldCr_ = false;  // a CR that ended a piece: what follows decides
    Block *first_ = nullptr;
    Block *last_ = nullptr;
    size_t lastUsed_ = 0;
    size_t size_ = 0;
    int64_t published_ = 0;
    QV_MdcState mdc_{};
    char code_[QV_MDC_SIZE] = {};
    QV_Progress progress_{nullptr};
    QV_Thread thread_;
    bool threaded_ = false;
};
