// Logging line layout, status lookups, escaping, message documents, dumps and allocation.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "LogCapture.h"
#include "ScopedLocale.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVRuntimeInfo.h"
#include "runtime/RuntimeInternal.h"
#include "runtime/QVtime.h"
#include "runtime/posix/QVPlatform.h"

namespace {

// Gives the start of a log line: the platform id of the calling thread as eight hex digits and a
// space. An expected line has to be built on the thread that logged it, since another thread gets
// another prefix. Eight digits, the space and the terminator take 10 of the 16 bytes.
std::string tid_prefix() {
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%08x ", static_cast<unsigned>(qv_thread_platform_id()));
    return buffer;
}

// A global because the fatal callback takes no context argument. The test that counts calls sets
// it to zero first, so runs in any order start alike.
int g_fatalCalls = 0;
void on_fatal() { ++g_fatalCalls; }

}  // namespace

// The located form keeps what follows the last separator, and both slash kinds count: "a/b\\c.c"
// and "a\\b/c.c" each come out as c.c. Level names are padded to seven characters, and a stack
// trace line has STACK_TRACE in place of a level.
TEST(LogLine, LayoutOfPlainLocatedAndStackTraceLines) {
    LogCapture log;
    qv_log(QV_LOG_INFO, "plain %d", 5);
    qv_log_at(QV_LOG_ERROR, ".\\QVLib\\Config.c", 120, "text");
    qv_log_stack_trace(".\\QVLib\\Config.c", 120);
    qv_log_at(QV_LOG_WARNING, "src/config/Config.cpp", 7, "w");
    qv_log_at(QV_LOG_DEBUG, "a/b\\c.c", 1, "d");
    qv_log_at(QV_LOG_DEBUG, "a\\b/c.c", 2, "d");
    qv_log_at(QV_LOG_DEBUG, "whole.c", 3, "d");
    const std::string t = tid_prefix();
    std::vector<std::string> expected = {
        t + "INFO   : plain 5",
        t + "ERROR   at Config.c:120: text",
        t + "STACK_TRACE at Config.c:120",
        t + "WARNING at Config.cpp:7: w",
        t + "DEBUG   at c.c:1: d",
        t + "DEBUG   at c.c:2: d",
        t + "DEBUG   at whole.c:3: d",
    };
    EXPECT_EQ(log.lines(), expected);
}

TEST(LogLine, LevelNamesAndDroppedLevels) {
    LogCapture log;
    // The loop relies on the level constants being 0 to 7 in the order of the names array. The
    // values next to that range, -1 and 8, must leave no line at all, which the count of eight
    // confirms.
    for (int level = 0; level <= 7; ++level) qv_log(level, "x");
    qv_log(8, "dropped");
    qv_log(9, "dropped");
    qv_log(-1, "dropped");
    const char *names[] = {"INFO   ", "WARNING", "ERROR  ", "G-ERROR", "DEBUG  ", "**FATAL**", "G-WARN ", "DUMP   "};
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 8u);
    for (int level = 0; level <= 7; ++level) EXPECT_EQ(lines[level], tid_prefix() + names[level] + ": x");
}

TEST(LogLine, TrailingControlCharactersAreTrimmedButNeverTheFirstByte) {
    LogCapture log;
    qv_log(QV_LOG_INFO, "message\r\n");
    char single[] = "\n";
    // qv_log_write_line takes finished text, so neither prefix nor level is added. Trimming stops
    // before the first byte: a lone newline survives, while "keep\tinner\t\t" loses its two last
    // tabs and keeps the inner one.
    qv_log_write_line(QV_LOG_INFO, nullptr, single);
    char tabs[] = "keep\tinner\t\t";
    qv_log_write_line(QV_LOG_INFO, nullptr, tabs);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], tid_prefix() + "INFO   : message");
    EXPECT_EQ(lines[1], "\n");
    EXPECT_EQ(lines[2], "keep\tinner");
}

TEST(LogLine, OverlongMessageIsCutToTheLineBuffer) {
    LogCapture log;
    std::string big(QV_LOG_LINE_SIZE * 2, 'x');
    qv_log(QV_LOG_INFO, "%s", big.c_str());
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    // The length covers the whole line, prefix and level name included, not just the message. Note
    // that a plain message is cut at four bytes under the buffer size, while an overlong location
    // below fills all but the terminator.
    EXPECT_EQ(lines[0].size(), static_cast<size_t>(QV_LOG_LINE_SIZE - 4));
}

