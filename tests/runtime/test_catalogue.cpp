// Message catalogue: the data, lookups by index and code, placeholder
// expansion, and first lookups from several threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "runtime/QVGuiMessages.h"

namespace {

// The catalogue's data, built by the compiler (a table of literals compiles fast).
struct Row {
    // Position the lookups by number use. Rows that have no such position, in the test of the
    // tool's own texts, carry -1 here.
    int index;
    const char *code;
    const char *english;
    const char *french;  // "" when untranslated
};

// Defining QV_MSG just before the include turns each entry of the data list into a braced Row, so
// the array keeps the order of the list. The macro is undefined again because a later test
// includes the same list with other definitions.
constexpr Row kRows[] = {
#define QV_MSG(index, code, english, french) {index, code, english, french},
#include "runtime/QVMessageData.inc"
#undef QV_MSG
};

// The span points at an array with static storage, so rows and references taken from it stay valid
// for the whole run, in other threads too.
std::span<const Row> rows() {
    return kRows;
}

// Null on either side counts as a mismatch, even when both are null, so a lookup that returns null
// is reported as a wrong text instead of crashing strcmp. The child processes of the exit tests
// use it where they report through exit codes.
bool same_text(const char *a, const char *b) {
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

// Placeholders (%name%, two characters or more) and printf directives of a text.
std::vector<std::string> format_tokens(const std::string &text) {
    // One pass from left to right tries three readings at each percent sign, in this order: an
    // escaped percent, a named placeholder, a printf directive. What fits none of them yields no
    // token.
    std::vector<std::string> tokens;
    const size_t n = text.size();
    // The colon belongs to a name so that %gCode:...% is taken as one token. The cast is needed
    // because bytes of accented UTF-8 letters can be negative as char, which isalnum does not
    // accept.
    auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':'; };
    for (size_t i = 0; i < n; ++i) {
        if (text[i] != '%') continue;
        // Both characters of %% are skipped, otherwise the second one could be taken for the start
        // of a placeholder.
        if (i + 1 < n && text[i + 1] == '%') {
            ++i;
            continue;
        }
        // For "%hostName%" at i = 0, j stops at the closing percent, 9. The name has 9 - 0 - 1 = 8
        // characters and the token is the 10 characters from i.
        size_t j = i + 1;
        while (j < n && is_name(text[j])) ++j;
        // A single letter between percents is left to the printf branch: "%d%" gives the token
        // "%d", not a placeholder called d.
        if (j < n && text[j] == '%' && j - i - 1 >= 2) {
            tokens.push_back(text.substr(i, j - i + 1));
            i = j;
            continue;
        }
        // Start again behind the percent and walk the printf grammar: flags, width, precision,
        // length, conversion. For "%.2d" the flags and width are empty, ".2" is the precision and
        // d ends the token. strchr would also match a null character, so the bound on j must be
        // tested first.
        j = i + 1;
        while (j < n && std::strchr("-+#0", text[j]) != nullptr) ++j;
        while (j < n && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '*')) ++j;
        if (j < n && text[j] == '.') {
            ++j;
            while (j < n && (std::isdigit(static_cast<unsigned char>(text[j])) || text[j] == '*')) ++j;
        }
        while (j < n && std::strchr("hlLjzt", text[j]) != nullptr) ++j;
        // Without a conversion letter nothing is recorded and i stays on the percent, so the scan
        // goes on with the very next character. In "50% done" the blank after the percent ends the
        // attempt.
        if (j < n && std::strchr("diouxXeEfgGcsp", text[j]) != nullptr) {
            tokens.push_back(text.substr(i, j - i + 1));
            i = j;
        }
    }
    // A translation may put its placeholders in another order, so the lists are compared sorted.
    // Repeats are kept: a text that uses a name twice does not match one that uses it once.
    std::sort(tokens.begin(), tokens.end());
    return tokens;
}

