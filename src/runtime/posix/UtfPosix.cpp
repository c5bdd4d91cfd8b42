// Code-page conversions over iconv.
#include "runtime/posix/QVUtfPlatform.h"

#include <iconv.h>

#include <bit>
#include <cerrno>
#include <cstring>

namespace {

// The byte order is named outright, so that iconv adds no byte-order mark to the output and takes
// the units as they lie in memory.
const char *utf16_native() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// One iconv descriptor for the life of one conversion.
class Converter {
public:
    Converter(const char *to, const char *from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        // A failed iconv_open returns -1 and not null; there is nothing to close then.
        if (ok()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

// Takes length in bytes. The units are collected in a byte string and handed over at the end, so
// the result stays empty on an error.
int qv_utf_platform_to_utf16(const char *charset, const char *text, size_t length, std::u16string *result) {
    result->clear();
    Converter converter(utf16_native(), charset);
    if (!converter.ok()) return errno != 0 ? errno : EINVAL;
    char *in = const_cast<char *>(text);
    size_t inLeft = length;
    std::string out;
    char block[4096];
    while (inLeft > 0) {
        char *outPtr = block;
        size_t outLeft = sizeof block;
        size_t done = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        // Appended before the error check, because iconv may have converted part of the input
        // before it stopped. E2BIG only means that the block is full, and the next round goes on
        // from there.
        out.append(block, sizeof block - outLeft);
        if (done == static_cast<size_t>(-1) && errno != E2BIG) return errno;
    }
    char *outPtr = block;
    size_t outLeft = sizeof block;
    // A call without input flushes what a stateful charset still holds back.
    if (iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return errno;
    out.append(block, sizeof block - outLeft);
    if (out.size() % 2 != 0) return EILSEQ;
    result->resize(out.size() / 2);
    std::memcpy(result->data(), out.data(), out.size());
    return 0;
}

// Takes length in UTF-16 units, so 3 units are 6 bytes of input. Text that cannot be converted
// becomes a question mark instead of ending the conversion; after another error the result may
// hold the part done so far.
int qv_utf_platform_from_utf16(const char *charset, const char16_t *text, size_t length, std::string *result) {
    result->clear();
    Converter converter(charset, utf16_native());
    if (!converter.ok()) return errno != 0 ? errno : EINVAL;
    char *in = reinterpret_cast<char *>(const_cast<char16_t *>(text));
    size_t inLeft = length * sizeof(char16_t);
    char block[4096];
    while (inLeft > 0) {
        char *outPtr = block;
        size_t outLeft = sizeof block;
        size_t done = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
        result->append(block, sizeof block - outLeft);
        if (done != static_cast<size_t>(-1) || errno == E2BIG) continue;
        if (errno != EILSEQ && errno != EINVAL) return errno;
        // A character the target cannot hold: the default character, as the platform's own converter writes.
        char16_t unit = 0;
        // iconv leaves the input pointer at the character it refused, so the unit read here is the
        // one to replace.
        std::memcpy(&unit, in, sizeof unit);
        // A high surrogate with another unit behind it is skipped as a pair: D83D DE00 gives one
        // question mark, not two. Other units are skipped alone.
        size_t skip = (unit >= 0xD800 && unit <= 0xDBFF && inLeft >= 4) ? 4 : 2;
        if (skip > inLeft) skip = inLeft;
        result->push_back('?');
        in += skip;
        inLeft -= skip;
    }
    char *outPtr = block;
    size_t outLeft = sizeof block;
    // Writes the closing shift sequence, if the target charset uses one.
    if (iconv(converter.get(), nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return errno;
    result->append(block, sizeof block - outLeft);
    return 0;
}
