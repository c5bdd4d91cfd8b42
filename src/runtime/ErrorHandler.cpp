// Status values, logging, XML escaping, the user message builder and dumps.
#include "runtime/ErrorHandler.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "runtime/QVBuildInfo.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/QVtime.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/posix/QVPlatform.h"

namespace {

constexpr int kNumLevels = 8;
constexpr const char *kMessageNamespace = "urn:sentrova:kelvara:messages";
constexpr const char *kMessageVersion = "5.24";
// __DATE__ is the day this source file was compiled, so a version change alone does not refresh it
// unless the file is rebuilt too. The pieces are joined by the preprocessor, which requires
// QV_PRODUCT_VERSION to be a string literal.
constexpr const char *kBuildNumber = QV_PRODUCT_VERSION " (" __DATE__ ")";

// Indexed by the level's numeric value, so the order has to follow qv_log_type and the count has
// to match kNumLevels.
const char *const kLevelNames[kNumLevels] = {"INFO   ", "WARNING", "ERROR  ", "G-ERROR",
                                             "DEBUG  ", "**FATAL**", "G-WARN ", "DUMP   "};

struct StatusInfo {
    const char *code;  // null for the reserved values
    bool internal;
};

// Indexed by the status value itself, so rows must not be moved or removed. The position is not
// the number in the code: entry 18 holds "KTRBA0011". Rows left off the end would be filled with
// null codes, and status_is_valid would then reject those values as reserved.
const StatusInfo kStatusTable[QV_NUM_STATUS_VALUES] = {
    {"KTRBA0000", false}, {"KTRBA0001", false}, {"KTRBA0002", true},  {"KTRBA0003", true},
    {"KTRBA0004", true},  {"KTRBA0005", true},  {"KTRBA0006", true},  {"KTRBA0007", true},
    {"KTRBA0008", true},  {"KTRBA0009", true},  {"KTRBA000a", false}, {nullptr, false},
    {nullptr, false},     {nullptr, false},     {nullptr, false},     {nullptr, false},
    {nullptr, false},     {nullptr, false},     {"KTRBA0011", true},  {"KTRBA0012", true},
    {"KTRBA0013", true},  {"KTRBA0014", false}, {"KTRBA0015", false}, {"KTRBA0016", false},
    {"KTRBA0017", false}, {"KTRBA0018", false}, {"KTRBA0019", true},  {"KTRBA001a", true},
    {"KTRBA001b", true},  {"KTRBA001c", true},  {"KTRBA001d", true},  {"KTRBA001e", true},
    {"KTRBA0020", true},  {"KTRBA0021", true},  {"KTRBA0022", false}, {"KTRBA0024", false},
    {"KTRBA0025", true},  {"KTRBA002A", false}, {"KTRBA002D", false}, {"KTRBA002B", false},
    {"KTRBA002E", false}, {"KTRBA0026", true},  {"KTRBA0027", true},  {"KTRBA0028", false},
};

// First catalogue index of the status family.
constexpr int kStatusFamilyFirstMessage = 1066;

// Not owned. Code that calls through this pointer takes it from a LoggerUse, so that the use is
// counted.
std::atomic<QV_ErrorLogger *> g_logger{nullptr};

// Calls into the registered logger are counted in the slot of the epoch they began in, so that
// a registration can wait until no thread still uses the logger it replaced (its owner frees it
// after that). Each wait is on a slot that new calls no longer enter.
std::atomic<unsigned> g_loggerEpoch{0};
std::atomic<int> g_loggerUsers[2];
// This thread's own share of g_loggerUsers. It lets a logger callback register another logger
// without waiting for the very call it is running in.
thread_local int t_loggerHeld[2];

// Allocated once and not destroyed, so registration still works while static objects are being
// torn down. The mutex also keeps two registrations from flipping the epoch at the same time,
// which would let new calls into the slot being waited on.
std::mutex &registration_mutex() {
    static std::mutex *mutex = new std::mutex;
    return *mutex;
}

// The registered logger, held for the life of the object.
class LoggerUse {
public:
    // The count is raised before the logger is loaded. In the reverse order a thread could hold
    // the old pointer without being counted, and drain_logger_users would return too early.
    LoggerUse() : slot_(g_loggerEpoch.load() & 1u) {
        g_loggerUsers[slot_].fetch_add(1);
        ++t_loggerHeld[slot_];
        logger_ = g_logger.load();
    }
    // Uses the slot remembered at construction, because the epoch may have moved on in the
    // meantime and the current slot could be the other one.
    ~LoggerUse() {
        --t_loggerHeld[slot_];
        g_loggerUsers[slot_].fetch_sub(1);
    }
    // A copy would lower the counts a second time without having raised them.
    LoggerUse(const LoggerUse &) = delete;
    LoggerUse &operator=(const LoggerUse &) = delete;
    QV_ErrorLogger *get() const { return logger_; }

private:
    unsigned slot_;
    QV_ErrorLogger *logger_;
};

// Waits, up to the drain time limit, until the calls that may hold a replaced logger are over.
bool drain_logger_users() {
    // One deadline covers both rounds, so the limit applies to the whole drain and not to each
    // slot.
    const int64_t deadline =
        qv_time_platform_monotonic_ms() + qv_runtime_time_limit_ms(QV_TIME_LIMIT_LOGGER_DRAIN);
    // Two rounds are needed because a thread may read the epoch, pause, and raise the count of
    // that slot only after the first wait has ended. From epoch 0, the first round sends new calls
    // to slot 1 and waits for slot 0; the second sends them back to slot 0 and waits for slot 1.
    // Both slots have then been seen without foreign users since the exchange.
    for (int flip = 0; flip < 2; ++flip) {
        const unsigned slot = g_loggerEpoch.fetch_add(1) & 1u;
        // Holds of the calling thread are left out of the wait, since they cannot end while it is
        // waiting here.
        while (g_loggerUsers[slot].load() > t_loggerHeld[slot]) {
            if (qv_time_platform_monotonic_ms() >= deadline) return false;
            qv_thread_platform_sleep_ms(1);
        }
    }
    return true;
}
// All null until init_streams has run. After that, null is a setting of its own: write_line falls
// back to standard output, and the two dump functions write nothing.
std::atomic<FILE *> g_streams[kNumLevels];
std::once_flag g_streamsOnce;
thread_local int g_bannerDepth = 0;
std::atomic<bool> g_skipDump{false};

// Runs once for the process, so a stream set later by qv_log_set_stream is not put back to stderr.
void init_streams() {
    std::call_once(g_streamsOnce, [] {
        for (auto &s : g_streams) s.store(stderr);
    });
}

// The cast turns a negative level into a large unsigned number, so one comparison checks both ends
// of the range.
bool level_is_valid(qv_log_type level) {
    return static_cast<unsigned>(level) < static_cast<unsigned>(kNumLevels);
}

// Accepts both separators, whichever comes last: "src/runtime/a.cpp" and "src\runtime\a.cpp" both
// give "a.cpp". The result points into the argument.
const char *base_name(const char *path) {
    if (path == nullptr) return "";
    const char *slash = strrchr(path, '/');
    const char *back = strrchr(path, '\\');
    const char *last = slash > back ? slash : back;
    return last != nullptr ? last + 1 : path;
}

// Builds and writes one line: "<tid> <level>[ at file:line][: message]".
void log_line(qv_log_type level, const char *file, int line, bool stackTrace, const char *format, va_list args) {
    if (!level_is_valid(level)) return;  // would be dropped by the writer anyway
    // This takes 128 KiB of the calling thread's stack, and a logger callback that logs again adds
    // another buffer on top. Threads that log need a stack with room for it.
    char buffer[QV_LOG_LINE_SIZE];
    // Each piece is cut at the end of the buffer; the position never passes its last byte.
    size_t pos = 0;
    // snprintf returns the length the text would have needed, not what was stored, so the sum is
    // capped at the index of the terminator. Without the cap, the remaining size computed for the
    // next piece would wrap around.
    auto put = [&](const char *piece, auto... values) {
        const int n = snprintf(buffer + pos, sizeof buffer - pos, piece, values...);
        if (n > 0) pos = std::min(pos + static_cast<size_t>(n), sizeof buffer - 1);
    };
    put("%08x %s", static_cast<unsigned>(qv_thread_platform_id()), stackTrace ? "STACK_TRACE" : kLevelNames[level]);
    if (file != nullptr) put(" at %s:%d", base_name(file), line);
    if (!stackTrace) {
        put("%s", ": ");
        const int room = QV_LOG_LINE_SIZE - static_cast<int>(pos) - 3;
        // Calls the platform formatter directly instead of qv_vsnprintf, because a message that is
        // too long should be logged cut short and not be reported as an error.
        if (room > 0 && format != nullptr) qv_string_platform_vformat(buffer + pos, static_cast<size_t>(room), format, args);
    }
    qv_log_write_line(level, nullptr, buffer);
}

const char *status_code(QV_Status status) {
    return kStatusTable[status].code;
}

bool status_is_valid(QV_Status status) {
    return status >= 0 && status < QV_NUM_STATUS_VALUES && kStatusTable[status].code != nullptr;
}

// Logs a bad value once under the caller's name and substitutes QV_BAD_STATUS_VALUE. Callers index
// kStatusTable with the result without another check, so that substitute must itself have a filled
// row.
QV_Status checked_status(QV_Status status, const char *function) {
    if (status_is_valid(status)) return status;
    qv_log(QV_LOG_ERROR, "%s: Invalid status value = %d", function, status);
    return QV_BAD_STATUS_VALUE;
}

// Appends to a bounded document buffer; any cut fails the whole document.
struct XmlWriter {
    char *buffer;
    size_t size;
    size_t pos = 0;
    // Once false it stays false and later writes do nothing, so the builder can issue all its
    // writes and test the result once at the end.
    bool ok = true;