// A location longer than the line buffer is cut like any other text.
TEST(LogLine, OverlongFileNameIsCutToTheLineBuffer) {
    LogCapture log;
    const std::string name(QV_LOG_LINE_SIZE * 2, 'f');
    qv_log_at(QV_LOG_ERROR, name.c_str(), 12, "text %d", 1);
    qv_log_stack_trace(name.c_str(), 12);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string &line : lines) {
        EXPECT_EQ(line.size(), static_cast<size_t>(QV_LOG_LINE_SIZE - 1));
        // Ending in the file name shows that the cut fell inside it, so neither ":12" nor the
        // message text got into the line.
        EXPECT_EQ(line.substr(line.size() - 3), "fff");
    }
    // rfind with position 0 can match only at the very start, which makes it a prefix test. Later
    // tests use the same idiom.
    EXPECT_EQ(lines[0].rfind(tid_prefix() + "ERROR   at fff", 0), 0u);
    EXPECT_EQ(lines[1].rfind(tid_prefix() + "STACK_TRACE at fff", 0), 0u);
}

TEST(LogLine, FatalCallbackOnlyWithARegisteredLogger) {
    g_fatalCalls = 0;
    {
        LogCapture log;
        log.logger().fatalCallback = on_fatal;
        qv_log(QV_LOG_FATAL, "boom");
        qv_log(QV_LOG_ERROR, "not fatal");
        EXPECT_EQ(g_fatalCalls, 1);
    }
    // With the capturing logger gone, the fatal line goes to the stream set for its level. The
    // count staying at 1 shows that the callback belonged to the logger and not to the level.
    FILE *sink = tmpfile();
    ASSERT_NE(sink, nullptr);
    qv_log_set_stream(QV_LOG_FATAL, sink);
    qv_log(QV_LOG_FATAL, "to the stream");
    // The stream is put back before sink is closed, otherwise a later fatal line would be written
    // to a closed FILE.
    qv_log_set_stream(QV_LOG_FATAL, stderr);
    EXPECT_EQ(g_fatalCalls, 1);
    rewind(sink);
    char buffer[256] = "";
    ASSERT_NE(fgets(buffer, sizeof buffer, sink), nullptr);
    EXPECT_EQ(std::string(buffer), tid_prefix() + "**FATAL**: to the stream\n");
    fclose(sink);
}

namespace {

// Lines with the times the logger was given, from any thread.
class TimedLines {
public:
    // The callback is a captureless lambda, as a C function pointer requires, and finds the object
    // through userData. The address must therefore stay valid while the logger is registered; the
    // mutex member already rules out copies.
    TimedLines() {
        logger_.userData = this;
        logger_.lineCallback = [](void *self, const QV_Time *time, const char *line) {
            TimedLines *lines = static_cast<TimedLines *>(self);
            std::lock_guard<std::mutex> lock(lines->mutex_);
            // The first ": " ends the header in both layouts. In "ERROR   at Reader.cpp:7: second"
            // the colon before the 7 has no space after it, so the text kept is "second". A line
            // without the separator is kept whole.
            const char *message = std::strstr(line, ": ");
            lines->lines_.push_back({message != nullptr ? message + 2 : line, time->ticks});
            return 0;
        };
        qv_register_error_logger(&logger_);
        // The logger is already live at this point and other threads may be appending, so clearing
        // needs the lock too.
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();  // the banner
    }
    // Unregistering in the destructor body runs before the members are destroyed, so the mutex and
    // the vector still exist if a line arrives meanwhile.
    ~TimedLines() { qv_register_error_logger(nullptr); }
    // Returns a copy made under the lock, so callers can walk it while other threads go on
    // logging. texts() goes through here and takes no lock of its own, because std::mutex can't be
    // locked twice by one thread.
    std::vector<std::pair<std::string, int64_t>> lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto &line : lines()) out.push_back(line.first);
        return out;
    }

private:
    QV_ErrorLogger logger_{};
    std::mutex mutex_;
    std::vector<std::pair<std::string, int64_t>> lines_;
};

}  // namespace

