// The message catalogue: user messages by index or code in seven languages,
// the common strings, and the expansion of named placeholders.
#include "runtime/QVGuiMessages.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <string_view>

#include "runtime/ErrorHandler.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/QVHashTable.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVMutex.h"
#include "runtime/QVUtf.h"

namespace {

// ---- Catalogue data ----

struct MessageRow {
    int index;
    const char *code;
    const char *english;
    // A missing French text is an empty string, not null: french_count and make_french look at its
    // first character without a null check.
    const char *french;
};

constexpr MessageRow kRows[] = {
#define QV_MSG(index, code, english, french) {index, code, english, french},
#include "runtime/QVMessageData.inc"
#undef QV_MSG
};

constexpr size_t kRowCount = std::size(kRows);
static_assert(kRowCount == QV_NUM_GUI_MESSAGES, "the catalogue data must hold every message");

// The tool's own texts: found by their code only (no message index).
struct OwnRow {
    const char *code;
    const char *english;
    const char *french;
};

// The data file is read a second time here. QV_MSG now expands to nothing, so the indexed rows
// vanish and just the QV_OWN_MSG rows are left.
constexpr OwnRow kOwnRows[] = {
#define QV_MSG(index, code, english, french)
#define QV_OWN_MSG(code, english, french) {code, english, french},
#include "runtime/QVMessageData.inc"
#undef QV_OWN_MSG
#undef QV_MSG
};

constexpr size_t kOwnCount = std::size(kOwnRows);
constexpr size_t kCodeCount = kRowCount + kOwnCount;

// Each row must sit at the position its own index names. qv_get_gui_global_code uses the message
// number directly as a subscript, so a row out of order would answer with the code of another
// message; the assertion below turns that into a build error.
constexpr bool rows_in_index_order() {
    for (size_t i = 0; i < kRowCount; ++i) {
        if (kRows[i].index != static_cast<int>(i)) return false;
    }
    return true;
}
static_assert(rows_in_index_order(), "the catalogue data must be in index order");

// Codes and texts of one language, parallel and ended by a null entry.
template <size_t N>
struct LanguageTexts {
    // Both arrays start out all null and have one element more than there are texts, so the
    // terminator is there without being written. build_table stops at the first null code; a null
    // left between two rows would hide all rows after it.
    std::array<const char *, N + 1> codes{};
    std::array<const char *, N + 1> texts{};
};

// The indexed rows first, so that a message index is the position of its code.
constexpr LanguageTexts<kCodeCount> make_english() {
    LanguageTexts<kCodeCount> language;
    for (size_t i = 0; i < kRowCount; ++i) {
        language.codes[i] = kRows[i].code;
        language.texts[i] = kRows[i].english;
    }
    for (size_t i = 0; i < kOwnCount; ++i) {
        language.codes[kRowCount + i] = kOwnRows[i].code;
        language.texts[kRowCount + i] = kOwnRows[i].english;
    }
    return language;
}

// Counts the rows with a French text at compile time, because the result sizes the arrays of
// make_french. Both functions must skip rows by the same test: counting too many would leave null
// codes at the end, counting too few would leave no room for the last rows.
constexpr size_t french_count() {
    size_t count = 0;
    for (const MessageRow &row : kRows) {
        if (row.french[0] != '\0') ++count;
    }
    for (const OwnRow &row : kOwnRows) {
        if (row.french[0] != '\0') ++count;
    }
    return count;
}

// Packs the translated rows without gaps, so a position here is not a message index, unlike in
// make_english. That does no harm because French texts are looked up by the key of their code; a
// code left out here is answered in English by qv_get_gui_text_by_code.
constexpr LanguageTexts<french_count()> make_french() {
    LanguageTexts<french_count()> language;
    size_t n = 0;
    for (const MessageRow &row : kRows) {
        if (row.french[0] == '\0') continue;
        language.codes[n] = row.code;
        language.texts[n] = row.french;
        ++n;
    }
    for (const OwnRow &row : kOwnRows) {
        if (row.french[0] == '\0') continue;
        language.codes[n] = row.code;
        language.texts[n] = row.french;
        ++n;
    }
    return language;
}

constexpr LanguageTexts<kCodeCount> kEnglish = make_english();
constexpr LanguageTexts<french_count()> kFrench = make_french();
// Languages without translations yet: every lookup falls back to English.
constexpr LanguageTexts<0> kUntranslated{};

// Subscripted by language id, like g_languages, so the two must keep the same order. Each name
// takes five characters and its NUL.
constexpr char kLanguageNames[QV_NUM_LANGUAGES][6] = {"en-US", "fr-FR", "de-DE", "nl-NL",
                                                      "es-ES", "it-IT", "ja-JP"};

constexpr uint32_t kTableBuckets = 2647;
constexpr int kWrongLanguageLogLimit = 50;

const char *const kCommonMessages[QV_NUM_COMMON_MESSAGES] = {
    " %d: %s",
    "%s - %s",
    "%s",
    "(%d:%d)",
    "%.1f",
    "%d",
    "%d",
    "??",
    "??",
    "?? time ??",
    " ",
    "",
    "hh:mm tt",
    "%d",
    "%s %d: %02d/%02d %02d:%02d",
    "%s %.2d:%.2d - %s %.2d:%.2d",
    "%s: %s %.2d:%.2d - %s %.2d:%.2d",
    "%s %.2d:%.2d:%.2d.%.3d",
    "%s %.2d:%.2d - %s %.2d:%.2d",
    "%s: %.s %.2d:%.2d - %s %.2d:%.2d",
    "%s %.2d:%.2d:%.2d.%.3d",
    "  %.2d/%.2d %.2d:%.2d",
    "%02d:%02d-%02d:%02d  ",
    "%02d/%02d/%02d-%02d/%02d/%02d  ",
    "%m/%d/%y %I:%M:%S %p",
    "X",
    " - ",
    "..",
    " ... ",
    "%4d   %s",
    "%s: %s",
    "%s %d",
    "%02d:%02d:%02d",
    "%dx%d",
    "1x1 @ ",
    "2x2 @ ",
    "3x3 @ ",
    "3x2 @ ",
    "4x4 @ ",
    "4x3 @ ",
    "4x2 @ ",
    "%d - %d",
    "%d ",
    "%s %s%s",
    "%s %s %s%s",
    ".qvj;.jpg",
    "img.qvj",
    ".yuv",
    "frame.yuv",
    ".dsf",
    ".avi",
    // 51 to 69: not used.
    "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",
    "Internal error: Setup dialog initialization failed. ",
    "Internal error: System setup dialog initialization failed. ",
    "Internal error: Camera group dialog initialization failed. ",
    "Internal error: Settings dialog initialization failed. ",
    "Internal error: Calibration dialog initialization failed. ",
    "Internal error: Scene-object dialog initialization failed.",
    "Internal error: Zone dialog initialization failed.",
    "Internal error: Performance settings dialog initialization failed.",
    "Internal error: Map dialog initialization failed.",
    "Internal error: Tamper Detection dialog initialization failed.",
    "Internal error: Setting events dialog initialization failed.",
    "Internal error: Unable to create alarm video dialog.  ",
    "Internal error: Error initializing alarm video dialog.  ",
    "Internal error: Unable to create zone map dialog.  ",
    "Interanl error: Unable to create Live Monitoring Station dialog.  ",
    "Internal error: Unable to create Retrieval dialog.  ",
    "Internal error: Tamper Detection Properties dialog initialization failed.",
    "Internal error: KTR Server dialog initialization failed. ",
    "Internal error: Alarm State dialog initialization failed. ",
    "Internal error: BGD User dialog initialization failed. ",
    "Internal error: BGD Alarm Suspension Rules dialog initialization failed. ",
    "Internal error: BGD Holidays/Exceptions dialog initialization failed. ",
    "Internal error: BGD Schedules dialog initialization failed. ",
    "Invalid device context",
    "Invalid number of points",
    "Pen could not be created",
    "Brush could not be created",
    "Invalid selected point",
    "Could not create CWndBitmap",
    "Could not create CWndBitmap",
    "Bitmap structure not initialized",
    "Could not get bitmap information",
    "Bitmap file does not exist or could not be opened",
    "Bitmap handle is invalid",
    "Zoom factor can't be zero",
    "The function parameters are invalid",
    "This class requires a non-null parent window",
    "Menu could not be loaded",
    "Window does not exist",
    "Could not create tooltip",
    "Could not create a floorplan display object",
    "Object type is not valid",
    "Empty bitmap file",
    "Invalid bitmap file",
    "Unable to compress this DIB",
    "Driver can't do compression",
    "read error 1",
    "write error",
    "None",
    "Solid",
    "Crosshatch",
    "Horizontal hatch",
    "Vertical hatch",
    "Downward diagonal crosshatch",
    "Upward diagonal crosshatch",
    "Diagonal crosshatch",
};

struct RunStateMessage {
    int state;
    const char *code;
};

// Searched from the top by qv_get_run_state_message_lang. A state without a row, such as 2, gets
// kInvalidRunStateCode: the code KTRGU029e and its text.
constexpr RunStateMessage kRunStates[] = {
    {-1, "KTRGU029c"}, {0, "KTRGU029d"}, {1, "KTRGU0034"}, {3, "KTRGU0036"},
    {4, "KTRGU0037"},  {5, "KTRGU0038"}, {6, "KTRGU0304"},
};
constexpr const char *kInvalidRunStateCode = "KTRGU029e";

// ---- Module state ----

// Lookup record of one language. The table is published by the release store
// of loaded; a reader that sees loaded set uses the table without locking.
struct LanguageRecord {
    // Written before loaded is set, so the relaxed load in qv_get_gui_hash_data is enough once
    // loaded has been read as true with acquire order.
    std::atomic<QV_HashTable *> table;
    // The texts and codes point into the constant catalogue arrays and are not owned. An
    // untranslated language has just the null terminator, so its table is built empty, counts as
    // loaded, and each lookup in it misses and goes on to English.
    const char *const *texts;
    const char *const *codes;
    std::atomic<bool> loaded;
};

LanguageRecord g_languages[QV_NUM_LANGUAGES] = {
    {nullptr, kEnglish.texts.data(), kEnglish.codes.data(), false},
    {nullptr, kFrench.texts.data(), kFrench.codes.data(), false},
    {nullptr, kUntranslated.texts.data(), kUntranslated.codes.data(), false},
    {nullptr, kUntranslated.texts.data(), kUntranslated.codes.data(), false},
    {nullptr, kUntranslated.texts.data(), kUntranslated.codes.data(), false},
    {nullptr, kUntranslated.texts.data(), kUntranslated.codes.data(), false},
    {nullptr, kUntranslated.texts.data(), kUntranslated.codes.data(), false},
};

std::atomic<int> g_currentLanguage{QV_LANG_EN_US};
// Counts wrong ids over the whole process, not per caller or per id, so one busy caller can use up
// the log limit for the others.
std::atomic<int> g_wrongLanguageCount{0};
// ANSI copies of the common strings, null until the first table build.
std::atomic<char **> g_commonAnsi{nullptr};
// Set while this thread builds a table, so that a lookup made from inside
// the build (through logging) does not start a second build.
thread_local bool t_building = false;

// The catalogue lock exists from first use on and is never destroyed.
QV_Mutex *catalogue_lock() {
    // The language guarantees that the initialiser runs once even when several threads arrive
    // together. A failure is kept as well: null is then returned on each later call, load_language
    // can build no table, and lookups by code give empty texts.
    static QV_Mutex *const lock = []() -> QV_Mutex * {
        QV_Mutex *mutex = new (std::nothrow) QV_Mutex{};
        if (mutex == nullptr) return nullptr;
        if (qv_mutex_create(mutex) != QV_OK) {
            delete mutex;
            return nullptr;
        }
        return mutex;
    }();
    return lock;
}

bool valid_language(QV_LangId language) {
    return language >= 0 && language < QV_NUM_LANGUAGES;
}

// A language outside the table becomes English; logged the first 50 times.
QV_LangId checked_language(QV_LangId language) {
    if (valid_language(language)) return language;
    // fetch_add returns the value before the addition, so calls 1 to 50 see 0 to 49 and are
    // logged, while call 51 sees 50 and stays silent.
    if (g_wrongLanguageCount.fetch_add(1, std::memory_order_relaxed) < kWrongLanguageLogLimit) {
        qv_log(QV_LOG_ERROR, "qv_get_gui_message: Language ID = [%d] is wrong", language);
    }
    return QV_LANG_EN_US;
}

// Key of a nine-character code: family in the high half, the four hex digits
// in the low half; the three-letter prefix does not count.
bool code_key(const char *code, uint32_t *key) {
    // The length is checked first, so that the reads at positions 3 to 9 stay inside the string.
    for (int i = 0; i < 9; ++i) {
        if (code[i] == '\0') return false;
    }
    if (code[9] != '\0') return false;
    uint32_t low = 0;
    for (int i = 5; i < 9; ++i) {
        int digit = qv_hex_digit_value(code[i]);
        if (digit < 0) return false;
        low = low * 16 + static_cast<uint32_t>(digit);
    }
    // For KTRGU0034 the family is G (0x47) and U (0x55), giving 0x4755, and the digits give
    // 0x0034, so the key is 0x47550034. Two codes that differ just in their first three letters
    // share a key, and build_table treats the second one as a duplicate.
    uint32_t family = static_cast<unsigned char>(code[3]) * 256u + static_cast<unsigned char>(code[4]);
    *key = (family << 16) + low;
    return true;
}

// ANSI code-page copy of a UTF-8 text, freed with free(); null when the
// conversion failed (only running out of memory is passed on).
QV_Status make_ansi_copy(const char *utf8, char **ansi) {
    char *copy = nullptr;
    QV_Status status = qv_utf_convert(utf8, QV_CP_UTF8, &copy, QV_CP_ACP);
    if (status != QV_OK) {
        free(copy);
        copy = nullptr;
    }
    *ansi = copy;
    return status;
}

void free_entry(void *value, void *) {
    QV_GuiHashData *entry = static_cast<QV_GuiHashData *>(value);
    // The two blocks come from different allocators and must go back the same way. utf8Text is
    // left alone because it points into the constant catalogue.
    free(entry->ansiText);
    qv_free(entry);
}

// Called under the catalogue lock.
void build_common_copies() {
    // The copies serve all languages, so they are made by the first table build and skipped by
    // later ones, until the cleanup drops them.
    if (g_commonAnsi.load(std::memory_order_acquire) != nullptr) return;
    char **copies = static_cast<char **>(qv_calloc(QV_NUM_COMMON_MESSAGES * sizeof(char *)));
    if (copies == nullptr) return;  // the UTF-8 texts are answered instead
    // The status is ignored on purpose: a failed conversion leaves null in its slot, and
    // qv_get_gui_common_message answers with the UTF-8 text for that index.
    for (int i = 0; i < QV_NUM_COMMON_MESSAGES; ++i) make_ansi_copy(kCommonMessages[i], &copies[i]);
    g_commonAnsi.store(copies, std::memory_order_release);
}

// Called under the catalogue lock with the loaded flag clear.
QV_Status build_table(QV_LangId language) {
    // The new table stays private until the very end, so no reader can see it half filled, and a
    // failure just drops it with the entries added so far. The record then remains unloaded, and
    // the next lookup tries the build again.
    LanguageRecord &record = g_languages[language];
    build_common_copies();

    QV_HashTable *table = nullptr;
    QV_Status status = qv_hash_table_init(&table, kTableBuckets, free_entry, nullptr);
    if (status != QV_OK) {
        QV_STACK_TRACE();
        return status;
    }
    for (size_t i = 0; record.codes[i] != nullptr; ++i) {
        const char *code = record.codes[i];
        if (code[0] == '\0') continue;
        uint32_t key = 0;
        if (!code_key(code, &key)) {
            qv_log(QV_LOG_ERROR, "qv_get_gui_hash_data: Invalid Gcode:%s for lang:%s", code, kLanguageNames[language]);
            continue;
        }
        // The first row with a key wins. Checking before the entry is allocated means that a
        // duplicate costs a log line but leaves nothing to free.
        if (qv_hash_table_find(table, key) != nullptr) {
            qv_log(QV_LOG_ERROR, "Duplicate strings with Gcode:%s for lang:%s", code, kLanguageNames[language]);
            continue;
        }
        QV_GuiHashData *entry = static_cast<QV_GuiHashData *>(qv_malloc(sizeof(QV_GuiHashData)));
        if (entry == nullptr) {
            status = QV_OUT_OF_MEMORY;
            break;
        }
        entry->utf8Text = record.texts[i];
        status = make_ansi_copy(record.texts[i], &entry->ansiText);
        // Any other conversion failure keeps the entry, with a null ANSI text: the message can
        // still be read as UTF-8. The status of that failure is overwritten by the add below, so
        // it does not end the build.
        if (status == QV_OUT_OF_MEMORY) {
            qv_free(entry);
            break;
        }
        status = qv_hash_table_add(table, key, entry);
        if (status != QV_OK) {
            // The table did not take the entry, so it has to be freed here together with its ANSI
            // copy; the entries already in the table go with qv_hash_table_finish.
            free_entry(entry, nullptr);
            break;
        }
    }
    if (status != QV_OK) {
        qv_hash_table_finish(&table);
        return status;
    }
    // The order of these two stores matters: the release store of loaded makes the table pointer
    // and all its entries visible to a reader that sees the flag. Swapped, a reader could see the
    // flag set and still get a null table.
    record.table.store(table, std::memory_order_relaxed);
    record.loaded.store(true, std::memory_order_release);
    return QV_OK;
}

bool load_language(QV_LangId language) {
    // Tested before the lock is touched, since this thread already holds it during a build. The
    // inner lookup simply finds nothing.
    if (t_building) return false;
    QV_Mutex *lock = catalogue_lock();
    if (lock == nullptr || qv_mutex_lock(lock) != QV_OK) {
        qv_log(QV_LOG_ERROR, "qv_get_gui_hash_data: Failed to lock mutex");
        return false;
    }
    bool loaded = true;
    // Looked at again under the lock: another thread may have finished the same table while this
    // one was waiting, and a second build would replace a table whose entries are already in use.
    if (!g_languages[language].loaded.load(std::memory_order_acquire)) {
        t_building = true;
        QV_Status status = build_table(language);
        t_building = false;
        if (status != QV_OK) {
            qv_log(QV_LOG_ERROR, "qv_get_gui_hash_data: Failed to create msg table");
            loaded = false;
        }
    }
    qv_mutex_release(lock);
    return loaded;
}

bool equals_nocase(std::string_view a, std::string_view b) {
    // Comparing the sizes first keeps the comparison inside both views, which need not end in a
    // NUL, and stops a mere prefix from matching.
    return a.size() == b.size() && qv_ascii_ncasecmp(a.data(), b.data(), a.size()) == 0;
}

// ---- Placeholder expansion ----

// Bounded output: a write fits when its bytes and the NUL fit.
struct Output {
    char *buffer;
    size_t size;
    // Stays below size after each accepted write, so the closing NUL always has a place and size -
    // pos cannot wrap around. This needs a size of at least 1, which qv_build_string_with_text
    // checks.
    size_t pos;