    void text(const char *format, ...) QV_PRINTF_FORMAT(2, 3) {
        if (!ok) return;
        va_list args;
        va_start(args, format);
        // qv_vsnprintf reports a cut as -1, so on success n is below size - pos. This keeps pos
        // below size and leaves room for the terminator at each step.
        int n = qv_vsnprintf(buffer + pos, size - pos, format, args);
        va_end(args);
        if (n < 0) {
            QV_ERROR_AT("qv_xml_build_gui_msg: sizeXml too small");
            ok = false;
            return;
        }
        pos += static_cast<size_t>(n);
    }

    // A length below 1 means up to the terminator, as in qv_xml_escape. Null and empty values add
    // nothing and are not errors.
    void escaped(const char *value, int length) {
        if (!ok) return;
        if (value == nullptr || (length < 1 && value[0] == '\0')) return;
        if (qv_xml_escape(size - pos, buffer + pos, value, length) != 0) {
            QV_STACK_TRACE();
            ok = false;
            return;
        }
        pos += strlen(buffer + pos);
    }
};

// Writes the declaration, the root element with the finished text, the time, and one param element
// per argument. Texts and argument names are escaped; root is inserted as it is and must be a
// valid element name. On failure the buffer may hold part of a document, so callers must go by the
// status.
QV_Status qv_xml_build_gui_msg(char *xml, size_t sizeXml, const char *root, const char *code, const char *text,
                               const QV_Time *time, const std::vector<QV_MsgArg> &args) {
    char timeText[64] = "";
    int timeLength = 0;
    if (qv_time_format_iso8601(time, &timeLength, timeText, sizeof timeText) != QV_OK) {
        QV_STACK_TRACE();
        return QV_BAD_PARAMETER;
    }
    XmlWriter w{xml, sizeXml};
    w.text("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n");
    w.text("<%s xmlns=\"%s\" version=\"%s\">\r\n", root, kMessageNamespace, kMessageVersion);
    w.text("  <message code=\"");
    w.escaped(code, -1);
    w.text("\">");
    w.escaped(text, -1);
    w.text("</message>\r\n");
    w.text("  <messageTime>%s</messageTime>\r\n", timeText);
    for (const QV_MsgArg &arg : args) {
        // Indexed by argument type. Byte arguments are announced as STRING too, so a reader of the
        // XML cannot tell them from texts.
        static const char *const kTypeNames[] = {"INT", "CODE", "DOUBLE", "STRING", "STRING"};
        if (arg.type < 0 || arg.type > QV_ARG_BYTES) {
            QV_ERROR_AT("qv_xml_build_gui_msg: Invalid type received.");
            return QV_BAD_PARAMETER;
        }
        w.text("  <param type=\"%s\" name=\"", kTypeNames[arg.type]);
        w.escaped(arg.name, -1);
        w.text("\">");
        switch (arg.type) {
            case QV_ARG_INT: w.text("%d", arg.value.intValue); break;
            case QV_ARG_CODE: w.escaped(arg.value.textValue, -1); break;
            case QV_ARG_DOUBLE: w.text("%f", arg.value.doubleValue); break;
            case QV_ARG_STRING: w.escaped(arg.value.textValue, -1); break;
            default:  // bytes: exactly the given length, never up to a terminator
                // The length is tested here because escaped takes anything below 1 as "up to the
                // terminator", and byte arguments need not have one.
                if (arg.length > 0) w.escaped(arg.value.textValue, arg.length);
                break;
        }
        w.text("</param>\r\n");
    }
    w.text("</%s>\r\n", root);
    return w.ok ? QV_OK : QV_BAD_PARAMETER;
}

}  // namespace