// A row whose French text differs from its English one, and one without French.
const Row &translated_row() {
    // Callers compare French with English to see which language answered, so a row with the same
    // text in both would prove nothing. If no row qualifies the first one is returned, which needs
    // a table that is not empty.
    for (const Row &row : rows())
        if (row.french[0] != '\0' && !same_text(row.french, row.english)) return row;
    return rows().front();
}
const Row &untranslated_row() {
    // The English text must not be empty, or the fallback to English could not be told from the ""
    // that a failed lookup returns.
    for (const Row &row : rows())
        if (row.french[0] == '\0' && row.english[0] != '\0') return row;
    return rows().front();
}

QV_MsgArg int_arg(const char *name, int value) {
    // The empty braces zero the members that are not set below, length among them.
    QV_MsgArg arg{};
    arg.type = QV_ARG_INT;
    arg.name = name;
    arg.value.intValue = value;
    return arg;
}
QV_MsgArg text_arg(int type, const char *name, const char *value, int length = 0) {
    // The type is a parameter because strings, bytes and message codes all travel as text, and
    // because a test passes a type that is refused. Only pointers are stored, so name and value
    // must outlive the argument. The length matters for bytes: "abcdef" with 3 expands to "abc".
    QV_MsgArg arg{};
    arg.type = type;
    arg.name = name;
    arg.value.textValue = value;
    arg.length = length;
    return arg;
}
QV_MsgArg double_arg(const char *name, double value) {
    QV_MsgArg arg{};
    arg.type = QV_ARG_DOUBLE;
    arg.name = name;
    arg.value.doubleValue = value;
    return arg;
}

std::string replace_all(std::string text, const std::string &from, const std::string &to) {
    // The search resumes behind the inserted text, so a replacement that contains the searched
    // text is not replaced again. The searched text must not be empty, since that would match at
    // every position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

TEST(CatalogueData, EveryRowAnswersByIndexAndByCodeInEveryLanguage) {
    // Ties the size of the data list to the constant that bounds the indexes. A fatal check, since
    // the loop below relies on the two agreeing.
    ASSERT_EQ(rows().size(), static_cast<size_t>(QV_NUM_GUI_MESSAGES));
    for (const Row &row : rows()) {
        const char *code = row.code;
        // An empty French text means the English one is shown, so that is what both ways of lookup
        // must return.
        const char *french = row.french[0] == '\0' ? row.english : row.french;
        ASSERT_STREQ(qv_get_gui_global_code(row.index), code) << row.index;
        // Both values of the last parameter must give the same bytes for every row, so a text that
        // does not survive the conversion fails here.
        for (int utf8 : {1, 0}) {
            EXPECT_STREQ(qv_get_gui_message_lang(row.index, QV_LANG_EN_US, utf8), row.english) << code;
            EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_EN_US, code, utf8), row.english) << code;
            EXPECT_STREQ(qv_get_gui_message_lang(row.index, QV_LANG_FR_FR, utf8), french) << code;
            EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_FR_FR, code, utf8), french) << code;
        }
        // From German to the last language the English text is expected for each row.
        for (QV_LangId language = QV_LANG_DE_DE; language < QV_NUM_LANGUAGES; ++language)
            EXPECT_STREQ(qv_get_gui_text_by_code(language, code, 1), row.english) << code << " " << language;
    }
}

TEST(CatalogueData, CodesAreWellFormedAndOccurOncePerLanguage) {
    std::set<std::string> keys;
    for (const Row &row : rows()) {
        const std::string code = row.code;
        // A code is three letters, two characters for the family and four hex digits. The check is
        // fatal because the substr calls below count on these nine characters.
        ASSERT_EQ(code.size(), 9u) << code;
        EXPECT_EQ(code.substr(0, 3), "KTR") << code;
        // The key is family plus digits in lower case: "KTRGU029c" becomes "GU029c", and so would
        // a row spelled "KTRGU029C".
        std::string key = code.substr(3, 2);
        for (char c : code.substr(5)) {
            EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(c))) << code;
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The prefix and the case of the digits do not tell codes apart.
        EXPECT_TRUE(keys.insert(key).second) << "code twice: " << code;
    }
}