TEST(LogLine, HeldLinesAreWrittenAsLoggedOrDropped) {
    using Texts = std::vector<std::string>;
    {
        TimedLines log;
        qv_log_hold_begin(nullptr, nullptr);
        qv_log_hold_begin(nullptr, nullptr);  // ignored: holds do not nest
        qv_log(QV_LOG_WARNING, "first");
        qv_log_at(QV_LOG_ERROR, "Reader.cpp", 7, "second");
        // A hold belongs to the thread that began it. This line is logged last but arrives first,
        // because it passes straight through while "first" and "second" wait.
        std::thread other([] { qv_log(QV_LOG_INFO, "another thread"); });
        other.join();
        EXPECT_EQ(log.texts(), Texts{"another thread"}) << "only the holding thread's lines wait";
        // Opens a gap between logging and release. If held lines were stamped on release, "first"
        // and "after" would have nearly the same time; with the time of logging they lie at least
        // 30 ms apart, and the check asks for 20 to leave some margin.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        qv_log_hold_end(QV_TRUE);
        qv_log(QV_LOG_INFO, "after");
        const auto lines = log.lines();
        ASSERT_EQ(log.texts(), (Texts{"another thread", "first", "second", "after"}));
        EXPECT_GE(lines[3].second - lines[1].second, 20 * QV_TIME_TICKS_PER_MS)
            << "a held line keeps the time it was logged";
    }
    {
        TimedLines log;
        qv_log_hold_begin(nullptr, nullptr);
        qv_log(QV_LOG_WARNING, "dropped");
        qv_log_hold_end(QV_FALSE);
        qv_log_hold_end(QV_TRUE);  // no hold: nothing to do
        qv_log(QV_LOG_INFO, "kept");
        qv_log_hold_begin(nullptr, nullptr);
        qv_log(QV_LOG_WARNING, "held");
        // A fatal line pushes out what is waiting before it, so "held" gets written although the
        // hold later ends with a drop. The hold itself goes on: "held after" is queued again and
        // then dropped.
        qv_log(QV_LOG_FATAL, "fatal");
        qv_log(QV_LOG_WARNING, "held after");
        qv_log_hold_end(QV_FALSE);
        EXPECT_EQ(log.texts(), (Texts{"kept", "held", "fatal"}))
            << "a fatal line goes out at once, after what it follows";
    }
}

// When the held text outgrows its limit, the callback decides between writing and dropping. It is
// asked once, and its answer also covers the lines logged afterwards, whatever value is passed at
// the end of the hold.
TEST(LogLine, FullHoldAsksOnceAndFollowsTheAnswer) {
    const std::string big(100 * 1024, 'x');
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "written" : "dropped");
        TimedLines log;
        // The hold keeps a pointer to this object as its context, so it has to outlive
        // qv_log_hold_end.
        struct Decider {
            bool write;
            int asked = 0;
        } decider{write};
        qv_log_hold_begin(
            [](void *context) {
                Decider *d = static_cast<Decider *>(context);
                ++d->asked;
                return d->write ? QV_TRUE : QV_FALSE;
            },
            &decider);
        constexpr int kLines = 15;  // more than QV_LOG_HOLD_BYTES in all
        for (int i = 0; i < kLines; ++i) {
            // The leading number identifies the line. The check at the end reads up to the first
            // space, so it proves the order even if the long run of x is cut.
            qv_log(QV_LOG_WARNING, "%d %s", i, big.c_str());
            if (decider.asked == 0) {
                // Nothing may reach the logger before the question is asked, since the answer
                // could still be to drop it all.
                EXPECT_TRUE(log.texts().empty()) << i;
            }
        }
        EXPECT_EQ(decider.asked, 1);
        qv_log_hold_end(QV_TRUE);  // the answer stands for the whole hold
        const auto texts = log.texts();
        ASSERT_EQ(texts.size(), write ? static_cast<size_t>(kLines) : 0u);
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i].substr(0, texts[i].find(' ')), std::to_string(i));
    }
}

TEST(LogLine, RegistrationWritesTheBanner) {
    struct Lines {
        std::vector<std::string> lines;
    } seen;
    QV_ErrorLogger logger{};
    logger.userData = &seen;
    logger.lineCallback = [](void *self, const QV_Time *, const char *line) {
        static_cast<Lines *>(self)->lines.emplace_back(line);
        return 0;
    };
    qv_register_error_logger(&logger);
    // Both logger and seen are locals, so the registration is undone before they go out of scope
    // and before the lines are read.
    qv_register_error_logger(nullptr);
    ASSERT_FALSE(seen.lines.empty());
    EXPECT_NE(seen.lines[0].find("INFO   : Log started, Build number: "), std::string::npos);
}

