// Shared protocol constants, as profile values with built-in defaults.
// Key material is never logged, neither the defaults nor the stored values.
#include "runtime/QVProtocolSettings.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "runtime/ErrorHandler.h"
#include "runtime/QVProfile.h"
#include "runtime/RuntimeInternal.h"

namespace {

// Settings are served from a chain of heap records that are never freed, so a pointer handed out
// earlier stays readable after a reload. The first use builds a record by copying these defaults
// and overwriting each field for which the profile store holds a well-formed value. An atomic
// pointer names the newest record; readers take it without a lock, while reloads are serialised by
// a mutex. If memory runs out before there is a record, callers get this constant itself.
constexpr QV_ProtocolSettings kDefaults = {
    {
        {0x35, 0xe8, 0x2d, 0x14, 0xd2, 0xf7, 0x20, 0x6a},
        {0xff, 0xfc, 0x9d, 0xb6, 0x7f, 0xb1, 0x51, 0x5f},
        {0xd8, 0x0e, 0xf3, 0x19, 0x94, 0xc6, 0x48, 0x5c},
        {0xf4, 0xc5, 0xd3, 0x06, 0x51, 0x8c, 0xca, 0x4f},
        {0xc4, 0x04, 0xab, 0x0d, 0x79, 0x77, 0x32, 0x4a},
        {0x74, 0x7f, 0xb9, 0x5b, 0x6d, 0x74, 0x68, 0x78},
        {0x8c, 0x2a, 0x75, 0xe5, 0x7c, 0x92, 0x96, 0x51},
        {0xc8, 0x03, 0x5b, 0x00, 0x71, 0x8e, 0x0b, 0x49},
    },
    {0xbf, 0x63, 0xb9, 0xd3, 0x06, 0x48, 0x62, 0xb8},
    6,
    1,
    2,
    "urn:sentrova:kelvara:messages",
};

// Eight bytes from 16 hexadecimal digits.
bool parse_block(const char *text, uint8_t out[8]) {
    // The exact length also keeps the indexes 2 * i and 2 * i + 1, at most 15, inside the text.
    if (std::strlen(text) != 16) return false;
    for (int i = 0; i < 8; ++i) {
        const int high = qv_hex_digit_value(text[2 * i]);
        const int low = qv_hex_digit_value(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // The first digit of a pair is the high half: "3c" gives 3 * 16 + 12 = 60.
        out[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// Leaves out untouched when the value is missing or malformed, so the default that load copied in
// stays in force.
void read_block(const char *name, uint8_t out[8]) {
    // Larger than the 17 bytes needed, so a value a little too long still reaches the length check
    // and its warning.
    char text[64];
    uint32_t size = sizeof text;
    if (qv_profile_get_string_at(QV_PROTOCOL_SETTINGS_ROOT, QV_PROTOCOL_SETTINGS_SECTION, name, QV_REG_SZ, text,
                                 &size) != 0)
        return;
    // parse_block may fail after writing some bytes; the temporary keeps a half-parsed block out
    // of the record.
    uint8_t value[8];
    if (parse_block(text, value))
        std::memcpy(out, value, 8);
    else
        qv_log(QV_LOG_WARNING, "Protocol setting %s is not 16 hexadecimal digits; the built-in value is used", name);
}

void read_slot(const char *name, int *out) {
    uint32_t value = 0;
    if (qv_profile_get_dword_at(QV_PROTOCOL_SETTINGS_ROOT, QV_PROTOCOL_SETTINGS_SECTION, name, &value) != 0) return;
    // The slot later indexes cipherKeys, so 7 is the highest accepted value and 8 already keeps
    // the default.
    if (value < QV_CIPHER_KEY_SLOTS)
        *out = static_cast<int>(value);
    else
        qv_log(QV_LOG_WARNING, "Protocol setting %s (%u) is no key slot; the built-in value is used", name, value);
}

void read_text(const char *name, char *out, size_t outSize) {
    char text[QV_MESSAGE_NAMESPACE_SIZE];
    uint32_t size = sizeof text;
    if (qv_profile_get_string_at(QV_PROTOCOL_SETTINGS_ROOT, QV_PROTOCOL_SETTINGS_SECTION, name, QV_REG_SZ, text,
                                 &size) != 0)
        return;
    // The text goes into attributes and message templates: no quote, no markup, no controls.
    bool clean = text[0] != '\0';
    // The cast keeps bytes of 0x80 and above, as in UTF-8, from counting as negative and so as
    // controls.
    for (const char *p = text; *p != '\0'; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || *p == '"' || *p == '<' || *p == '>' || *p == '&') clean = false;
    // The strict comparison leaves room for the terminator, which the copy includes.
    if (clean && std::strlen(text) < outSize)
        std::memcpy(out, text, std::strlen(text) + 1);
    else
        qv_log(QV_LOG_WARNING, "Protocol setting %s is not a plain text; the built-in value is used", name);
}

// A loaded record; replaced records stay linked behind the current one, since a caller may
// still read them.
struct Loaded {
    QV_ProtocolSettings settings;
    const Loaded *previous;
};

// Builds a complete record before anyone else can see it. Without memory it returns previous, so a
// failed reload keeps the values in force.
const Loaded *load(const Loaded *previous) {
    auto *loaded = new (std::nothrow) Loaded{kDefaults, previous};
    if (loaded == nullptr) return previous;
    QV_ProtocolSettings *settings = &loaded->settings;
    char name[32];
    for (int slot = 0; slot < QV_CIPHER_KEY_SLOTS; ++slot) {
        qv_snprintf(name, sizeof name, "CipherKey%d", slot);
        read_block(name, settings->cipherKeys[slot]);
    }
    read_block("CipherIV", settings->cipherIv);
    read_slot("MdcKeySlot", &settings->mdcKeySlot);
    read_slot("DigitsKeySlot", &settings->digitsKeySlot);
    read_slot("LettersKeySlot", &settings->lettersKeySlot);
    read_text("MessageNamespace", settings->messageNamespace, sizeof settings->messageNamespace);
    return loaded;
}

// The first call loads the store, and the language lets one thread do so while others wait. The
// pointer is on the heap and never destroyed, so it can be read during exit.
std::atomic<const Loaded *> &current() {
    static std::atomic<const Loaded *> *loaded = new std::atomic<const Loaded *>(load(nullptr));
    return *loaded;
}

std::mutex &reload_mutex() {
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

}  // namespace

const QV_ProtocolSettings *qv_protocol_settings(void) {
    // Pairs with the release store in the reload, so the fields of a new record are visible with
    // its address.
    const Loaded *loaded = current().load(std::memory_order_acquire);
    return loaded != nullptr ? &loaded->settings : &kDefaults;
}

const QV_ProtocolSettings *qv_protocol_settings_defaults(void) {
    return &kDefaults;
}

const QV_ProtocolSettings *qv_protocol_settings_reload(void) {
    // Without the lock two reloads could link to the same predecessor, and one of the new records
    // would drop off the chain.
    std::lock_guard<std::mutex> guard(reload_mutex());
    const Loaded *fresh = load(current().load(std::memory_order_acquire));
    current().store(fresh, std::memory_order_release);
    return fresh != nullptr ? &fresh->settings : &kDefaults;
}