    bool put(const char *bytes, size_t count) {
        // With size 4 and pos 0, three bytes are accepted and four are refused, as the fourth
        // place is kept for the NUL. A refused write copies nothing, so a text is inserted whole
        // or not at all.
        if (count >= size - pos) return false;
        memcpy(buffer + pos, bytes, count);
        pos += count;
        return true;
    }
    bool put(std::string_view text) { return put(text.data(), text.size()); }
    // A placeholder written back, percent signs included, as one write.
    bool put_placeholder(std::string_view name) {
        // The 2 stands for the percent signs: a name of four characters needs six bytes and the
        // NUL, so seven must be free. One check for the whole write avoids leaving an opening
        // percent sign without its end.
        if (name.size() + 2 >= size - pos) return false;
        buffer[pos++] = '%';
        memcpy(buffer + pos, name.data(), name.size());
        pos += name.size();
        buffer[pos++] = '%';
        return true;
    }

    template <typename T>
    bool print(const char *format, T value) {
        int n = qv_snprintf(buffer + pos, size - pos, format, value);
        // A result cut short by the size limit may already lie in the buffer, but pos has not
        // moved, so the NUL that the caller writes at pos removes it.
        if (n < 0 || static_cast<size_t>(n) >= size - pos) return false;
        pos += static_cast<size_t>(n);
        return true;
    }
};

// Argument for the next placeholder of a name: the arguments of that name are
// taken in order, one per placeholder; the last one is reused when more
// placeholders than arguments carry the name.
int find_argument(std::string_view name, int argCount, const QV_MsgArg *args, const int *uses) {
    // With two arguments named n and three placeholders for n, the first takes argument 0, the
    // second argument 1, and the third argument 1 again because both are marked as used. Names are
    // compared with case, and -1 means that no argument has the name.
    int last = -1;
    for (int i = 0; i < argCount; ++i) {
        if (args[i].name == nullptr || name != args[i].name) continue;
        if (uses[i] == 0) return i;
        last = i;
    }
    return last;
}

const char *code_text(QV_LangId language, std::string_view code, int utf8) {
    char buffer[10];
    // The code is a piece of the message text and has no NUL of its own, so it is copied before
    // the lookup. Any length other than nine could not match a key and gives an empty text.
    if (code.size() != 9) return "";
    memcpy(buffer, code.data(), 9);
    buffer[9] = '\0';
    return qv_get_gui_text_by_code(language, buffer, utf8);
}

}  // namespace