TEST(CatalogueData, FrenchKeepsThePlaceholdersAndDirectivesOfEnglish) {
    for (const Row &row : rows()) {
        // With no French text the English one is shown, so there is nothing that could disagree.
        if (row.french[0] == '\0') continue;
        EXPECT_EQ(format_tokens(row.french), format_tokens(row.english)) << row.code << ": " << row.french;
    }
}

// Texts the program shows, one or two per family, with the index and code they are known by.
TEST(CatalogueData, QuotedMessagesAnswerTheirTexts) {
    const struct {
        int index;
        const char *code;
        const char *english;
    } quoted[] = {
        {145, "KTRGU0091", "Windows sockets initialization failed."},
        {356, "KTRGU0164", "GMT"},
        {621, "KTRGU029c", "not connected"},
        {1024, "KTRSE0002", "User is not authorized for requested function"},
        {1050, "KTRPM0001", "Administration"},
        {1075, "KTRBA0009", "Timeout"},
        {1173, "KTREF0011", "Entered"},
    };
    // Fixed pairs of index and code catch a shifted table, which the loop over all rows would not
    // notice because its expectations come from the same data.
    for (const auto &q : quoted) {
        EXPECT_STREQ(qv_get_gui_global_code(q.index), q.code) << q.index;
        EXPECT_STREQ(qv_get_gui_message_lang(q.index, QV_LANG_EN_US, 1), q.english) << q.code;
        EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_EN_US, q.code, 1), q.english) << q.code;
        EXPECT_STRNE(qv_get_gui_text_by_code(QV_LANG_FR_FR, q.code, 1), "") << q.code;
    }
    // The timeout status must lead to the "Timeout" entry quoted above.
    EXPECT_EQ(qv_status_gui_message(QV_TIMEOUT), 1075);
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this sentence, whatever follows it.
    EXPECT_EQ(std::string(qv_get_gui_message_lang(167, QV_LANG_EN_US, 1)).rfind(
                  "Configuration has been changed on server %hostName%.", 0),
              0u);
}

// Messages the program shows whose texts no one quoted: written from what they stand for, never blank.
TEST(CatalogueData, MessagesWrittenFromTheirMeaningAreNeverBlank) {
    for (const char *code : {"KTRGU001a", "KTRGU001b", "KTRGU001c", "KTRGU001d", "KTRGU0070", "KTRGU010e",
                             "KTRGU01e0", "KTRGU0318", "KTRGU02fe", "KTRGU01f0"})
        for (QV_LangId language : {QV_LANG_EN_US, QV_LANG_FR_FR})
            EXPECT_STRNE(qv_get_gui_text_by_code(language, code, 1), "") << code << " " << language;
}

// The tool's own texts: found by their codes in English and French with the same placeholders, each code
// once; the indexed messages keep their indexes.
TEST(CatalogueData, OwnTextsAnswerByCodeInBothLanguages) {
    // The data list is read a second time with the macros swapped: QV_MSG expands to nothing and
    // QV_OWN_MSG yields the rows.
    const Row own[] = {
#define QV_MSG(index, code, english, french)
#define QV_OWN_MSG(code, english, french) {-1, code, english, french},
#include "runtime/QVMessageData.inc"
#undef QV_OWN_MSG
#undef QV_MSG
    };
    ASSERT_GT(std::size(own), 0u);
    std::set<std::string> codes;
    // Starting with the codes of the indexed rows makes the insert below fail for an own code that
    // repeats one of them, not just for a repeat among the own codes.
    for (const Row &row : rows()) codes.insert(row.code);
    for (const Row &row : own) {
        EXPECT_TRUE(codes.insert(row.code).second) << "code twice: " << row.code;
        EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_EN_US, row.code, 1), row.english);
        EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_FR_FR, row.code, 1), row.french);
        // A language without translations shows the English text.
        EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_DE_DE, row.code, 1), row.english);
        EXPECT_EQ(format_tokens(row.french), format_tokens(row.english)) << row.code;
    }
    // The highest index still belongs to the last indexed row and the next one answers null, so
    // the own texts can be reached by code but not by index.
    EXPECT_STREQ(qv_get_gui_global_code(QV_NUM_GUI_MESSAGES - 1), rows().back().code);
    LogCapture log;
    EXPECT_EQ(qv_get_gui_global_code(QV_NUM_GUI_MESSAGES), nullptr);
}

