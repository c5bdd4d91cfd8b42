#pragma once
// Texts between the core (UTF-8) and the windows (the ANSI code page), the client's catalogue language,
// and the checks of names typed by the user.

#include "runtime/QVTypes.h"
#include "ui/UiString.h"

// The text in the ANSI code page; the input unchanged when it cannot be converted.
CString &qv_utf_make_mbcs(CString &out, const char *utf8);
// The text in UTF-8; the input unchanged when it cannot be converted.
CString &qv_utf_make_utf8(CString &out, const char *ansi);
// The catalogue language of this client build (French).
QV_LangId qv_get_client_lang();
// False (after a message box naming the field) when the text holds one of ? < > " ' , & ;
bool qv_utf_check_field_name(const char *text, QV_GuiMessage fieldName);
// False (after a message box naming the field) when the text holds an apostrophe.
bool qv_utf_check_apostrophe(const char *text, QV_GuiMessage fieldName);