// ---- Languages ----

void qv_gui_set_lang(QV_LangId language) {
    // Called for its side effect, so that the lock is made when the language is set rather than at
    // the first lookup. A failure is logged and the language is still stored.
    if (catalogue_lock() == nullptr) qv_log(QV_LOG_ERROR, "qv_gui_set_lang: Failed to create mutex");
    if (!valid_language(language)) {
        qv_log(QV_LOG_ERROR, "qv_gui_set_lang: Called with an Invalig Language: %d", language);
        language = QV_LANG_EN_US;
    }
    g_currentLanguage.store(language, std::memory_order_relaxed);
}

QV_LangId qv_gui_get_lang(void) {
    return g_currentLanguage.load(std::memory_order_relaxed);
}

const char *qv_langid2name(QV_LangId language) {
    if (!valid_language(language)) {
        qv_log(QV_LOG_ERROR, "qv_langid2name: Called with an Invalig Language: %d", language);
        return kLanguageNames[QV_LANG_EN_US];
    }
    return kLanguageNames[language];
}

QV_LangId qv_langname2id(const char *name) {
    // -1 for null or an unknown name is outside the valid ids, so a caller that passes it on to a
    // text lookup gets English and a log line.
    if (name == nullptr) return -1;
    for (int i = 0; i < QV_NUM_LANGUAGES; ++i) {
        if (equals_nocase(name, kLanguageNames[i])) return i;
    }
    return -1;
}