TEST(Status, CodesFlagsAndInvalidValues) {
    LogCapture log;
    EXPECT_STREQ(qv_status_gcode(QV_OK), "KTRBA0000");
    EXPECT_STREQ(qv_status_gcode(QV_TIMEOUT), "KTRBA0009");
    // The comparison is exact and the digits are not uniform in case: this code ends in a small a,
    // while others such as KTRBA002A use a capital.
    EXPECT_STREQ(qv_status_gcode(QV_BAD_EVENT_TYPE), "KTRBA000a");
    EXPECT_STREQ(qv_status_gcode(QV_LOST_VIDEO), "KTRBA0011");
    EXPECT_STREQ(qv_status_gcode(QV_HIGH_RESOLUTION_CAMERA), "KTRBA002A");
    EXPECT_STREQ(qv_status_gcode(QV_IP_ADAPTER_MISSING), "KTRBA002D");
    EXPECT_STREQ(qv_status_gcode(QV_KV8TLN_ADAPTER_MISSING), "KTRBA002B");
    EXPECT_STREQ(qv_status_gcode(QV_OVERLAPPING_ENTRY), "KTRBA0028");
    EXPECT_FALSE(qv_status_is_internal(QV_BAD_PARAMETER));
    EXPECT_TRUE(qv_status_is_internal(QV_OUT_OF_MEMORY));
    EXPECT_TRUE(qv_status_is_internal(QV_ITEM_IN_USE));
    EXPECT_FALSE(qv_status_is_internal(QV_DUPLICATE_ENTRY));
    // Has to come before the loop below: it shows that lookups of valid values log nothing.
    EXPECT_TRUE(log.lines().empty());

    // Valid values are not one unbroken range. 11, 14 and 17 are refused although 32 is valid, so
    // a lookup that checks only the upper and lower bounds would not do.
    for (int bad : {44, -1, 11, 14, 17, 1000}) {
        log.clear();
        EXPECT_STREQ(qv_status_gcode(bad), "KTRBA0020") << bad;
        EXPECT_TRUE(log.contains("qv_status_gcode: Invalid status value = " + std::to_string(bad))) << bad;
        log.clear();
        EXPECT_TRUE(qv_status_is_internal(bad));  // the flag of 32
        EXPECT_TRUE(log.contains("qv_status_is_internal: Invalid status value = " + std::to_string(bad)));
    }
}

TEST(Status, TextsComeFromTheCatalogue) {
    LogCapture log;
    EXPECT_STREQ(qv_status_string_ext(QV_OK, QV_LANG_EN_US, 1), "Ok");
    EXPECT_STREQ(qv_status_string_ext(QV_TIMEOUT, QV_LANG_EN_US, 1), "Timeout");
    EXPECT_STREQ(qv_status_string_ext(QV_DUPLICATE_ENTRY, QV_LANG_EN_US, 1), "Duplicate entry");
    EXPECT_STREQ(qv_status_string_ext(44, QV_LANG_EN_US, 1), "Bad Status value is passed");
    EXPECT_TRUE(log.contains("qv_status_string_ext: Invalid status value = 44"));
    EXPECT_STRNE(qv_status_string_ext(QV_TIMEOUT, QV_LANG_FR_FR, 1), "");

    // The plain form follows the current language, in UTF-8 or in the ANSI copy.
    const QV_LangId saved = qv_gui_get_lang();
    qv_gui_set_lang(QV_LANG_FR_FR);
    // A hex escape takes in every hex digit that follows it. Here the next characters are l and p,
    // which end it; before a letter from a to f the literal would have to be split.
    EXPECT_STREQ(qv_status_string(QV_TIMEOUT, 1), "D\xC3\xA9lai d\xC3\xA9pass\xC3\xA9");
    EXPECT_STREQ(qv_status_string(QV_TIMEOUT, 0), qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTRBA0009", 0));
    qv_gui_set_lang(QV_LANG_EN_US);
    EXPECT_STREQ(qv_status_string(QV_TIMEOUT, 1), "Timeout");
    log.clear();
    EXPECT_STREQ(qv_status_string(-3, 1), "Bad Status value is passed");
    EXPECT_TRUE(log.contains("qv_status_string: Invalid status value = -3"));
    qv_gui_set_lang(saved);
}

TEST(XmlEscape, EntitiesSizesAndBadArguments) {
    LogCapture log;
    char out[64];
    EXPECT_EQ(qv_xml_escape(sizeof out, out, "&<>\"'x", -1), 0);
    EXPECT_STREQ(out, "&amp;&lt;&gt;&quot;&apos;x");
    // The size includes the terminator: "a&lt;b" has six characters, so 7 is just enough and 6
    // fails. An input length of 0 reads up to the terminator here, as -1 does.
    EXPECT_EQ(qv_xml_escape(7, out, "a<b", 0), 0);
    EXPECT_STREQ(out, "a&lt;b");
    EXPECT_EQ(qv_xml_escape(6, out, "a<b", 0), 1);
    EXPECT_TRUE(log.contains("qv_xml_escape: output length too small"));
    // On overflow the return value is 1, yet the output still holds a terminated beginning.
    // Callers must go by the return value, not by whether there is text.
    EXPECT_EQ(qv_xml_escape(3, out, "abc", -1), 1);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(qv_xml_escape(sizeof out, out, "a<bc", 2), 0);  // exactly the given length
    EXPECT_STREQ(out, "a&lt;");

    log.clear();
    // The old content makes sure that the empty result was really written and not just left over.
    strcpy(out, "old");
    EXPECT_EQ(qv_xml_escape(sizeof out, out, "", -1), 0);  // empty text: empty output
    EXPECT_STREQ(out, "");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_xml_escape(sizeof out, out, nullptr, -1), 1);
    EXPECT_EQ(qv_xml_escape(0, out, "a", -1), 1);
    EXPECT_EQ(qv_xml_escape(sizeof out, nullptr, "a", -1), 1);
    EXPECT_TRUE(log.contains("qv_xml_escape: NULL/bad parameter"));
}