// ---- Logging ----

namespace {

// The calling thread's hold (qv_log_hold_begin).
struct HeldLine {
    // One line kept back, with its own copy of the text: the caller's buffer is usually the stack
    // buffer of log_line and is gone by the time the hold ends.
    qv_log_type level;
    QV_Time time;
    std::string text;
};
struct LogHold {
    bool on = false;
    bool decided = false;  // the hold was full: its decision stands until the end
    bool write = true;     // the decision
    QV_LogHoldDecider decide = nullptr;
    void *context = nullptr;
    // Sum of the text lengths in lines, compared with QV_LOG_HOLD_BYTES. It does not include the
    // memory used by the records themselves.
    size_t bytes = 0;
    std::vector<HeldLine> lines;
};
// One per thread, which is why none of the hold functions needs a lock and why other threads log
// undisturbed.
thread_local LogHold t_hold;

void write_line(qv_log_type level, const QV_Time *time, char *line);

// Writes the held lines (or drops them) and empties the hold.
void release_held(bool write) {
    std::vector<HeldLine> lines;
    // The lines are moved out before the first is written. A logger callback that logs while the
    // hold is on adds to t_hold.lines, which would otherwise change the vector during the loop.
    lines.swap(t_hold.lines);
    t_hold.bytes = 0;
    if (!write) return;
    for (HeldLine &held : lines) write_line(held.level, &held.time, held.text.data());
}

// True when the hold took the line (or dropped it by its decision).
bool hold_line(qv_log_type level, const char *line, size_t length) {
    if (!t_hold.on) return false;
    // Tested before the decision, so a FATAL line goes out even when the hold has decided to drop.
    // The hold itself stays on for the lines that follow.
    if (level == QV_LOG_FATAL) {
        release_held(true);
        return false;
    }
    // With 1,048,500 bytes held, a line of 100 would make 1,048,600, above the limit of 1,048,576,
    // so the decision is made now. The current line is not stored any more; it follows the
    // decision below.
    if (!t_hold.decided && t_hold.bytes + length > QV_LOG_HOLD_BYTES) {
        // Lines the decider logs are written as they come.
        t_hold.decided = true;
        t_hold.write = t_hold.decide == nullptr || t_hold.decide(t_hold.context) != QV_FALSE;
        release_held(t_hold.write);
    }
    // True tells the caller the line is dealt with, which here means dropped; false lets
    // qv_log_write_line write it at once.
    if (t_hold.decided) return !t_hold.write;
    try {
        HeldLine held{level, QV_Time{}, std::string(line, length)};
        // Stamped when the line is logged, so that a line released later still reaches the
        // logger's callback with its original time.
        qv_time_init_now_utc(&held.time);
        t_hold.lines.push_back(std::move(held));
        // Raised only after push_back has succeeded, so a failed allocation does not leave bytes
        // counted that are not held.
        t_hold.bytes += length;
        return true;
    } catch (const std::bad_alloc &) {
        // No room to keep it: what is held goes out first, then this line.
        release_held(true);
        return false;
    }
}

}  // namespace