// ---- Lookups ----

const char *qv_get_gui_global_code(QV_GuiMessage message) {
    if (message < 0 || message >= QV_NUM_GUI_MESSAGES) {
        qv_log(QV_LOG_ERROR, "qv_get_gui_global_code: Called with an Invalig QV_GuiMessage: %d", message);
        return nullptr;
    }
    // Any language's code can be taken from the English list: it holds every row, with the indexed
    // ones first, so the message number is the position.
    return kEnglish.codes[static_cast<size_t>(message)];
}

QV_GuiHashData *qv_get_gui_hash_data(QV_LangId language, const char *code) {
    if (!valid_language(language)) {
        qv_log(QV_LOG_ERROR, "qv_get_gui_hash_data: Called with an Invalig Language: %d", language);
        return nullptr;
    }
    if (code == nullptr || code[0] == '\0') return nullptr;
    uint32_t key = 0;
    // A malformed code is turned away before the table is needed, so it cannot set off a build.
    if (!code_key(code, &key)) return nullptr;
    LanguageRecord &record = g_languages[language];
    // Once a language is loaded, a lookup takes no lock; the first one builds the table and waits
    // for it. The entry returned belongs to the table and lasts until qv_gui_messages_cleanup.
    if (!record.loaded.load(std::memory_order_acquire) && !load_language(language)) return nullptr;
    return static_cast<QV_GuiHashData *>(qv_hash_table_find(record.table.load(std::memory_order_relaxed), key));
}