TEST(CatalogueLookup, CodeFormsAndFallbacks) {
    LogCapture log;
    const Row &row = translated_row();
    const Row &english_only = untranslated_row();
    const std::string code = row.code;
    // The first three characters may be anything, but the length must be nine and the last four
    // must be plain hex digits. For a code like KTRGU029c the last bad forms are "KTRGU0x1c" and
    // "KTRGU 29c": both keep the length and would pass a strtol conversion, so each digit has to
    // be checked by itself.
    struct Case {
        std::string code;
        QV_LangId language;
        std::string expected;
    } cases[] = {
        {code, QV_LANG_FR_FR, row.french},
        {english_only.code, QV_LANG_FR_FR, english_only.english},
        {"XYZ" + code.substr(3), QV_LANG_EN_US, row.english},
        {"xyz" + code.substr(3), QV_LANG_FR_FR, row.french},
        {code.substr(0, 8), QV_LANG_EN_US, ""},
        {code + "0", QV_LANG_EN_US, ""},
        {code.substr(0, 8) + "g", QV_LANG_EN_US, ""},
        {code.substr(0, 5) + "0x1" + code.substr(8), QV_LANG_EN_US, ""},
        {code.substr(0, 5) + " " + code.substr(6), QV_LANG_EN_US, ""},
        {"", QV_LANG_EN_US, ""},
    };
    for (const Case &c : cases) EXPECT_EQ(qv_get_gui_text_by_code(c.language, c.code.c_str(), 1), c.expected) << c.code;
    EXPECT_STREQ(qv_get_gui_text_by_code(QV_LANG_EN_US, nullptr, 1), "");
    EXPECT_EQ(qv_get_gui_hash_data(QV_LANG_EN_US, nullptr), nullptr);
    EXPECT_EQ(qv_get_gui_hash_data(QV_LANG_EN_US, ""), nullptr);
    // Equal pointers show that both spellings reach the same entry, not just equal texts.
    EXPECT_EQ(qv_get_gui_hash_data(QV_LANG_EN_US, code.c_str()), qv_get_gui_hash_data(QV_LANG_EN_US, ("ABC" + code.substr(3)).c_str()));
    // Malformed and missing codes fail silently. This has to be checked before the calls below,
    // which do log.
    EXPECT_TRUE(log.lines().empty());

    // QV_NUM_LANGUAGES is the first id past the valid range, and it appears as 7 in the logged
    // text.
    EXPECT_EQ(qv_get_gui_hash_data(QV_NUM_LANGUAGES, code.c_str()), nullptr);
    EXPECT_TRUE(log.contains("qv_get_gui_hash_data: Called with an Invalig Language: 7"));
    EXPECT_EQ(qv_get_gui_global_code(QV_NUM_GUI_MESSAGES), nullptr);
    EXPECT_TRUE(log.contains("qv_get_gui_global_code: Called with an Invalig QV_GuiMessage: 1580"));
    // A bad index gives an empty text here, while the lookup of the code above gives null.
    EXPECT_STREQ(qv_get_gui_message_lang(-1, QV_LANG_EN_US, 1), "");
    EXPECT_TRUE(log.contains("Called with an Invalig QV_GuiMessage: -1"));
}