TEST(MessageDocument, ErrorDocumentLayoutWithEveryArgumentType) {
    LogCapture log;
    const char bytes[] = "b<y\0tes";
    // Arguments come as type, name and value, and QV_ARG_BYTES takes a length as well. The list
    // must end with QV_ARG_END, because a variadic function can't tell how many were passed; a
    // missing item would shift all that follow.
    qv_build_error_msg_streaming(QV_LOG_GERROR, "KTRBA002A", QV_ARG_INT, "channelID", 7, QV_ARG_CODE, "code",
                                 "KTRBA0009", QV_ARG_DOUBLE, "ratio", 1.5, QV_ARG_STRING, "", "a&b", QV_ARG_BYTES,
                                 "raw", bytes, 3, QV_ARG_BYTES, "none", bytes, 0, QV_ARG_END);
    auto docs = log.documents();
    ASSERT_EQ(docs.size(), 1u);
    const std::string &doc = docs[0];
    EXPECT_EQ(doc.rfind("error:<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<error xmlns=\"", 0), 0u) << doc;
    // This search starts at the closing quote of the namespace, whose value is thus left
    // unchecked. The time is skipped in the same way, since it differs on each run: one check ends
    // at the opening tag and the next begins at the closing one.
    EXPECT_NE(doc.find("\" version=\"5.24\">\r\n  <message code=\"KTRBA002A\">Unable to receive video stream from "
                       "the Tarnak high-resolution IP camera on channel(s) 7. "),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find("</message>\r\n  <messageTime>"), std::string::npos);
    const char *params =
        "</messageTime>\r\n"
        "  <param type=\"INT\" name=\"channelID\">7</param>\r\n"
        "  <param type=\"CODE\" name=\"code\">KTRBA0009</param>\r\n"
        "  <param type=\"DOUBLE\" name=\"ratio\">1.500000</param>\r\n"
        "  <param type=\"STRING\" name=\"\">a&amp;b</param>\r\n"
        "  <param type=\"STRING\" name=\"raw\">b&lt;y</param>\r\n"
        "  <param type=\"STRING\" name=\"none\"></param>\r\n"
        "</error>\r\n";
    EXPECT_NE(doc.find(params), std::string::npos) << doc;
    // The message text itself is logged at the message's level.
    EXPECT_TRUE(log.contains("G-ERROR: Unable to receive video stream"));
}