const char *qv_get_gui_text_by_code(QV_LangId language, const char *code, int utf8) {
    language = checked_language(language);
    if (code == nullptr) return "";
    QV_GuiHashData *entry = qv_get_gui_hash_data(language, code);
    // The fallback works per code, so a partly translated language mixes its own texts with
    // English ones. It also covers a language whose table could not be built.
    if (entry == nullptr && language != QV_LANG_EN_US) entry = qv_get_gui_hash_data(QV_LANG_EN_US, code);
    if (entry == nullptr) return "";
    if (utf8) return entry->utf8Text;
    // A text that could not be converted comes back empty rather than as UTF-8, so the caller does
    // not get bytes in an encoding it did not ask for.
    return entry->ansiText != nullptr ? entry->ansiText : "";
}

const char *qv_get_gui_message_lang(QV_GuiMessage message, QV_LangId language, int utf8) {
    const char *code = qv_get_gui_global_code(message);
    if (code == nullptr) return "";
    return qv_get_gui_text_by_code(language, code, utf8);
}

const char *qv_get_gui_message(QV_GuiMessage message, int utf8) {
    return qv_get_gui_message_lang(message, qv_gui_get_lang(), utf8);
}

const char *qv_get_gui_common_message(QV_CommonMessage index, int utf8) {
    if (index < 0 || index >= QV_NUM_COMMON_MESSAGES) return nullptr;
    if (!utf8) {
        char **copies = g_commonAnsi.load(std::memory_order_acquire);
        // Until the first table build there are no copies, and the UTF-8 text is returned even
        // though ANSI was asked for.
        if (copies != nullptr && copies[index] != nullptr) return copies[index];
    }
    return kCommonMessages[index];
}