void qv_log_hold_begin(QV_LogHoldDecider decide, void *context) {
    if (t_hold.on) return;
    t_hold.on = true;
    t_hold.decided = false;
    t_hold.write = true;
    t_hold.decide = decide;
    t_hold.context = context;
}

// If the hold already decided because it was full, nothing is left to release and the write
// argument has no effect.
void qv_log_hold_end(QV_Bool write) {
    if (!t_hold.on) return;
    // Switched off before the release, so that lines logged by a callback during it are written
    // directly and not put into a hold that nobody ends.
    t_hold.on = false;
    release_held(write != QV_FALSE);
    t_hold.decide = nullptr;
    t_hold.context = nullptr;
}

void qv_log_write_line(qv_log_type level, const QV_Time *time, char *line) {
    if (line == nullptr) return;
    // Line ends and other trailing control characters are cut off in the caller's buffer, because
    // the stream output adds its own newline: "abc\r\n" becomes "abc". The first character is kept
    // whatever it is.
    size_t length = strlen(line);
    while (length > 1 && static_cast<unsigned char>(line[length - 1]) < 0x20) line[--length] = '\0';
    if (!level_is_valid(level)) return;
    if (hold_line(level, line, length)) return;
    write_line(level, time, line);
}

namespace {

// The output step behind the hold. release_held calls it directly, since going through
// qv_log_write_line would put the lines back into a hold that is still on.
void write_line(qv_log_type level, const QV_Time *time, char *line) {
    init_streams();
    // Lives to the end of the function, so it covers both the line callback and the fatal
    // callback.
    LoggerUse use;
    QV_ErrorLogger *logger = use.get();
    if (logger != nullptr && logger->lineCallback != nullptr) {
        // Only the logger's callback takes the time.
        QV_Time now;
        if (time == nullptr) {
            qv_time_init_now_utc(&now);
            time = &now;
        }
        logger->lineCallback(logger->userData, time, line);
    } else {
        FILE *stream = g_streams[level].load();
        if (stream != nullptr)
            fprintf(stream, "%s\n", line);
        else
            printf("%s\n", line);
    }
    // Comes last, so the fatal line has been handed over before a callback that may end the
    // process. It runs even when the logger has no line callback.
    if (level == QV_LOG_FATAL && logger != nullptr && logger->fatalCallback != nullptr) logger->fatalCallback();
}

}  // namespace

