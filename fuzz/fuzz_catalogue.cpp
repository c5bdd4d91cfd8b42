// The catalogue's code lookups and placeholder builder. Lookups are checked against a table
// built from the catalogue's rows (the prefix and the case of the digits do not count); the
// builder against a plain expansion of the same text with the same arguments.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>

#include "FuzzSupport.h"
#include "runtime/QVGuiMessages.h"

namespace {

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "<family><value>" of a well-formed code, or "" (reference, written apart from the library).
std::string code_identity(const std::string &code) {
    if (code.size() != 9) return "";
    unsigned value = 0;
    for (size_t i = 5; i < 9; ++i) {
        if (hex(code[i]) < 0) return "";
        value = value * 16 + static_cast<unsigned>(hex(code[i]));
    }
    return code.substr(3, 2) + std::to_string(value);
}

const std::map<std::string, std::string> &english_by_identity() {
    static const std::map<std::string, std::string> table = [] {
        std::map<std::string, std::string> built;
        for (int index = 0; index < QV_NUM_GUI_MESSAGES; ++index) {
            const char *code = qv_get_gui_global_code(index);
            if (code != nullptr) built.emplace(code_identity(code), qv_get_gui_message_lang(index, QV_LANG_EN_US, 1));
        }
        return built;
    }();
    return table;
}

bool name_is(const std::string &name, const char *expected) {
    if (name.size() != std::strlen(expected)) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char a = name[i], b = expected[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The expansion of a text with the arguments n (int 42), s (text "str"), b (bytes "byt")
// and c (the code KTRBA0009), in English.
std::string expand(const std::string &text) {
    std::string out;
    size_t p = 0;
    while (p < text.size()) {
        if (text[p] != '%') {
            out += text[p++];
            continue;
        }
        if (p + 1 < text.size() && text[p + 1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const size_t close = text.find('%', p + 1);
        if (close == std::string::npos) {
            out += text.substr(p);
            break;
        }
        const std::string name = text.substr(p + 1, close - p - 1);
        p = close + 1;
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            if (name_is(name.substr(0, colon), "gcode")) {
                auto found = english_by_identity().find(code_identity(name.substr(colon + 1)));
                if (found != english_by_identity().end()) out += found->second;
            } else {
                out += "%" + name + "%";
            }
        } else if (name == "n") {
            out += "42";
        } else if (name == "s") {
            out += "str";
        } else if (name == "b") {
            out += "byt";
        } else if (name == "c") {
            out += english_by_identity().at(code_identity("KTRBA0009"));
        } else {
            out += "%" + name + "%";
        }
    }
    return out;
}

QV_MsgArg argument(int type, const char *name) {
    QV_MsgArg arg{};
    arg.type = type;
    arg.name = name;
    return arg;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    qv_fuzz_quiet_logging();
    const std::string input(reinterpret_cast<const char *>(data), size);
    const std::string text = input.c_str();  // the builder reads up to a NUL

    // Lookups by code: the text of the row with that identity, "" for anything else.
    auto expected = english_by_identity().find(code_identity(text));
    const char *found = qv_get_gui_text_by_code(QV_LANG_EN_US, text.c_str(), 1);
    QV_FUZZ_CHECK(found != nullptr);
    QV_FUZZ_CHECK(std::string(found) == (expected != english_by_identity().end() ? expected->second : ""));
    QV_FUZZ_CHECK(qv_get_gui_text_by_code(QV_LANG_FR_FR, text.c_str(), 0) != nullptr);

    // Expansion into a large buffer, then into a small one.
    QV_MsgArg args[4] = {argument(QV_ARG_INT, "n"), argument(QV_ARG_STRING, "s"), argument(QV_ARG_BYTES, "b"),
                         argument(QV_ARG_CODE, "c")};
    args[0].value.intValue = 42;
    args[1].value.textValue = "str";
    args[2].value.textValue = "bytes";
    args[2].length = 3;
    args[3].value.textValue = "KTRBA0009";
    const std::string want = expand(text);
    static char buffer[1 << 16];
    QV_FUZZ_CHECK(qv_build_string_with_text(buffer, sizeof buffer, 1, QV_LANG_EN_US, "KTRZZ0000", text.c_str(), 4,
                                            args) == (want.size() < sizeof buffer ? QV_OK : QV_BAD_PARAMETER));
    if (want.size() < sizeof buffer) QV_FUZZ_CHECK(want == buffer);

    const size_t small = 1 + (size > 0 ? data[0] % 64 : 0);
    const QV_Status status = qv_build_string_with_text(buffer, small, 1, QV_LANG_EN_US, "", text.c_str(), 4, args);
    const size_t length = std::strlen(buffer);
    QV_FUZZ_CHECK(length < small);
    QV_FUZZ_CHECK(want.compare(0, length, buffer) == 0);  // always a prefix of the whole expansion
    QV_FUZZ_CHECK((status == QV_OK) == (want.size() < small));
    return 0;
}