const char *qv_get_run_state_message_lang(QV_LangId language, int runState, const char **code, int utf8) {
    const char *found = kInvalidRunStateCode;
    for (const RunStateMessage &entry : kRunStates) {
        if (entry.state == runState) {
            found = entry.code;
            break;
        }
    }
    // Set for unknown states too, so that the caller gets the code that belongs to the returned
    // text.
    if (code != nullptr) *code = found;
    return qv_get_gui_text_by_code(language, found, utf8);
}

const char *qv_get_run_state_message(int runState, const char **code, int utf8) {
    return qv_get_run_state_message_lang(qv_gui_get_lang(), runState, code, utf8);
}

void qv_gui_messages_cleanup(void) {
    QV_Mutex *lock = catalogue_lock();
    bool locked = lock != nullptr && qv_mutex_lock(lock) == QV_OK;
    for (LanguageRecord &record : g_languages) {
        if (!record.loaded.load(std::memory_order_acquire)) continue;
        // The flag goes down before the table is taken away, so that a later lookup builds a new
        // one. Entries and ANSI texts handed out earlier are freed here, and callers must be done
        // with them; UTF-8 texts are constants and stay valid.
        record.loaded.store(false, std::memory_order_release);
        QV_HashTable *table = record.table.exchange(nullptr);
        qv_hash_table_finish(&table);
    }
    char **copies = g_commonAnsi.exchange(nullptr);
    if (copies != nullptr) {
        for (int i = 0; i < QV_NUM_COMMON_MESSAGES; ++i) free(copies[i]);
        qv_free(copies);
    }
    if (locked) qv_mutex_release(lock);
}

// ---- Placeholder expansion ----