void qv_log(qv_log_type level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    log_line(level, nullptr, 0, false, format, args);
    va_end(args);
}

void qv_log_at(qv_log_type level, const char *file, int line, const char *format, ...) {
    va_list args;
    va_start(args, format);
    // A null file becomes an empty name, so the line number is still printed. qv_vlog_at passes
    // null on instead, which leaves the location out.
    log_line(level, file != nullptr ? file : "", line, false, format, args);
    va_end(args);
}

void qv_vlog_at(qv_log_type level, const char *file, int line, const char *format, va_list args) {
    log_line(level, file, line, false, format, args);
}

void qv_log_stack_trace(const char *file, int line) {
    // log_line does not touch the argument list when it writes a stack trace line, so an empty one
    // is enough.
    va_list none{};
    log_line(QV_LOG_ERROR, file != nullptr ? file : "", line, true, nullptr, none);
}

void qv_error_print(const char *text) {
    qv_log(QV_LOG_ERROR, "%s", text != nullptr ? text : "");
}

void qv_error_print_location(const char *file, int line, const char *text) {
    qv_log_at(QV_LOG_ERROR, file, line, "%s", text != nullptr ? text : "");
}

void qv_error_print_stacktrace(const char *file, int line) {
    qv_log_stack_trace(file, line);
}

void qv_log_set_stream(qv_log_type level, FILE *stream) {
    if (!level_is_valid(level)) return;
    // The defaults must be in place first; otherwise the first log line would run init_streams and
    // overwrite the stream set here. The stream is used by later lines, so it has to stay open
    // until it is replaced.
    init_streams();
    g_streams[level].store(stream);
}

