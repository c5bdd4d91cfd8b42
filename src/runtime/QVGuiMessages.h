#pragma once
// The message catalogue: user messages by index or code in seven languages,
// the common strings, and the expansion of named placeholders.

#include <cstdarg>
#include <cstddef>

#include "runtime/ErrorHandler.h"
#include "runtime/QVTypes.h"

// Entry of a code in a language's table: the UTF-8 text (not owned) and its
// ANSI code-page copy (owned, null when the conversion failed).
struct QV_GuiHashData {
    const char *utf8Text;
    char *ansiText;
};

// Languages.
void qv_gui_set_lang(QV_LangId language);
QV_LangId qv_gui_get_lang(void);
const char *qv_langid2name(QV_LangId language);
QV_LangId qv_langname2id(const char *name);

// Lookups; utf8 non-zero selects the UTF-8 text, zero the ANSI copy.
const char *qv_get_gui_global_code(QV_GuiMessage message);
const char *qv_get_gui_text_by_code(QV_LangId language, const char *code, int utf8);
const char *qv_get_gui_message_lang(QV_GuiMessage message, QV_LangId language, int utf8);
const char *qv_get_gui_message(QV_GuiMessage message, int utf8);
const char *qv_get_gui_common_message(QV_CommonMessage index, int utf8);
// Entry of a code in a language, building the language's table on first use.
QV_GuiHashData *qv_get_gui_hash_data(QV_LangId language, const char *code);
const char *qv_get_run_state_message_lang(QV_LangId language, int runState, const char **code, int utf8);
const char *qv_get_run_state_message(int runState, const char **code, int utf8);

// Frees every built table and the common ANSI copies. Only for a caller that
// knows no other thread uses the catalogue any more; never run at exit.
void qv_gui_messages_cleanup(void);

// Placeholder expansion (QV_MsgArg is in ErrorHandler.h).
QV_Status qv_build_string_with_args(char *buffer, size_t size, int utf8, QV_LangId language, const char *code,
                                    int argCount, const QV_MsgArg *args);
// The same over a given text; code only names the message in log lines.
QV_Status qv_build_string_with_text(char *buffer, size_t size, int utf8, QV_LangId language, const char *code,
                                    const char *text, int argCount, const QV_MsgArg *args);
// Reads the name and value of one (type, name, value) triple of a variable argument list.
void qv_msg_arg_read(QV_MsgArg *arg, int type, va_list *list);
// Triples (type, name, value) up to the type -1; a double takes two words,
// bytes are a pointer followed by an int length.
QV_Status qv_build_string_with_va_list(va_list args, char *buffer, size_t size, int utf8, QV_LangId language,
                                       const char *code);
QV_Status qv_build_string_with_variables_args(char *buffer, size_t size, int utf8, QV_LangId language,
                                              const char *code, ...);