TEST(MessageDocument, WarningsInvalidLevelsAndOverflow) {
    LogCapture log;
    qv_build_error_msg_streaming(QV_LOG_GWARN, "KTRBA0009", QV_ARG_END);
    auto docs = log.documents();
    ASSERT_EQ(docs.size(), 1u);
    EXPECT_EQ(docs[0].rfind("warning:", 0), 0u);
    EXPECT_NE(docs[0].find("<message code=\"KTRBA0009\">Timeout</message>"), std::string::npos);
    EXPECT_NE(docs[0].find("</warning>\r\n"), std::string::npos);

    log.clear();
    qv_build_error_msg_streaming(QV_LOG_ERROR, "KTRBA0009", QV_ARG_END);
    EXPECT_TRUE(log.documents().empty());
    EXPECT_TRUE(log.contains("qv_build_error_msg_streaming: Invalid message type"));

    log.clear();
    // An unknown type stops the build and no partial document goes out. The size of its value is
    // unknown, so the arguments after it could not be read either.
    qv_build_error_msg_streaming(QV_LOG_GERROR, "KTRBA0009", 9, "bad", 1, QV_ARG_END);
    EXPECT_TRUE(log.documents().empty());
    EXPECT_TRUE(log.contains("qv_build_error_msg_streaming: Invalid arg type received."));

    log.clear();
    // Each < grows to the four characters of "&lt;", so 3000 become 12000. A parameter that
    // doesn't fit costs the whole document.
    std::string big(3000, '<');
    qv_build_error_msg_streaming(QV_LOG_GERROR, "KTRBA0009", QV_ARG_STRING, "s", big.c_str(), QV_ARG_END);
    EXPECT_TRUE(log.documents().empty());
    EXPECT_TRUE(log.contains("qv_xml_escape: output length too small"));

    log.clear();
    log.keepDocuments = true;  // the sink keeps and frees the buffer itself
    qv_build_error_msg_streaming(QV_LOG_GERROR, "KTRBA0009", QV_ARG_END);
    EXPECT_EQ(log.documents().size(), 1u);
}

TEST(HexDump, RepeatedPiecesAndShortLastPiece) {
    LogCapture log;
    unsigned char same[64];
    memset(same, 'A', sizeof same);
    // 64 equal bytes make four rows of 16. The first is printed and the three repeats share one
    // placeholder row, which with the heading and the closing rule gives four lines.
    qv_log_hex_dump(same, sizeof same);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(lines[0].find("INFO   : Dumping 64 bytes from "), std::string::npos);
    std::string data = tid_prefix() + "DUMP   : 00000000  ";
    for (int i = 0; i < 16; ++i) data += "41 ";
    data += "   AAAAAAAAAAAAAAAA";
    EXPECT_EQ(lines[1], data);
    EXPECT_EQ(lines[2], tid_prefix() + "DUMP   :           :         :         :");
    EXPECT_EQ(lines[3], tid_prefix() + "DUMP   : " + std::string(77, '-'));

    log.clear();
    unsigned char mixed[18];
    // Values differ so that no row is folded into a repeat. The last row holds just 'z' (7A) and
    // 17 (11).
    for (int i = 0; i < 18; ++i) mixed[i] = static_cast<unsigned char>(i == 16 ? 'z' : i);
    qv_log_hex_dump(mixed, sizeof mixed);
    lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    // Skips the prefix and the nine characters of "DUMP   : ". A row is 77 wide: 10 for the
    // offset, 48 for the hex columns, 3 spaces and 16 characters of text. The text starts at
    // column 61, and a short row is padded to full width.
    std::string last = lines[2].substr(tid_prefix().size() + 9);
    EXPECT_EQ(last.size(), 77u);
    EXPECT_EQ(last.substr(0, 16), "00000010  7A 11 ");
    EXPECT_EQ(last.substr(61), "z.              ");

    log.clear();
    qv_log_hex_dump(nullptr, 4);
    qv_log_hex_dump(mixed, 0);
    EXPECT_TRUE(log.lines().empty());
}

TEST(FileDump, ContentsAndMissingFile) {
    LogCapture log;
    // A writable array, because mkstemp puts the chosen name into it. fdopen then takes over the
    // descriptor, so fclose closes both.
    char path[] = "/tmp/qv_dump_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    FILE *f = fdopen(fd, "w");
    fputs("first\nsecond\n", f);
    fclose(f);
    qv_log_file_contents(path, QV_LOG_INFO);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "first");
    EXPECT_EQ(lines[2], "second");
    EXPECT_NE(lines[3].find("   --- END OF FILE ---"), std::string::npos);
    // The same path now serves as the missing file.
    unlink(path);
    log.clear();
    qv_log_file_contents(path, QV_LOG_INFO);
    EXPECT_TRUE(log.contains("--- UNABLE TO OPEN FILE ---"));
}

