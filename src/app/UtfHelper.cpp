// Code-page conversion of GUI texts, the client language and the name checks.
#include "app/UtfHelper.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/AppInternal.h"
#include "runtime/QVUtf.h"
#include "ui/UiWnd.h"

namespace {

CString &convert(CString &out, const char *text, QV_Status (*conversion)(const char *, char **)) {
    // Copied before out is written, so that the fallback still has the text when text points into
    // out itself.
    CString input(text);
    char *result = nullptr;
    if (text != nullptr && conversion(text, &result) == QV_OK && result != nullptr)
        out = result;
    else
        out = input;
    // The conversion hands over a heap buffer that is released here on both paths; free accepts
    // the null left when there was nothing to convert.
    free(result);
    return out;
}

}  // namespace

CString &qv_utf_make_mbcs(CString &out, const char *utf8) { return convert(out, utf8, qv_utf8_to_ansi); }

CString &qv_utf_make_utf8(CString &out, const char *ansi) { return convert(out, ansi, qv_ansi_to_utf8); }

// A constant, separate from the language of the messages: the builders below ask qv_gui_get_lang
// at each call.
QV_LangId qv_get_client_lang() { return QV_LANG_FR_FR; }

CString qv_app_message(const char *code, std::initializer_list<QV_MsgArg> args) {
    std::vector<QV_MsgArg> list(args);
    // Zero-filled, so that it reads as an empty text if the builder writes nothing.
    std::vector<char> buffer(8192, '\0');
    qv_build_string_with_args(buffer.data(), buffer.size(), 0, qv_gui_get_lang(), code, static_cast<int>(list.size()),
                              list.data());
    return CString(buffer.data());
}

CString qv_app_message_index(QV_GuiMessage message, std::initializer_list<QV_MsgArg> args) {
    const char *code = qv_get_gui_global_code(message);
    return code != nullptr ? qv_app_message(code, args) : CString();
}

CString qv_app_fill_text(const char *text, const char *value, std::initializer_list<QV_MsgArg> args) {
    // The value goes in last, so that nothing in it is read as a placeholder.
    CString marked(text);
    int at = marked.Find("%s");
    // Marks the first %s only. In "Open %s now" it is found at 5, so Left(5) and Mid(7) are kept
    // around the marker byte.
    if (at >= 0) marked = marked.Left(at) + CString('\x01') + marked.Mid(at + 2);
    // Only the placeholders the text has are filled.
    std::vector<QV_MsgArg> list;
    for (const QV_MsgArg &arg : args)
        if (marked.Find(CString("%") + arg.name + "%") >= 0) list.push_back(arg);
    std::vector<char> buffer(8192, '\0');
    // The fallback when the build fails: the placeholders stay in the text, but the value still
    // goes in below.
    CString filled = marked;
    if (qv_build_string_with_text(buffer.data(), buffer.size(), 0, qv_gui_get_lang(), "", marked,
                                  static_cast<int>(list.size()), list.data()) == QV_OK)
        filled = buffer.data();
    at = filled.Find('\x01');
    // A text that had no %s holds no marker, and value is then left out.
    if (at >= 0) filled = filled.Left(at) + CString(value) + filled.Mid(at + 1);
    return filled;
}

bool qv_utf_check_field_name(const char *text, QV_GuiMessage fieldName) {
    if (text == nullptr || std::strpbrk(text, "?<>\"',&;") == nullptr) return true;
    const char *name = qv_get_gui_message(fieldName, 0);
    AfxMessageBox(qv_app_message("KTRGU02fe", {qv_arg_text("fieldName", name)}));
    return false;
}

bool qv_utf_check_apostrophe(const char *text, QV_GuiMessage fieldName) {
    if (text == nullptr || std::strchr(text, '\'') == nullptr) return true;
    const char *code = qv_get_gui_global_code(fieldName);
    // The field goes in as a catalogue code, whereas qv_utf_check_field_name passes its text.
    AfxMessageBox(qv_app_message("KTRGU031F", {qv_arg_text("chars", "'"), qv_arg_code("fieldName", code)}));
    return false;
}