QV_Status qv_build_string_with_text(char *buffer, size_t size, int utf8, QV_LangId language, const char *code,
                                    const char *text, int argCount, const QV_MsgArg *args) {
    if (buffer == nullptr || size == 0) {
        QV_NULL_PARAMETER("qv_build_string_with_args");
        return QV_BAD_PARAMETER;
    }
    buffer[0] = '\0';
    if (code == nullptr) code = "";
    if (argCount < 0 || (argCount > 0 && args == nullptr)) {
        QV_ERROR_AT("qv_build_string_with_args: Bad argument list for gCode: %s", code);
        return QV_BAD_PARAMETER;
    }
    // Corrected without a log line, as qv_build_string_with_args has already reported a wrong
    // language through checked_language.
    if (!valid_language(language)) language = QV_LANG_EN_US;
    if (text == nullptr) text = "";

    int *uses = nullptr;
    if (argCount > 0) {
        // One zeroed counter per argument, which find_argument reads to hand out arguments of the
        // same name in turn. Without arguments it stays null and is not read, because that loop
        // does not run.
        uses = static_cast<int *>(qv_calloc(static_cast<size_t>(argCount) * sizeof(int)));
        if (uses == nullptr) return QV_OUT_OF_MEMORY;
    }
    Output out{buffer, size, 0};
    int processed = 0;
    bool fits = true;
    const char *p = text;
    while (*p != '\0' && fits) {
        if (*p != '%') {
            fits = out.put(p++, 1);
            continue;
        }
        if (p[1] == '%') {
            fits = out.put("%", 1);
            p += 2;
            continue;
        }
        // A percent sign pairs with the next one, whatever lies between. In "100% of %name%" the
        // placeholder is " of ", which is written back unchanged, and name is then plain text; a
        // literal percent sign therefore has to be doubled in the message.
        const char *close = strchr(p + 1, '%');
        // Without a closing sign the rest of the text, percent sign included, is copied as it
        // stands.
        if (close == nullptr) {
            while (*p != '\0' && fits) fits = out.put(p++, 1);
            break;
        }
        std::string_view name(p + 1, static_cast<size_t>(close - p - 1));
        p = close + 1;

        size_t colon = name.find(':');
        if (colon != std::string_view::npos) {
            if (equals_nocase(name.substr(0, colon), "gCode")) {
                // %gCode:KTRGU0034% inserts the text of that message in the same language and
                // encoding. The text is copied as it is: placeholders inside it are not expanded.
                // An unknown code inserts nothing.
                fits = out.put(code_text(language, name.substr(colon + 1), utf8));
            } else {
                qv_log(QV_LOG_ERROR, "qv_build_string_with_args: Invalid syntax [%%%.*s%%] in string with gCode = %s",
                       static_cast<int>(name.size()), name.data(), code);
                fits = out.put_placeholder(name);
            }
            continue;
        }

        int index = find_argument(name, argCount, args, uses);
        if (index < 0) {
            qv_log(QV_LOG_ERROR, "qv_build_string_with_args: ArgName [%.*s] in String with gCode [%s] was not passed as Arg",
                   static_cast<int>(name.size()), name.data(), code);
            // The placeholder stays visible in the result, and the call can still succeed.
            fits = out.put_placeholder(name);
            continue;
        }
        const QV_MsgArg &arg = args[index];
        ++uses[index];
        // Counts expanded placeholders, not distinct arguments, so an argument used for two
        // placeholders counts twice in the comparison at the end.
        ++processed;
        switch (arg.type) {
            case QV_ARG_INT: fits = out.print("%d", arg.value.intValue); break;
            case QV_ARG_CODE:
                fits = out.put(arg.value.textValue != nullptr
                                   ? qv_get_gui_text_by_code(language, arg.value.textValue, utf8)
                                   : "");
                break;
            case QV_ARG_DOUBLE: fits = out.print("%f", arg.value.doubleValue); break;
            case QV_ARG_STRING: fits = out.put(arg.value.textValue != nullptr ? arg.value.textValue : ""); break;
            case QV_ARG_BYTES:
                // A negative length, or a null pointer with a positive length, goes on to the
                // invalid type branch. The bytes need no NUL of their own.
                if (arg.length >= 0 && (arg.length == 0 || arg.value.textValue != nullptr)) {
                    fits = out.put(arg.value.textValue, static_cast<size_t>(arg.length));
                    break;
                }
                [[fallthrough]];
            default:
                qv_log(QV_LOG_ERROR, "qv_build_string_with_args: Invalid arg type received for gCode: %s", code);
                // Leaves early, so the text built so far must be ended here and the counters
                // freed, as the lines after the loop are not reached.
                buffer[out.pos] = '\0';
                qv_free(uses);
                return QV_BAD_PARAMETER;
        }
    }
    buffer[out.pos] = '\0';
    qv_free(uses);
    // The buffer then holds the part that did fit, ended by a NUL, although the status is an
    // error.
    if (!fits) {
        qv_log(QV_LOG_ERROR, "qv_build_string_with_args: Error pBuf is too small for gCode: %s", code);
        return QV_BAD_PARAMETER;
    }
    // A mismatch is just logged: the text is complete, so the caller still gets QV_OK.
    if (processed != argCount) {
        qv_log(QV_LOG_ERROR, "qv_build_string_with_args: Error mismatch Args passed = %d, Args processed = %d for gCode: %s",
               argCount, processed, code);
    }
    return QV_OK;
}