TEST(CatalogueLookup, LanguagesAndTheCurrentLanguage) {
    LogCapture log;
    // The order is that of the language ids, so a new language needs its name at the matching
    // position.
    const char *names[] = {"en-US", "fr-FR", "de-DE", "nl-NL", "es-ES", "it-IT", "ja-JP"};
    for (QV_LangId language = 0; language < QV_NUM_LANGUAGES; ++language) {
        EXPECT_STREQ(qv_langid2name(language), names[language]);
        EXPECT_EQ(qv_langname2id(names[language]), language);
    }
    // Names are compared without regard to case, but they must be complete: "fr" alone is not
    // found. Unknown names give -1 without a log line.
    EXPECT_EQ(qv_langname2id("FR-fr"), QV_LANG_FR_FR);
    EXPECT_EQ(qv_langname2id("fr"), -1);
    EXPECT_EQ(qv_langname2id(nullptr), -1);
    EXPECT_TRUE(log.lines().empty());
    EXPECT_STREQ(qv_langid2name(-1), "en-US");
    EXPECT_TRUE(log.contains("qv_langid2name: Called with an Invalig Language: -1"));

    const Row &row = translated_row();
    // The current language is state that outlasts this test, so the order of the calls matters.
    // The row has different texts in the two languages, which shows which one is in force.
    qv_gui_set_lang(QV_LANG_FR_FR);
    EXPECT_EQ(qv_gui_get_lang(), QV_LANG_FR_FR);
    EXPECT_STREQ(qv_get_gui_message(row.index, 1), row.french);
    // A bad id does not keep French but falls back to English, which also leaves English set for
    // the tests that run afterwards.
    qv_gui_set_lang(9);
    EXPECT_TRUE(log.contains("qv_gui_set_lang: Called with an Invalig Language: 9"));
    EXPECT_EQ(qv_gui_get_lang(), QV_LANG_EN_US);
    EXPECT_STREQ(qv_get_gui_message(row.index, 1), row.english);
}

TEST(CatalogueLookup, RunStatesAndCommonStrings) {
    // States outside the known range, here -2 and 7, share the code of state 2, while -1 has a
    // code of its own.
    struct Case {
        int state;
        const char *code;
    } cases[] = {{-1, "KTRGU029c"}, {0, "KTRGU029d"}, {1, "KTRGU0034"}, {2, "KTRGU029e"}, {3, "KTRGU0036"},
                 {4, "KTRGU0037"},  {5, "KTRGU0038"}, {6, "KTRGU0304"}, {7, "KTRGU029e"}, {-2, "KTRGU029e"}};
    for (const Case &c : cases) {
        // Starts as null so that the comparison below succeeds only if the call has set it.
        const char *code = nullptr;
        const char *text = qv_get_run_state_message_lang(QV_LANG_FR_FR, c.state, &code, 1);
        EXPECT_STREQ(code, c.code) << c.state;
        EXPECT_STREQ(text, qv_get_gui_text_by_code(QV_LANG_FR_FR, c.code, 1)) << c.state;
        EXPECT_STRNE(text, "") << c.state;
    }
    // The code is an optional result, so null may be passed for it. This variant takes the current
    // language.
    EXPECT_STREQ(qv_get_run_state_message(4, nullptr, 1), qv_get_gui_text_by_code(qv_gui_get_lang(), "KTRGU0037", 1));

    qv_get_gui_text_by_code(QV_LANG_EN_US, "KTRGU0000", 1);  // a table is built, so the ANSI copies exist
    struct Common {
        int index;
        const char *text;
    } common[] = {{0, " %d: %s"}, {11, ""}, {19, "%s: %.s %.2d:%.2d - %s %.2d:%.2d"}, {50, ".avi"}, {60, ""},
                  {84, "Interanl error: Unable to create Live Monitoring Station dialog.  "}, {125, "Diagonal crosshatch"}};
    for (const Common &c : common) {
        EXPECT_STREQ(qv_get_gui_common_message(c.index, 1), c.text) << c.index;
        EXPECT_STREQ(qv_get_gui_common_message(c.index, 0), c.text) << c.index;
    }
    // Outside the range the common strings answer null, not the empty text that is a valid entry
    // at 11 and 60.
    EXPECT_EQ(qv_get_gui_common_message(-1, 1), nullptr);
    EXPECT_EQ(qv_get_gui_common_message(QV_NUM_COMMON_MESSAGES, 0), nullptr);
}