void qv_log_banner(void) {
    // The depth exceeds 1 when writing the banner line makes a callback ask for a banner on the
    // same thread. The inner call then sets g_skipDump, and the outer one leaves out the system
    // information. The flag is not cleared again.
    int depth = ++g_bannerDepth;
    qv_log(QV_LOG_INFO, "Log started, Build number: %s", kBuildNumber);
    if (depth == 1) {
        if (!g_skipDump.load()) qv_runtime_log_system_info();
    } else {
        g_skipDump.store(true);
    }
    --g_bannerDepth;
}

int qv_register_error_logger(QV_ErrorLogger *logger) {
    bool drained = true;
    {
        std::lock_guard<std::mutex> guard(registration_mutex());
        QV_ErrorLogger *previous = g_logger.exchange(logger);
        // No wait is needed when there was no logger before or the same one is registered again,
        // since nothing is then released to its owner.
        if (previous != nullptr && previous != logger) drained = drain_logger_users();
    }
    // Called after the mutex is released: the banner runs the new logger's callback, and a
    // registration made from there would otherwise block on the lock its own thread holds.
    qv_log_banner();
    if (drained) return 0;
    qv_log(QV_LOG_ERROR, "qv_register_error_logger: the previous logger is still in use and must not be freed");
    return 1;
}

QV_ErrorLogger *qv_get_error_logger(void) {
    // The pointer is not counted as a use, so a registration does not wait for whoever obtained it
    // here.
    return g_logger.load();
}

// ---- Status values ----

const char *qv_status_gcode(QV_Status status) {
    return status_code(checked_status(status, "qv_status_gcode"));
}

QV_Bool qv_status_is_internal(QV_Status status) {
    return kStatusTable[checked_status(status, "qv_status_is_internal")].internal ? QV_TRUE : QV_FALSE;
}

const char *qv_status_string_ext(QV_Status status, QV_LangId language, int utf8) {
    const char *code = status_code(checked_status(status, "qv_status_string_ext"));
    return qv_get_gui_text_by_code(language, code, utf8);
}

const char *qv_status_string(QV_Status status, int utf8) {
    const char *code = status_code(checked_status(status, "qv_status_string"));
    return qv_get_gui_text_by_code(qv_gui_get_lang(), code, utf8);
}

QV_GuiMessage qv_status_gui_message(QV_Status status) {
    const char *code = status_code(checked_status(status, "qv_status_gui_message"));
    // The codes of the table are "KTRSE" and four hexadecimal digits.
    int offset = 0;
    // Skips the five letters and reads the rest as base 16. "KTRBA0011" gives 17, so the message
    // index is 1066 + 17 = 1083.
    qv_text_to_int(code + 5, 16, &offset, nullptr);
    return kStatusFamilyFirstMessage + offset;
}

// ---- Escaping and message documents ----

int qv_xml_escape(size_t outSize, char *out, const char *text, int textLength) {
    // Returns 1 without touching the output here, whereas the failure for lack of space below
    // leaves a terminated text.
    if (out == nullptr || outSize < 1 || text == nullptr) {
        QV_ERROR_AT("qv_xml_escape: NULL/bad parameter");
        return 1;
    }
    size_t length = textLength < 1 ? strlen(text) : static_cast<size_t>(textLength);
    size_t pos = 0;
    out[0] = '\0';
    for (size_t i = 0; i < length; ++i) {
        const char *entity = nullptr;
        switch (text[i]) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&apos;"; break;
            default: break;
        }
        size_t need = entity != nullptr ? strlen(entity) : 1;
        // Counts the whole entity plus the terminator before writing, so an entity is not split.
        // With outSize 6, "&" fits as "&amp;" (5 + 1); for "&a" the second character would need 7,
        // so the result is "&amp;" and 1 is returned.
        if (pos + need + 1 > outSize) {
            out[pos] = '\0';
            QV_ERROR_AT("qv_xml_escape: output length too small");
            return 1;
        }
        if (entity != nullptr) {
            memcpy(out + pos, entity, need);
        } else {
            out[pos] = text[i];
        }
        pos += need;
    }
    out[pos] = '\0';
    return 0;
}