QV_Status qv_build_string_with_args(char *buffer, size_t size, int utf8, QV_LangId language, const char *code,
                                    int argCount, const QV_MsgArg *args) {
    if (buffer == nullptr || size == 0) {
        QV_NULL_PARAMETER("qv_build_string_with_args");
        return QV_BAD_PARAMETER;
    }
    buffer[0] = '\0';
    language = checked_language(language);
    // An unknown or null code gives an empty text, so the result is an empty string with QV_OK,
    // and arguments that were passed show up as a mismatch in the log.
    const char *text = qv_get_gui_text_by_code(language, code, utf8);
    return qv_build_string_with_text(buffer, size, utf8, language, code, text, argCount, args);
}

void qv_msg_arg_read(QV_MsgArg *arg, int type, va_list *list) {
    *arg = QV_MsgArg{};
    // The caller has already taken the type from the list; the name comes next, then the value,
    // and for bytes an int length after the pointer. The list is passed by pointer so that the
    // caller's position moves along.
    arg->type = type;
    arg->name = va_arg(*list, const char *);
    switch (type) {
        case QV_ARG_INT: arg->value.intValue = va_arg(*list, int); break;
        case QV_ARG_DOUBLE: arg->value.doubleValue = va_arg(*list, double); break;
        case QV_ARG_BYTES:
            arg->value.textValue = va_arg(*list, const char *);
            arg->length = va_arg(*list, int);
            break;
        // Codes and strings are both read as a pointer, and so is any type not listed, so the type
        // must be checked beforehand, as collect_and_build does.
        default: arg->value.textValue = va_arg(*list, const char *); break;
    }
}

static QV_Status collect_and_build(va_list &list, char *buffer, size_t size, int utf8, QV_LangId language,
                                   const char *code);

QV_Status qv_build_string_with_va_list(va_list arguments, char *buffer, size_t size, int utf8, QV_LangId language,
                                       const char *code) {
    va_list list;
    // On some platforms va_list is an array type, which as a parameter becomes a pointer and
    // cannot bind to the va_list reference of collect_and_build. The local copy can, and it also
    // leaves the caller's list where it was.
    va_copy(list, arguments);
    QV_Status status = collect_and_build(list, buffer, size, utf8, language, code);
    va_end(list);
    return status;
}

static QV_Status collect_and_build(va_list &list, char *buffer, size_t size, int utf8, QV_LangId language,
                                   const char *code) {
    constexpr int kGrowth = 5;
    QV_MsgArg *args = nullptr;
    int count = 0;
    int capacity = 0;
    for (;;) {
        // The list has no count, so QV_ARG_END must close it; without it the loop would read past
        // the arguments passed.
        int type = va_arg(list, int);
        if (type == QV_ARG_END) break;
        QV_Status failure = QV_OK;
        // Reading stops at an unknown type, because the size of its value, and so the place of the
        // next argument, cannot be known.
        if (type < QV_ARG_INT || type > QV_ARG_BYTES) {
            qv_log(QV_LOG_ERROR, "qv_build_string_with_va_list: Invalid arg type received for gCode %s",
                   code != nullptr ? code : "");
            failure = QV_BAD_PARAMETER;
        } else if (count == capacity) {
            // Room grows by five: the first argument takes it from 0 to 5, the sixth from 5 to 10.
            // The result goes into its own variable, so that the old array can still be freed when
            // this fails.
            QV_MsgArg *grown = static_cast<QV_MsgArg *>(qv_realloc(args, capacity * sizeof(QV_MsgArg),
                                                                   (capacity + kGrowth) * sizeof(QV_MsgArg)));
            if (grown == nullptr) {
                failure = QV_OUT_OF_MEMORY;
            } else {
                args = grown;
                capacity += kGrowth;
            }
        }
        if (failure != QV_OK) {
            if (buffer != nullptr && size > 0) buffer[0] = '\0';
            qv_free(args);
            return failure;
        }
        qv_msg_arg_read(&args[count++], type, &list);
    }
    // Names and text values are held as pointers, not copies, so the caller's strings must last
    // until this returns.
    QV_Status status = qv_build_string_with_args(buffer, size, utf8, language, code, count, args);
    qv_free(args);
    return status;
}

QV_Status qv_build_string_with_variables_args(char *buffer, size_t size, int utf8, QV_LangId language,
                                              const char *code, ...) {
    va_list list;
    // After code come type, name and value for each argument, for example QV_ARG_INT, "n", 5,
    // QV_ARG_END to fill %n% with 5.
    va_start(list, code);
    QV_Status status = qv_build_string_with_va_list(list, buffer, size, utf8, language, code);
    va_end(list);
    return status;
}