TEST(CatalogueLookup, WrongLanguageIsLoggedOnlyFiftyTimes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the counter starts at 0
    const Row &row = translated_row();
    EXPECT_EXIT(
        {
            LogCapture log;
            int logged = 0;
            bool prefix = true;
            for (int call = 0; call < 60; ++call) {
                // Cleared before each call, so that the search below sees only what this call has
                // logged.
                log.clear();
                // Even calls use -1 and odd ones the first id past the end, so both sides of the
                // range count towards the same limit.
                QV_LangId wrong = call % 2 ? QV_NUM_LANGUAGES : -1;
                // A wrong language still gets the English text, whether or not it is logged. Exit
                // codes 100 and 101 lie above the 60 calls, so they cannot be mistaken for a
                // count.
                if (!same_text(qv_get_gui_text_by_code(wrong, row.code, 1), row.english)) std::_Exit(101);
                bool seen = log.contains("qv_get_gui_message: Language ID = [" + std::to_string(wrong) + "] is wrong");
                // The logged calls must come first and without a gap. If call 3 were silent and
                // call 4 logged, the count would be 3 at call 4 and the run would end with 100.
                if (seen && logged != call) prefix = false;
                logged += seen;
            }
            std::_Exit(prefix ? logged : 100);
        },
        ::testing::ExitedWithCode(50), "");
}

