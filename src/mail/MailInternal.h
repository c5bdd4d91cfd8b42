#pragma once
// Helpers of the mail sender: the text forms of a message (line ends, dot-stuffing,
// quoted-printable, encoded subjects), envelope addresses, reply lines and boundaries.
// They may throw std::bad_alloc; the public functions catch it.

#include <cstddef>
#include <string>

// The text part as it is sent: CR LF line ends, transfer-encoded, not yet dot-stuffed.
struct QV_MailTextPart {
    std::string body;
    const char *charset;   // "us-ascii" or "utf-8"
    const char *encoding;  // "7bit" or "quoted-printable"
};

// Plain ASCII text with lines of at most 998 characters goes as us-ascii 7bit; anything
// else as utf-8 quoted-printable. Every line end (CR LF, LF or CR alone) becomes CR LF.
QV_MailTextPart qv_mail_make_text_part(const char *text);
// Quoted-printable of one line without its line end (lines of at most 76 characters).
std::string qv_mail_quoted_printable_line(const std::string &line);
// Doubles the '.' that begins a line, so that no line of the text ends the DATA.
std::string qv_mail_dot_stuff(const std::string &text);
// "Subject: <text>": ASCII as it stands, other text as folded utf-8 encoded words.
// False when the base64 encoder fails.
bool qv_mail_subject_header(const char *subject, std::string *header);
// "<field>: <value>" for From and To: ASCII as it stands; otherwise the display name before
// "<address>" as folded utf-8 encoded words (its quotes dropped), the address after it as it is.
// A value without "<" goes as it stands. False when the base64 encoder fails.
bool qv_mail_address_header(const char *field, const char *value, std::string *header);
// The address for MAIL FROM and RCPT TO: the part in angle brackets ("Name <a@b>") or the
// whole text; false when it is empty or holds blanks, controls, '<' or '>'.
bool qv_mail_envelope_address(const char *text, std::string *address);
// Base64 (RFC 4648 alphabet, '=' padding) of bytes in one piece.
bool qv_mail_base64(const void *bytes, size_t count, std::string *out);
// Length of the text without the CR and LF characters that end it.
size_t qv_mail_length_without_line_end(const std::string &text);
// True when the text holds CR or LF.
bool qv_mail_has_line_break(const char *text);
// Twelve '-' and 24 letters 'A' to 'Z' from a generator of its own, seeded by the kernel.
std::string qv_mail_make_boundary();
// Length of the reply at the start of text when it is complete: every line up to and
// including the first whose code is followed by a blank (or by nothing); 0 while incomplete.
size_t qv_mail_complete_reply_length(const std::string &text);
// Where the last line of a reply lies, without its line end.
void qv_mail_reply_last_line(const std::string &reply, size_t *start, size_t *end);
// The code of a reply's last line ("ddd" or "ddd text"), or -1.
int qv_mail_reply_code(const std::string &reply);
