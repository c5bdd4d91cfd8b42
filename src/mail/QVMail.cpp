// The SMTP mail sender.
#include "mail/QVMail.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "domain/Image.h"
#include "domain/ImageJpeg.h"
#include "mail/MailInternal.h"
#include "runtime/ErrorHandler.h"
#include "runtime/QVMalloc.h"
#include "runtime/QVSocket.h"
#include "runtime/QVhtaccess.h"

static_assert(std::is_trivial_v<QV_Mail>);

namespace {

// Lines are formatted into this many bytes.
constexpr size_t kLineSize = 1024;
// One read of a reply.
constexpr int kReadSize = 1023;
// A reply longer than this is refused (no server needs it; a hostile one would never stop).
constexpr size_t kMaxReplySize = 64 * 1024;
// Bytes of picture per base64 line.
constexpr int kBase64LineBytes = QV_MAIL_BASE64_LINE / 4 * 3;
// Longest reply text quoted in the log.
constexpr int kQuotedReplyLength = 200;
constexpr const char *kAttachmentName = "alarm.jpg";

QV_Status bad_parameter(const char *function) {
    qv_log(QV_LOG_ERROR, "%s: Bad Parameter", function);
    return QV_BAD_PARAMETER;
}

QV_Status set_text(QV_Mail *mail, QV_String QV_Mail::*field, const char *text, const char *function) {
    if (mail == nullptr || text == nullptr) return bad_parameter(function);
    QV_Status status = qv_string_copy_char(&(mail->*field), text);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status set_int(QV_Mail *mail, int QV_Mail::*field, int value, const char *function) {
    if (mail == nullptr) return bad_parameter(function);
    mail->*field = value;
    return QV_OK;
}

const char *text_of(const QV_Mail *mail, QV_String QV_Mail::*field) {
    return mail != nullptr ? qv_string_get_charptr_or_empty(&(mail->*field)) : nullptr;
}

bool is_empty(const QV_String &text) {
    return qv_string_get_length(&text) == 0;
}

void set_last_error(QV_Mail *mail, const char *text) {
    if (qv_string_copy_char(&mail->lastError, text) != QV_OK) QV_STACK_TRACE();
}

const char *host_of(const QV_Mail *mail) {
    return qv_string_get_charptr_or_empty(&mail->host);
}

// Prints a client line in verbose mode (without its line end).
void show_client(const QV_Mail *mail, const std::string &text) {
    if (!mail->verbose) return;
    printf("C: '%.*s'\n", static_cast<int>(qv_mail_length_without_line_end(text)), text.data());
}

// Sends text; a failure logs the message given and gives 4.
QV_Status write_text(QV_Mail *mail, const std::string &text, const char *failure, bool show = true) {
    if (show) show_client(mail, text);
    if (text.empty()) return QV_OK;
    if (qv_socket_write_all(mail->socket, text.data(), static_cast<int>(text.size())) != QV_OK) {
        qv_log(QV_LOG_ERROR, "%s", failure);
        return QV_EXTERNAL_ERROR;
    }
    return QV_OK;
}

// Sends one command line, which must fit into 1024 bytes with its CR LF.
QV_Status write_command(QV_Mail *mail, const char *createFailure, const char *writeFailure, const std::string &line) {
    if (line.size() + 3 > kLineSize) {
        qv_log(QV_LOG_ERROR, "%s", createFailure);
        return QV_EXTERNAL_ERROR;
    }
    return write_text(mail, line + "\r\n", writeFailure);
}

// Sends a From or To header; a name of other than ASCII goes as encoded words, folded.
QV_Status write_header(QV_Mail *mail, const char *field, const char *value, const char *createFailure,
                       const char *writeFailure) {
    std::string header;
    if (!qv_mail_address_header(field, value, &header)) {
        qv_log(QV_LOG_ERROR, "%s", createFailure);
        return QV_EXTERNAL_ERROR;
    }
    return header.find('\n') == std::string::npos ? write_command(mail, createFailure, writeFailure, header)
                                                   : write_text(mail, header + "\r\n", writeFailure);
}

// Reads one whole reply; false when the connection ended or went silent before its last line.
// The least whole-reply deadline of the server's replies.
constexpr int kReplyDeadlineMinimumMs = 10000;

bool read_reply(QV_Mail *mail, std::string *reply) {
    reply->clear();
    char buffer[kReadSize];
    // The whole reply within its deadline, whatever the pace of its bytes.
    const int64_t deadline = qv_socket_deadline_after(qv_socket_reply_deadline_ms(mail->timeoutMs, mail->timeoutMs, kReplyDeadlineMinimumMs));
    for (;;) {
        const size_t complete = qv_mail_complete_reply_length(*reply);
        if (complete > 0) {
            reply->resize(complete);  // a server that talks ahead is not listened to
            break;
        }
        if (reply->size() > kMaxReplySize) return false;
        const int wait = qv_socket_deadline_wait(deadline, mail->timeoutMs);
        if (wait == 0) return false;
        int got = qv_socket_read(mail->socket, wait, buffer, static_cast<int>(sizeof buffer));
        if (got <= 0) return false;
        reply->append(buffer, static_cast<size_t>(got));
    }
    if (mail->verbose) printf("S: '%.*s'\n", static_cast<int>(qv_mail_length_without_line_end(*reply)), reply->data());
    return true;
}

// The last line of a reply, escaped for the log.
std::string quoted_last_line(const std::string &reply) {
    size_t start = 0;
    size_t end = 0;
    qv_mail_reply_last_line(reply, &start, &end);
    if (end == start) return std::string();
    const std::string line = reply.substr(start, end - start);
    char quoted[kQuotedReplyLength * 4 + 1];
    qv_prep_oct_escape(line.c_str(), quoted, sizeof quoted, kQuotedReplyLength);
    return quoted;
}

// Sends a credential in base64; only its length is ever shown.
QV_Status write_credential(QV_Mail *mail, const char *text) {
    if (mail->verbose) {
        printf("Convert %d charaters\n", static_cast<int>(strlen(text)));
        printf("C: '****'\n");
    }
    std::string encoded;
    if (text[0] != '\0' && !qv_mail_base64(text, strlen(text), &encoded)) {
        qv_log(QV_LOG_ERROR, "Failed to create AUTHENTICATION message\n");
        return QV_EXTERNAL_ERROR;
    }
    if (encoded.size() + 2 > kLineSize) {
        qv_log(QV_LOG_ERROR, "Failed to create AUTHENTICATION message\n");
        return QV_EXTERNAL_ERROR;
    }
    return write_text(mail, encoded + "\r\n", "Failed to write AUTHENTICATION message\n", false);
}

// The fields a send needs; each refusal is logged.
QV_Status check_fields(const QV_Mail *mail, std::string *envelopeFrom, std::string *envelopeTo) {
    struct Required {
        const QV_String &value;
        const char *message;
    };
    const Required required[] = {
        {mail->host, "qv_mail_send: No host set"},       {mail->from, "qv_mail_send: No from set"},
        {mail->to, "qv_mail_send: No to set"},           {mail->subject, "qv_mail_send: No subject set"},
        {mail->message, "qv_mail_send: No message set"},
    };
    for (const Required &field : required) {
        if (is_empty(field.value)) {
            qv_log(QV_LOG_ERROR, "%s", field.message);
            return QV_BAD_PARAMETER;
        }
    }
    // A line break would start another header or another command.
    const struct {
        const QV_String &value;
        const char *message;
    } singleLine[] = {
        {mail->subject, "qv_mail_send: CR or LF in the subject"},
        {mail->from, "qv_mail_send: CR or LF in the sender"},
        {mail->to, "qv_mail_send: CR or LF in the recipient"},
        {mail->host, "qv_mail_send: CR or LF in the host"},
    };
    for (const auto &field : singleLine) {
        if (qv_mail_has_line_break(qv_string_get_charptr_or_empty(&field.value))) {
            qv_log(QV_LOG_ERROR, "%s", field.message);
            return QV_BAD_PARAMETER;
        }
    }
    if (!qv_mail_envelope_address(qv_string_get_charptr_or_empty(&mail->from), envelopeFrom)) {
        qv_log(QV_LOG_ERROR, "qv_mail_send: the sender is no single address");
        return QV_BAD_PARAMETER;
    }
    if (!qv_mail_envelope_address(qv_string_get_charptr_or_empty(&mail->to), envelopeTo)) {
        qv_log(QV_LOG_ERROR, "qv_mail_send: the recipient is no single address");
        return QV_BAD_PARAMETER;
    }
    return QV_OK;
}

// The picture as JPEG, encoded before anything is sent.
QV_Status encode_picture(QV_Mail *mail, std::string *jpeg) {
    QV_JpegImage *encoded = nullptr;
    QV_Status status = qv_get_image_jpeg_real(mail->jpegChannel, mail->image, &encoded, mail->jpegQuality, 1, nullptr, 0);
    if (status != QV_OK || encoded == nullptr || encoded->bytes <= 0) {
        qv_log(QV_LOG_ERROR, "qv_mail_send: the picture cannot be encoded as JPEG");
        return status != QV_OK ? status : QV_BAD_PARAMETER;
    }
    jpeg->assign(reinterpret_cast<const char *>(encoded->data), static_cast<size_t>(encoded->bytes));
    return QV_OK;
}

// The headers after the Subject line and the start of the text part.
std::string mime_headers(const std::string &boundary, const QV_MailTextPart &text, bool withPicture) {
    std::string headers = "MIME-Version: 1.0\r\n";
    if (!withPicture) {
        headers += std::string("Content-Type: text/plain; charset=") + text.charset + "\r\n";
        headers += std::string("Content-Transfer-Encoding: ") + text.encoding + "\r\n";
        return headers;
    }
    headers += "Content-Type: multipart/mixed;\r\n boundary=\"" + boundary + "\"\r\n";
    headers += "Status:   \r\n\r\nThis is a multi-part message in MIME format.\r\n";
    headers += "--" + boundary + "\r\n";
    headers += std::string("Content-Type: text/plain; charset=") + text.charset + "\r\n";
    headers += std::string("Content-Transfer-Encoding: ") + text.encoding + "\r\n";
    return headers;
}

QV_Status send_base64_lines(QV_Mail *mail, const void *bytes, int count) {
    const unsigned char *data = static_cast<const unsigned char *>(bytes);
    if (mail->verbose) printf("Convert %d charaters\n", count);
    std::string lines;
    std::string encoded;
    for (int offset = 0; offset < count; offset += kBase64LineBytes) {
        const int n = count - offset < kBase64LineBytes ? count - offset : kBase64LineBytes;
        if (!qv_mail_base64(data + offset, static_cast<size_t>(n), &encoded)) return QV_EXTERNAL_ERROR;
        lines += encoded;
        lines += "\r\n";
    }
    return write_text(mail, lines, "Failed to write mime part 3\n", false);
}

// The dialogue over the open connection.
QV_Status run_dialogue(QV_Mail *mail, const std::string &envelopeFrom, const std::string &envelopeTo,
                       const std::string &jpeg) {
    QV_Status status = qv_mail_check_response(mail, 220, "SMTP Connection failed");
    if (status != QV_OK) return status;

    char hostName[256];
    if (qv_socket_get_local_hostname(hostName, sizeof hostName) != 0) {
        qv_log(QV_LOG_ERROR, "Could not resolve local host name\n");
        return QV_EXTERNAL_ERROR;
    }
    const bool hasUser = !is_empty(mail->username);
    status = write_command(mail, "Failed to create HELLO message\n", "Failed to write HELLO message\n",
                           std::string(hasUser ? "EHLO " : "HELO ") + hostName);
    if (status != QV_OK) return status;
    std::string reply;
    if (!read_reply(mail, &reply)) {
        qv_log(QV_LOG_ERROR, " %s:%d error: read of reply to hello on", host_of(mail), mail->port);
        return QV_EXTERNAL_ERROR;
    }

    if (mail->useAuth && hasUser) {
        qv_log(QV_LOG_WARNING, "AUTH LOGIN to %s:%d without TLS: user name and password travel unencrypted",
               host_of(mail), mail->port);
        status = write_command(mail, "Failed to create AUTHENTICATION message\n",
                               "Failed to write AUTHENTICATION message\n", "AUTH LOGIN");
        if (status == QV_OK) status = qv_mail_check_response(mail, 334, "Unrecognized auth type");
        if (status == QV_OK) status = write_credential(mail, qv_string_get_charptr_or_empty(&mail->username));
        if (status == QV_OK) status = qv_mail_check_response(mail, 334, "Bad username");
        if (status == QV_OK) status = write_credential(mail, qv_string_get_charptr_or_empty(&mail->password));
        if (status == QV_OK) status = qv_mail_check_response(mail, 235, "authentication failed");
        if (status != QV_OK) return status;
    }

    status = write_command(mail, "Failed to create FROM message\n", "Failed to write FROM message\n",
                           "MAIL FROM:<" + envelopeFrom + ">");
    if (status == QV_OK) status = qv_mail_check_response(mail, 250, "Sender not accepted");
    if (status == QV_OK)
        status = write_command(mail, "Failed to create TO message\n", "Failed to write TO message\n",
                               "RCPT TO:<" + envelopeTo + ">");
    if (status == QV_OK) status = qv_mail_check_response(mail, 250, "Recipient not accepted");
    if (status == QV_OK)
        status = write_command(mail, "Failed to create DATA message\n", "Failed to write DATA message\n", "DATA");
    if (status != QV_OK) return status;
    if (qv_mail_check_response(mail, 354, "Data not accepted") != QV_OK) {
        write_command(mail, "Failed to create QUIT message\n", "Failed to write QUIT message\n", "QUIT");
        return QV_EXTERNAL_ERROR;
    }

    status = write_header(mail, "From", qv_string_get_charptr_or_empty(&mail->from), "Failed to create From line\n",
                          "Failed to write From line\n");
    if (status == QV_OK)
        status = write_header(mail, "To", qv_string_get_charptr_or_empty(&mail->to), "Failed to create To line\n",
                              "Failed to write To line\n");
    std::string subject;
    if (status == QV_OK && !qv_mail_subject_header(qv_string_get_charptr_or_empty(&mail->subject), &subject)) {
        qv_log(QV_LOG_ERROR, "Failed to create Subject line\n");
        status = QV_EXTERNAL_ERROR;
    }
    if (status == QV_OK) {
        // An encoded subject is folded into short lines; a plain one is one command-sized line.
        status = subject.find('\n') == std::string::npos
                     ? write_command(mail, "Failed to create Subject line\n", "Failed to write Subject line\n", subject)
                     : write_text(mail, subject + "\r\n", "Failed to write Subject line\n");
    }
    if (status != QV_OK) return status;

    const bool withPicture = !jpeg.empty();
    const QV_MailTextPart text = qv_mail_make_text_part(qv_string_get_charptr_or_empty(&mail->message));
    const bool plainText = strcmp(text.encoding, "7bit") == 0;
    const std::string boundary = withPicture ? qv_mail_make_boundary() : std::string();
    if (withPicture || !plainText) {
        status = write_text(mail, mime_headers(boundary, text, withPicture), "Failed to write mail header part 1\n");
        if (status != QV_OK) return status;
    }
    status = write_text(mail, "\r\n" + qv_mail_dot_stuff(text.body), "Failed to write MESSAGE message\n");
    if (status != QV_OK) return status;

    if (withPicture) {
        std::string part = "\r\n--" + boundary + "\r\n";
        part += std::string("Content-Type: image/jpeg;\r\n name=\"") + kAttachmentName + "\"\r\n";
        part += "Content-Transfer-Encoding: base64\r\n";
        part += std::string("Content-Disposition: inline;\r\n filename=\"") + kAttachmentName + "\"\r\n\r\n";
        status = write_text(mail, part, "Failed to write mime part 1\n");
        if (status == QV_OK) status = qv_mail_write_base64(mail, jpeg.data(), static_cast<int>(jpeg.size()));
        if (status == QV_OK) status = write_text(mail, "--" + boundary + "--\r\n", "Failed to write mime part 4\n");
        if (status != QV_OK) return status;
    }

    status = write_text(mail, "\r\n\r\n.\r\n", "Failed to write DOT message\n");
    if (status == QV_OK) status = qv_mail_check_response(mail, 250, "Data not accepted");
    if (status != QV_OK) return status;
    write_command(mail, "Failed to create QUIT message\n", "Failed to write QUIT message\n", "QUIT");
    return QV_OK;
}

// Closes the connection on every way out of a send.
class Connection {
public:
    explicit Connection(QV_Mail *mail) : mail_(mail) {}
    ~Connection() {
        if (mail_->socket >= 0) qv_socket_close(mail_->socket);
        mail_->socket = -1;
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

private:
    QV_Mail *mail_;
};

}  // namespace

// ---- Records ----

QV_Status qv_mail_init(QV_Mail *mail) {
    if (mail == nullptr) return bad_parameter("qv_mail_init");
    memset(mail, 0, sizeof *mail);
    mail->port = QV_MAIL_DEFAULT_PORT;
    mail->socket = -1;
    mail->timeoutMs = QV_MAIL_DEFAULT_TIMEOUT_MS;
    mail->jpegQuality = QV_MAIL_DEFAULT_JPEG_QUALITY;
    QV_Status status = QV_OK;
    const struct {
        QV_String *field;
        const char *value;
    } defaults[] = {
        {&mail->host, QV_MAIL_DEFAULT_HOST}, {&mail->username, QV_MAIL_DEFAULT_USERNAME}, {&mail->password, ""},
        {&mail->from, QV_MAIL_DEFAULT_FROM}, {&mail->to, QV_MAIL_DEFAULT_TO},             {&mail->subject, ""},
        {&mail->message, ""},                {&mail->lastError, ""},
    };
    for (const auto &field : defaults)
        if (status == QV_OK) status = qv_string_init_char(field.field, field.value);
    if (status == QV_OK) status = qv_semaphore_init(&mail->semaphore, 1, "mail");
    if (status != QV_OK) {
        QV_STACK_TRACE();
        qv_mail_finish(mail);
    }
    return status;
}

void qv_mail_finish(QV_Mail *mail) {
    if (mail == nullptr) return;
    for (QV_String *field : {&mail->host, &mail->username, &mail->password, &mail->from, &mail->to, &mail->subject,
                             &mail->message, &mail->lastError})
        qv_string_finish(field);
    if (mail->semaphore.platform != nullptr) qv_semaphore_finish(&mail->semaphore);
    if (mail->socket >= 0) qv_socket_close(mail->socket);
    mail->socket = -1;
    mail->image = nullptr;
}

QV_Mail *qv_mail_new(void) {
    auto *mail = static_cast<QV_Mail *>(qv_calloc(sizeof(QV_Mail)));
    if (mail == nullptr) {
        qv_log(QV_LOG_ERROR, "qv_mail_new: Out of Memory");
        return nullptr;
    }
    if (qv_mail_init(mail) != QV_OK) {
        QV_STACK_TRACE();
        qv_free(mail);
        return nullptr;
    }
    return mail;
}

void qv_mail_delete(QV_Mail **mail) {
    if (mail == nullptr || *mail == nullptr) return;
    qv_mail_finish(*mail);
    qv_free(*mail);
    *mail = nullptr;
}

// ---- Setters ----

QV_Status qv_mail_set_enabled(QV_Mail *mail, int enabled) {
    return set_int(mail, &QV_Mail::enabled, enabled, "qv_mail_set_enabled");
}
QV_Status qv_mail_set_verbose(QV_Mail *mail, int verbose) {
    return set_int(mail, &QV_Mail::verbose, verbose, "qv_mail_set_verbose");
}
QV_Status qv_mail_set_port(QV_Mail *mail, int port) {
    return set_int(mail, &QV_Mail::port, port, "qv_mail_set_port");
}
QV_Status qv_mail_set_timeout(QV_Mail *mail, int timeoutMs) {
    return set_int(mail, &QV_Mail::timeoutMs, timeoutMs, "qv_mail_set_timeout");
}
QV_Status qv_mail_set_use_auth(QV_Mail *mail, int useAuth) {
    return set_int(mail, &QV_Mail::useAuth, useAuth, "qv_mail_set_use_auth");
}

#define QV_MAIL_TEXT_SETTERS(name, field)                                                                  \
    QV_Status qv_mail_set_##name(QV_Mail *mail, const QV_String *value) {                                 \
        if (value == nullptr) return bad_parameter("qv_mail_set_" #name);                                  \
        return set_text(mail, &QV_Mail::field, qv_string_get_charptr_or_empty(value), "qv_mail_set_" #name); \
    }                                                                                                      \
    QV_Status qv_mail_set_##name##_char(QV_Mail *mail, const char *value) {                               \
        return set_text(mail, &QV_Mail::field, value, "qv_mail_set_" #name);                               \
    }

QV_MAIL_TEXT_SETTERS(host, host)
QV_MAIL_TEXT_SETTERS(username, username)
QV_MAIL_TEXT_SETTERS(password, password)
QV_MAIL_TEXT_SETTERS(from, from)
QV_MAIL_TEXT_SETTERS(to, to)
QV_MAIL_TEXT_SETTERS(subject, subject)
QV_MAIL_TEXT_SETTERS(message, message)
#undef QV_MAIL_TEXT_SETTERS

QV_Status qv_mail_append_message(QV_Mail *mail, const QV_String *text) {
    if (text == nullptr) return bad_parameter("qv_mail_append_message");
    return qv_mail_append_message_char(mail, qv_string_get_charptr_or_empty(text));
}

QV_Status qv_mail_append_message_char(QV_Mail *mail, const char *text) {
    if (mail == nullptr || text == nullptr) return bad_parameter("qv_mail_append_message");
    QV_Status status = qv_string_concat_char(&mail->message, text);
    if (status != QV_OK) QV_STACK_TRACE();
    return status;
}

QV_Status qv_mail_set_image(QV_Mail *mail, QV_Image *image, int quality, int channel) {
    if (mail == nullptr) return bad_parameter("qv_mail_set_image");
    mail->image = image;
    mail->jpegQuality = quality;
    mail->jpegChannel = channel;
    return QV_OK;
}

// ---- Getters ----

int qv_mail_get_enabled(const QV_Mail *mail) {
    return mail != nullptr ? mail->enabled : 0;
}
int qv_mail_get_verbose(const QV_Mail *mail) {
    return mail != nullptr ? mail->verbose : -1;
}
int qv_mail_get_port(const QV_Mail *mail) {
    return mail != nullptr ? mail->port : -1;
}
int qv_mail_get_socket(const QV_Mail *mail) {
    return mail != nullptr ? mail->socket : -1;
}
int qv_mail_get_timeout(const QV_Mail *mail) {
    return mail != nullptr ? mail->timeoutMs : -1;
}
int qv_mail_get_use_auth(const QV_Mail *mail) {
    return mail != nullptr ? mail->useAuth : 0;
}
int qv_mail_get_jpeg_quality(const QV_Mail *mail) {
    return mail != nullptr ? mail->jpegQuality : -1;
}
int qv_mail_get_jpeg_channel(const QV_Mail *mail) {
    return mail != nullptr ? mail->jpegChannel : -1;
}

#define QV_MAIL_TEXT_GETTERS(name)                                          \
    const QV_String *qv_mail_get_##name(const QV_Mail *mail) {              \
        return mail != nullptr ? &mail->name : nullptr;                     \
    }                                                                       \
    const char *qv_mail_get_##name##_char(const QV_Mail *mail) {            \
        return text_of(mail, &QV_Mail::name);                               \
    }

QV_MAIL_TEXT_GETTERS(host)
QV_MAIL_TEXT_GETTERS(username)
QV_MAIL_TEXT_GETTERS(password)
QV_MAIL_TEXT_GETTERS(from)
QV_MAIL_TEXT_GETTERS(to)
QV_MAIL_TEXT_GETTERS(subject)
QV_MAIL_TEXT_GETTERS(message)
#undef QV_MAIL_TEXT_GETTERS

QV_Image *qv_mail_get_image(const QV_Mail *mail) {
    return mail != nullptr ? mail->image : nullptr;
}

const char *qv_mail_get_last_error(const QV_Mail *mail) {
    if (mail == nullptr || is_empty(mail->lastError)) return nullptr;
    return qv_string_get_charptr(&mail->lastError);
}

// ---- Sending ----

QV_Status qv_mail_check_response(QV_Mail *mail, int expectedCode, const char *errorText) {
    if (mail == nullptr || mail->socket < 0 || errorText == nullptr) return bad_parameter("qv_mail_check_response");
    try {
        std::string reply;
        if (!read_reply(mail, &reply)) {
            qv_log(QV_LOG_ERROR, "read on SMTP Connection to <%s:%d> failed", host_of(mail), mail->port);
            set_last_error(mail, errorText);
            return QV_EXTERNAL_ERROR;
        }
        if (qv_mail_reply_code(reply) != expectedCode) {
            qv_log(QV_LOG_ERROR, "<%s:%d>: %s (reply \"%s\")", host_of(mail), mail->port, errorText,
                   quoted_last_line(reply).c_str());
            set_last_error(mail, errorText);
            return QV_EXTERNAL_ERROR;
        }
        return QV_OK;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "qv_mail_check_response: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_mail_write_base64(QV_Mail *mail, const void *bytes, int count) {
    if (mail == nullptr || mail->socket < 0 || (bytes == nullptr && count > 0)) {
        qv_log(QV_LOG_ERROR, "qv_mail_write_base64: Bad Parameter");
        return QV_BAD_PARAMETER;
    }
    if (count <= 0) return QV_OK;
    try {
        return send_base64_lines(mail, bytes, count);
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "qv_mail_write_base64: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}

QV_Status qv_mail_send(QV_Mail *mail) {
    if (mail == nullptr) return bad_parameter("qv_mail_send");
    try {
        std::string envelopeFrom;
        std::string envelopeTo;
        QV_Status status = check_fields(mail, &envelopeFrom, &envelopeTo);
        if (status != QV_OK) return status;
        std::string jpeg;
        if (mail->image != nullptr && (status = encode_picture(mail, &jpeg)) != QV_OK) {
            QV_STACK_TRACE();
            return status;
        }
        Connection connection(mail);
        mail->socket = qv_socket_open_client(host_of(mail), mail->port, 0);
        if (mail->socket < 0) {
            qv_log(QV_LOG_ERROR, "qv_mail_send: no connection to %s:%d", host_of(mail), mail->port);
            set_last_error(mail, "Connection failed");
            return QV_EXTERNAL_ERROR;
        }
        status = run_dialogue(mail, envelopeFrom, envelopeTo, jpeg);
        if (status != QV_OK) QV_STACK_TRACE();
        return status;
    } catch (const std::bad_alloc &) {
        qv_log(QV_LOG_ERROR, "qv_mail_send: out of memory");
        return QV_OUT_OF_MEMORY;
    }
}