TEST(CatalogueLookup, ExplicitCleanupFreesTheTablesAndTheNextLookupRebuildsThem) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // texts of this process are not freed under other tests
    const Row &row = translated_row();
    EXPECT_EXIT(
        {
            for (int round = 0; round < 2; ++round) {
                // The second round repeats the lookups after the cleanup, so it passes only if the
                // tables are built again. Each step has its own exit code, which names the one
                // that failed.
                if (!same_text(qv_get_gui_text_by_code(QV_LANG_FR_FR, row.code, 0), row.french)) std::_Exit(1);
                if (!same_text(qv_get_gui_text_by_code(QV_LANG_EN_US, row.code, 0), row.english)) std::_Exit(2);
                // This must follow the lookups above, because the ANSI copies of the common
                // strings exist only once a table is built.
                if (std::strcmp(qv_get_gui_common_message(125, 0), "Diagonal crosshatch") != 0) std::_Exit(3);
                // Texts obtained before this call must not be used after it, so each round
                // compares them first.
                qv_gui_messages_cleanup();
            }
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(CataloguePlaceholders, ExpansionCases) {
    // The cases below hold bare pointers into these strings, so the strings must live as long as
    // the table.
    const Row &row = translated_row();
    const std::string code = row.code;
    const std::string english = row.english;
    // The same message is named twice, with gCode in different case and with another prefix, and
    // both must expand to its English text.
    const std::string gcode = "<%gCode:" + code + "%|%GCODE:XYZ" + code.substr(3) + "%>";
    const std::string gcode_out = "<" + english + "|" + english + ">";
    // The arguments of this case are passed in another order than the text uses them, so the
    // result is right only if they are matched by name.
    const std::string typed_out = "-3 1.500000 abc " + english;
    struct Case {
        const char *text;
        // Two arguments of one name are used up in turn, giving "1 2", while a single one serves
        // every use, giving "7 7". Inserted values are not expanded again: a value "%b% 100%"
        // stays as it is.
        std::vector<QV_MsgArg> args;
        // The size includes the terminating null: "ab12cd" needs 7. Plain text is cut at the
        // limit, so size 6 leaves "ab12c", but a value goes in whole or not at all: "ab%n%" with
        // 12 needs 5, and with 4 it ends as "ab".
        size_t size;
        const char *expected;
        // 0 is also expected where a name has no argument or the counts differ. Those cases are
        // only logged, and an unknown placeholder stays in the text.
        QV_Status status;
        const char *log;  // expected log text, or null for none
    } cases[] = {
        {"%%%count%", {int_arg("count", 5)}, 64, "%5", 0, nullptr},
        {"50% done", {}, 64, "50% done", 0, nullptr},
        {"a %x% b", {int_arg("x", 1), int_arg("y", 2)}, 64, "a 1 b", 0,
         "Error mismatch Args passed = 2, Args processed = 1 for gCode: TEST"},
        {"[%nope%]", {int_arg("Nope", 1)}, 64, "[%nope%]", 0,
         "ArgName [nope] in String with gCode [TEST] was not passed as Arg"},
        {"%n% %n%", {int_arg("n", 1), int_arg("n", 2)}, 64, "1 2", 0, nullptr},
        {"%n% %n%", {int_arg("n", 7)}, 64, "7 7", 0, "Args passed = 1, Args processed = 2"},
        {"%a%-%b%", {text_arg(QV_ARG_STRING, "a", "%b% 100%"), text_arg(QV_ARG_STRING, "b", "x")}, 64, "%b% 100%-x",
         0, nullptr},
        {gcode.c_str(), {}, 1024, gcode_out.c_str(), 0, nullptr},
        {"%foo:bar%", {}, 64, "%foo:bar%", 0, "Invalid syntax [%foo:bar%] in string with gCode = TEST"},
        {"%d% %f% %b% %c%",
         {double_arg("f", 1.5), text_arg(QV_ARG_BYTES, "b", "abcdef", 3), text_arg(QV_ARG_CODE, "c", row.code),
          int_arg("d", -3)},
         1024, typed_out.c_str(), 0, nullptr},
        {"x%t%y", {text_arg(7, "t", "v")}, 64, "x", 1, "Invalid arg type received for gCode: TEST"},
        {"x%t%y", {text_arg(QV_ARG_BYTES, "t", "v", -1)}, 64, "x", 1, "Invalid arg type received for gCode: TEST"},
        {"ab%n%cd", {int_arg("n", 12)}, 7, "ab12cd", 0, nullptr},
        {"ab%n%cd", {int_arg("n", 12)}, 6, "ab12c", 1, "Error pBuf is too small for gCode: TEST"},
        {"ab%n%", {int_arg("n", 12)}, 4, "ab", 1, "Error pBuf is too small for gCode: TEST"},
        {"ab%s%", {text_arg(QV_ARG_STRING, "s", "xy")}, 4, "ab", 1, "Error pBuf is too small"},
        {"ab%%", {}, 3, "ab", 1, "Error pBuf is too small"},
        {"ab%cd", {}, 5, "ab%c", 1, "Error pBuf is too small"},
        {"%who%", {}, 5, "", 1, "Error pBuf is too small"},
        {"%who%", {}, 6, "%who%", 0, "was not passed as Arg"},
    };
    for (const Case &c : cases) {
        LogCapture log;
        char buffer[1024];
        // Filled with a character other than null, so that the end of the string must come from
        // the call and not from what the buffer held before.
        std::memset(buffer, 'Z', sizeof buffer);
        // The size given is that of the case, not of the real buffer, which lets the small limits
        // be tried without a buffer for each.
        QV_Status status = qv_build_string_with_text(buffer, c.size, 1, QV_LANG_EN_US, "TEST", c.text,
                                                     static_cast<int>(c.args.size()), c.args.data());
        EXPECT_EQ(status, c.status) << c.text << " size " << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.text << " size " << c.size;
        if (c.log != nullptr) {
            EXPECT_TRUE(log.contains(c.log)) << c.text;
        } else {
            EXPECT_TRUE(log.lines().empty()) << c.text << ": " << (log.lines().empty() ? "" : log.lines()[0]);
        }
    }
}

TEST(CataloguePlaceholders, VariadicFrontEndExpandsCatalogueMessages) {
    const char *code = "KTRGU00a2";
    for (QV_LangId language : {QV_LANG_EN_US, QV_LANG_FR_FR}) {
        std::string text = qv_get_gui_text_by_code(language, code, 1);
        // Both names must be present, or the replacements below would leave the text as it is and
        // the test would prove little.
        ASSERT_NE(text.find("%hostName%"), std::string::npos) << text;
        ASSERT_NE(text.find("%hostPort%"), std::string::npos) << text;
        // The host is "srv" because the call passes "srvXYZ" as bytes with length 3.
        std::string expected = replace_all(replace_all(text, "%hostName%", "srv"), "%hostPort%", "8080");
        LogCapture log;
        char buffer[512];
        // The unused double first: the two-word values must not shift the others.
        EXPECT_EQ(qv_build_string_with_variables_args(buffer, sizeof buffer, 1, language, code, QV_ARG_DOUBLE, "ratio",
                                                      2.5, QV_ARG_BYTES, "hostName", "srvXYZ", 3, QV_ARG_INT,
                                                      "hostPort", 8080, QV_ARG_END),
                  QV_OK);
        EXPECT_EQ(buffer, expected);
        EXPECT_TRUE(log.contains("Args passed = 3, Args processed = 2 for gCode: KTRGU00a2"));
    }
    LogCapture log;
    // The old content shows that the failing call empties the buffer. With an argument array, a
    // bad type keeps the text written so far.
    char buffer[64] = "old";
    EXPECT_EQ(qv_build_string_with_variables_args(buffer, sizeof buffer, 1, QV_LANG_EN_US, code, QV_ARG_INT, "a", 1,
                                                  9, "b", 2, QV_ARG_END),
              QV_BAD_PARAMETER);
    EXPECT_STREQ(buffer, "");
    EXPECT_TRUE(log.contains("qv_build_string_with_va_list: Invalid arg type received for gCode KTRGU00a2"));
    // Many arguments grow the collected array more than once.
    EXPECT_EQ(qv_build_string_with_variables_args(buffer, sizeof buffer, 1, QV_LANG_EN_US, code, 0, "a", 1, 0, "b", 2,
                                                  0, "c", 3, 0, "d", 4, 0, "e", 5, 0, "f", 6, 0, "g", 7, 0, "h", 8, 0,
                                                  "i", 9, 0, "j", 10, 0, "k", 11, 3, "hostName", "s", QV_ARG_END),
              QV_OK);
    EXPECT_TRUE(log.contains("Args passed = 12, Args processed = 1"));
    // An unknown code counts as an empty text and not as an error.
    EXPECT_EQ(qv_build_string_with_args(buffer, sizeof buffer, 1, QV_LANG_EN_US, "KTRZZffff", 0, nullptr), QV_OK);
    EXPECT_STREQ(buffer, "");
}

TEST(CatalogueConcurrency, FirstLookupsFromSeveralThreadsBuildEachTableOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: no table built, no language set
    // The exit codes tell the failures apart: 2 for threads that got different entries, 3 for a
    // wrong text, 4 for a logged duplicate or failure.
    EXPECT_EXIT(
        {
            LogCapture log;
            constexpr int kThreads = 8;
            std::atomic<bool> go{false};
            std::atomic<int> wrong{0};
            std::vector<std::vector<const QV_GuiHashData *>> seen(kThreads);
            std::vector<std::thread> threads;
            for (int t = 0; t < kThreads; ++t) {
                // t is captured by value because the loop changes it while threads are starting.
                // Each thread writes only its own element of seen, which was sized beforehand, so
                // no lock is needed and the results are read after the joins.
                threads.emplace_back([&, t] {
                    // Fetched before the wait, so that nothing but the lookup itself follows the
                    // start signal.
                    const char *probe = translated_row().code;
                    while (!go.load()) std::this_thread::yield();
                    // Every thread starts each language with the same lookup, so the
                    // first builds race; a table built twice shows as another entry.
                    for (QV_LangId language = 0; language < QV_NUM_LANGUAGES; ++language) {
                        seen[t].push_back(qv_get_gui_hash_data(language, probe));
                        for (const Row &row : rows()) {
                            const char *expected =
                                language == QV_LANG_FR_FR && row.french[0] != '\0' ? row.french : row.english;
                            // Counted in an atomic and judged after the joins, since several
                            // threads may find a mismatch at the same time.
                            if (!same_text(qv_get_gui_text_by_code(language, row.code, 1), expected)) ++wrong;
                        }
                    }
                });
            }
            go.store(true);
            for (std::thread &thread : threads) thread.join();
            for (int t = 1; t < kThreads; ++t)
                if (seen[t] != seen[0]) std::_Exit(2);
            if (wrong.load() != 0) std::_Exit(3);
            if (log.contains("Duplicate strings") || log.contains("Failed")) std::_Exit(4);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