TEST(OctEscape, PrintableCopiedOthersEscapedAndBounded) {
    LogCapture log;
    char out[32];
    // The last argument is the input length. Newline is 10, octal 012, and so takes four output
    // characters.
    EXPECT_EQ(qv_prep_oct_escape("a\nb\x01", out, sizeof out, 4), 0);
    EXPECT_STREQ(out, "a\\012b\\001");
    // After "ab" the escape would need four characters and the terminator, 7 bytes in all against
    // 6. Output stops there without a partial escape or the later "cd", and the result is still 0,
    // unlike qv_xml_escape, which reports a cut.
    EXPECT_EQ(qv_prep_oct_escape("ab\ncd", out, 6, 5), 0);  // no room for the escape
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(qv_prep_oct_escape("abc", out, sizeof out, 0), 1);
    EXPECT_TRUE(log.contains("qv_prep_oct_escape: invalid length"));
    EXPECT_EQ(qv_prep_oct_escape(nullptr, out, sizeof out, 1), 1);
    EXPECT_TRUE(log.contains("qv_prep_oct_escape: NULL parameter"));
}

TEST(Allocation, MessagesCarryTheCallersLocation) {
    LogCapture log;
    EXPECT_EQ(qv_malloc_real(0, "x/Caller.c", 42, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR   at Caller.c:42: : bad malloc size 0"));
    log.clear();
    EXPECT_EQ(qv_malloc_real(SIZE_MAX / 2, "Caller.c", 43, 0), nullptr);
    EXPECT_TRUE(log.contains("at Caller.c:43: : out of memory. Size requested = "));
    // Holds for builds without QV_TRACK_MALLOCS; the expected text says so.
    dumpMallocList();
    EXPECT_TRUE(log.contains("dumpMallocList: QV_TRACK_MALLOCS not defined, nothing to dump"));
}

TEST(Allocation, GrowOnlyReallocation) {
    char *block = static_cast<char *>(qv_calloc(8));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0);
    // Seven letters and the terminator fill the block exactly.
    memcpy(block, "abcdefg", 8);
    EXPECT_EQ(qv_realloc(block, 8, 8), block);
    // The arguments are old size, then new size. A request that is not larger returns the same
    // block, so a smaller size gives no memory back.
    EXPECT_EQ(qv_realloc(block, 8, 4), block);
    // From here on only grown may be used and freed. The old content moves along and bytes 8 to 15
    // are cleared.
    char *grown = static_cast<char *>(qv_realloc_zero(block, 8, 16));
    ASSERT_NE(grown, nullptr);
    EXPECT_STREQ(grown, "abcdefg");
    for (int i = 8; i < 16; ++i) EXPECT_EQ(grown[i], 0);
    char *copy = qv_strdup("text");
    EXPECT_STREQ(copy, "text");
    EXPECT_EQ(qv_strdup(nullptr), nullptr);
    qv_free(copy);
    qv_free(grown);
}

TEST(Formatting, BoundedPrintsAndLocaleIndependence) {
    LogCapture log;
    char buffer[8];
    EXPECT_EQ(qv_snprintf(buffer, sizeof buffer, "%s", "1234567"), 7);
    // Unlike the standard snprintf, which would return 8 here, a cut gives -1. The text is still
    // terminated, and nothing is logged; qv_sprintf does log the same condition.
    EXPECT_EQ(qv_snprintf(buffer, sizeof buffer, "%s", "12345678"), -1);
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(qv_sprintf(buffer, sizeof buffer, "%s", "too long for it"), -1);  // no abort
    EXPECT_TRUE(log.contains("qv_sprintf: output buffer too small"));

    const char *previous = setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the first one returned.
    std::string saved = previous != nullptr ? previous : "C";
    bool localized = setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr || setlocale(LC_NUMERIC, "fr_FR.UTF-8") != nullptr;
    EXPECT_EQ(qv_snprintf(buffer, sizeof buffer, "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
    setlocale(LC_NUMERIC, saved.c_str());
    if (!localized) GTEST_LOG_(INFO) << "no comma locale installed; checked in the C locale only";
}

// Numbers written and read by the runtime keep the decimal point whatever the process locale.
void expect_numbers_ignore_the_locale() {
    // Without a decimal comma in force the checks below would prove nothing. A failing ASSERT
    // returns from this helper only, not from the test that calls it.
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");  // the locale is one with a decimal comma
    char buffer[64];
    EXPECT_EQ(qv_snprintf(buffer, sizeof buffer, "%.2f", 1.5), 4);
    EXPECT_STREQ(buffer, "1.50");
    // 1536 / 1024 is 1.5, shown with the two decimals asked for.
    ASSERT_EQ(qv_runtime_format_byte_count(1536.0, 2, buffer, sizeof buffer), QV_OK);
    EXPECT_STREQ(buffer, "1.50 KB");
    double value = 0;
    EXPECT_EQ(qv_text_to_double("2.25", &value, nullptr), 0);
    EXPECT_EQ(value, 2.25);
    char *end = nullptr;
    // A parser that followed the locale would stop at the point and return 0 with ".5x" left over.
    EXPECT_EQ(qv_string_platform_strtod("0.5x", &end), 0.5);
    EXPECT_STREQ(end, "x");
    const QV_MsgArg arg{QV_ARG_DOUBLE, "v", {.doubleValue = 0.25}, 0};
    ASSERT_EQ(qv_build_string_with_text(buffer, sizeof buffer, 1, QV_LANG_EN_US, "KTRBA0000", "<%v%>", 1, &arg), QV_OK);
    EXPECT_STREQ(buffer, "<0.250000>");
}

TEST(Formatting, NumbersIgnoreAFrenchLocale) {
    QV_IN_LOCALE_OR_SKIP("fr_FR.UTF-8");
    expect_numbers_ignore_the_locale();
}

TEST(Formatting, NumbersIgnoreAGermanLocale) {
    QV_IN_LOCALE_OR_SKIP("de_DE.UTF-8");
    expect_numbers_ignore_the_locale();
}

// A logger whose line callback holds a line until released.
struct HoldingLogger {
    QV_ErrorLogger logger{};
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    HoldingLogger() {
        logger.userData = this;
        logger.lineCallback = [](void *self, const QV_Time *, const char *line) {
            auto *holder = static_cast<HoldingLogger *>(self);
            // Lines without "hold" pass, above all the banner: it is written during registration,
            // and blocking there would stop the very thread that later sets release.
            if (std::strstr(line, "hold") == nullptr) return 0;
            holder->entered = true;
            while (!holder->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 0;
        };
    }
};

// The owner frees a logger once it is unregistered, so a registration waits for the lines
// other threads are still writing into the logger it replaces.
TEST(LoggerRegistration, WaitsForLinesStillInTheReplacedLogger) {
    HoldingLogger holding;
    qv_register_error_logger(&holding.logger);
    std::thread writer([] { qv_log(QV_LOG_INFO, "hold"); });
    while (!holding.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::atomic<bool> registered{false};
    // A plain int is enough, since it is read only after registrar has been joined.
    int result = -1;
    std::thread registrar([&] {
        result = qv_register_error_logger(nullptr);
        registered = true;
    });
    // Gives a registration that doesn't wait ample time to finish. The drain limit has to be
    // longer than this pause, or the call would give up by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(registered.load());
    // Must precede the joins, because both threads depend on the callback returning.
    holding.release = true;
    registrar.join();
    writer.join();
    EXPECT_EQ(result, 0);
}

TEST(LoggerRegistration, GivesUpAfterTheDrainLimitAndSaysSo) {
    HoldingLogger holding;
    qv_register_error_logger(&holding.logger);
    std::thread writer([] { qv_log(QV_LOG_INFO, "hold"); });
    while (!holding.entered.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    struct Collected {
        std::mutex mutex;
        std::vector<std::string> lines;
    } collected;
    QV_ErrorLogger collector{};
    collector.userData = &collected;
    collector.lineCallback = [](void *self, const QV_Time *, const char *line) {
        auto *into = static_cast<Collected *>(self);
        std::lock_guard<std::mutex> guard(into->mutex);
        into->lines.emplace_back(line);
        return 0;
    };
    // Far shorter than the block, which ends only when release is set below, so the registration
    // is sure to run out of time. It returns 1 but still installs the collector, which receives
    // the complaint.
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_LOGGER_DRAIN, 50);
    EXPECT_EQ(qv_register_error_logger(&collector), 1);
    qv_runtime_set_time_limit_ms(QV_TIME_LIMIT_LOGGER_DRAIN, -1);
    holding.release = true;
    // After a result of 1 the writer is still inside holding, so that object must live until this
    // join.
    writer.join();
    EXPECT_EQ(qv_register_error_logger(nullptr), 0);
    // The collector is unregistered by now and the writer has ended, so the lines are read without
    // the mutex. The complaint has to be the last line collected.
    ASSERT_FALSE(collected.lines.empty());
    EXPECT_NE(collected.lines.back().find(
                  "ERROR  : qv_register_error_logger: the previous logger is still in use and must not be freed"),
              std::string::npos);
}