// The arguments are a list of type, name and value groups closed by QV_ARG_END; leaving out the
// end marker makes the loop read past the list. The filled-in English text is logged first and
// then offered as XML to the sink for the level.
void qv_build_error_msg_streaming(qv_log_type level, const char *code, ...) {
    std::vector<QV_MsgArg> args;
    va_list list;
    va_start(list, code);
    for (;;) {
        int type = va_arg(list, int);
        if (type == QV_ARG_END) break;
        if (type < QV_ARG_INT || type > QV_ARG_BYTES) {
            qv_log(QV_LOG_ERROR, "qv_build_error_msg_streaming: Invalid arg type received.");
            va_end(list);
            // Reading cannot continue after an unknown type, because the size of the value that
            // follows it is not known.
            return;
        }
        QV_MsgArg arg;
        // The list is passed by address so that the reader's progress is seen by the next va_arg
        // in this loop.
        qv_msg_arg_read(&arg, type, &list);
        try {
            args.push_back(arg);
        } catch (const std::bad_alloc &) {
            va_end(list);
            qv_log_out_of_memory("qv_build_error_msg_streaming");
            return;
        }
    }
    va_end(list);

    constexpr size_t kXmlSize = 4096;
    constexpr size_t kTextSize = 1024;
    char *xml = static_cast<char *>(qv_malloc(kXmlSize));
    if (xml == nullptr) return;
    char *text = static_cast<char *>(qv_malloc(kTextSize));
    if (text == nullptr) {
        qv_free(xml);
        return;
    }
    bool keep = false;
    if (qv_build_string_with_args(text, kTextSize, 1, QV_LANG_EN_US, code, static_cast<int>(args.size()),
                                  args.data()) != QV_OK) {
        QV_STACK_TRACE();
    } else {
        qv_log(level, "%s", text);
        QV_Time now;
        qv_time_init_now_utc(&now);
        // Held until the sink has returned, so the logger cannot be released by its owner during
        // the call.
        LoggerUse use;
        QV_ErrorLogger *logger = use.get();
        const char *root = nullptr;
        QV_ErrorLoggerMsgSink sink = nullptr;
        if (level == QV_LOG_GERROR) {
            root = "error";
            sink = logger != nullptr ? logger->errorSink : nullptr;
        } else if (level == QV_LOG_GWARN) {
            root = "warning";
            sink = logger != nullptr ? logger->warningSink : nullptr;
        } else {
            qv_log(QV_LOG_ERROR, "qv_build_error_msg_streaming: Invalid message type");
        }
        if (root != nullptr && sink != nullptr) {
            if (qv_xml_build_gui_msg(xml, kXmlSize, root, code != nullptr ? code : "", text, &now, args) == QV_OK)
                keep = sink(logger->userData, xml) != 0;
            else
                QV_STACK_TRACE();
        }
    }
    // A sink that returned non-zero has taken over the buffer. In the other cases, including no
    // sink or a failed document, it is freed here.
    if (!keep) qv_free(xml);
    qv_free(text);
}

// ---- Dumps ----

void qv_log_hex_dump(const void *data, int count) {
    if (data == nullptr || count < 1) return;
    init_streams();
    if (g_streams[QV_LOG_INFO].load() == nullptr) return;
    qv_log(QV_LOG_INFO, "%s%sDumping %d bytes from %p:", "", "", count, data);
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    const unsigned char *previous = nullptr;
    bool markerWritten = false;
    for (int offset = 0; offset < count; offset += 16) {
        int n = count - offset < 16 ? count - offset : 16;
        const unsigned char *piece = bytes + offset;
        if (n == 16 && previous != nullptr && memcmp(piece, previous, 16) == 0) {
            if (!markerWritten) {
                qv_log(QV_LOG_DUMP, "%s", "          :         :         :");
                markerWritten = true;
            }
            continue;
        }
        // Columns 0 to 7 hold the offset, 10 to 56 the bytes as two digits and a blank each, and
        // 61 to 76 the same bytes as text. The last byte, k = 15, lands at 55, 56 and 76, just
        // before the terminator at 77. A short last row keeps its blanks, so the columns stay
        // aligned.
        char line[78];
        memset(line, ' ', 77);
        line[77] = '\0';
        // Takes the digits from the top: shift 28 for the first, 0 for the eighth. The shifted
        // value is not masked, so this relies on qv_hex_digit using the low four bits only.
        for (int k = 0; k < 8; ++k) line[k] = qv_hex_digit(static_cast<unsigned>(offset) >> (28 - 4 * k), true);
        for (int k = 0; k < n; ++k) {
            line[10 + 3 * k] = qv_hex_digit(piece[k] >> 4, true);
            line[11 + 3 * k] = qv_hex_digit(piece[k], true);
            line[61 + k] = (piece[k] >= 0x20 && piece[k] < 0x7F) ? static_cast<char>(piece[k]) : '.';
        }
        qv_log(QV_LOG_DUMP, "%s", line);
        previous = piece;
    }
    char closing[78];
    memset(closing, '-', 77);
    closing[77] = '\0';
    qv_log(QV_LOG_DUMP, "%s", closing);
}

void qv_log_file_contents(const char *fileName, qv_log_type level) {
    if (fileName == nullptr || !level_is_valid(level)) return;
    init_streams();
    if (g_streams[level].load() == nullptr) return;
    qv_log(level, "Contents of file %s:", fileName);
    FILE *file = qv_fopen(fileName, "r");
    if (file == nullptr) {
        qv_log(level, "--- UNABLE TO OPEN FILE ---");
        return;
    }
    // fgets stores at most 255 characters, so a longer line of the file appears as several log
    // lines. They go out without the thread id and level that log_line puts in front.
    char piece[256];
    while (fgets(piece, sizeof piece, file) != nullptr) qv_log_write_line(level, nullptr, piece);
    fclose(file);
    qv_log(level, "   --- END OF FILE ---");
}

// Copies printable ASCII and writes other bytes as a backslash and three octal digits, stopping at
// a NUL or after sourceLength bytes. When dest is full the text ends early and the result is still
// 0, so callers cannot detect a cut from it.
int qv_prep_oct_escape(const char *source, char *dest, int destSize, int sourceLength) {
    if (source == nullptr || dest == nullptr) {
        QV_ERROR_AT("qv_prep_oct_escape: NULL parameter");
        return 1;
    }
    if (destSize < 1 || sourceLength < 1) {
        QV_ERROR_AT("qv_prep_oct_escape: invalid length");
        return 1;
    }
    int pos = 0;
    for (int i = 0; i < sourceLength && source[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(source[i]);
        if (c >= 0x20 && c < 0x7F) {
            if (pos + 1 >= destSize) break;
            dest[pos++] = static_cast<char>(c);
        } else {
            // An escape is written whole or not at all. With destSize 5 a single newline fits as
            // "\012", but in "a\n" only 4 bytes are left after the "a", so the result is "a".
            if (destSize - pos < 5) break;  // four characters and the NUL
            snprintf(dest + pos, 5, "\\%03o", c);
            pos += 4;
        }
    }
    dest[pos] = '\0';
    return 0;
}

// ---- C runtime wrappers ----

int qv_vsnprintf(char *buffer, size_t size, const char *format, va_list args) {
    if (buffer == nullptr || size == 0 || format == nullptr) return -1;
    int n = qv_string_platform_vformat(buffer, size, format, args);
    if (n < 0 || static_cast<size_t>(n) >= size) return -1;
    return n;
}

int qv_snprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = qv_vsnprintf(buffer, size, format, args);
    va_end(args);
    return n;
}

int qv_sprintf(char *buffer, size_t size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    int n = qv_vsnprintf(buffer, size, format, args);
    va_end(args);
    // Logging here cannot lead back into this function, because log_line formats with snprintf and
    // the platform formatter.
    if (n < 0) QV_ERROR_AT("qv_sprintf: output buffer too small");
    return n;
}

FILE *qv_fopen(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    return qv_dir_platform_fopen(path, mode);
}

int qv_open_exclusive(const char *path, int openFlags, int permissionMode) {
    if (path == nullptr) return -1;
    return qv_dir_platform_open_exclusive(path, openFlags, permissionMode);
}

long qv_get_timezone_seconds(void) {
    return qv_time_platform_timezone_seconds();
}
