#pragma once
// One alert e-mail over SMTP: a subject and a plain text, optionally a camera picture
// attached as JPEG, to one recipient, optionally with AUTH LOGIN. Each send opens its own
// connection and closes it. The record keeps its settings between sends.

#include <cstddef>

#include "runtime/QVSemaphore.h"
#include "runtime/QVstring.h"
#include "runtime/QVTypes.h"

struct QV_Image;

struct QV_Mail {
    int enabled;
    int verbose;          // prints the dialogue to stdout (user name and password masked)
    QV_String host;
    int port;
    int socket;           // -1 when not connected
    int timeoutMs;        // wait for each piece of a reply
    int useAuth;
    QV_String username;
    QV_String password;
    QV_String from;
    QV_String to;
    _QV_Semaphore semaphore;  // "mail", count 1: for callers that share a record
    QV_String subject;
    QV_String message;
    QV_Image *image;      // not owned; null for none
    QV_String lastError;
    int jpegQuality;
    int jpegChannel;
};

#define QV_MAIL_DEFAULT_HOST "localhost"
#define QV_MAIL_DEFAULT_PORT 25
#define QV_MAIL_DEFAULT_TIMEOUT_MS 1000
#define QV_MAIL_DEFAULT_USERNAME "Kelvara"
#define QV_MAIL_DEFAULT_FROM "kelvara@localhost"
#define QV_MAIL_DEFAULT_TO "postmaster@localhost"
#define QV_MAIL_DEFAULT_JPEG_QUALITY 75
// Characters of one base64 line of the attachment (54 bytes).
#define QV_MAIL_BASE64_LINE 72

QV_Mail *qv_mail_new(void);
QV_Status qv_mail_init(QV_Mail *mail);
void qv_mail_finish(QV_Mail *mail);
void qv_mail_delete(QV_Mail **mail);

// Setters: 0, or 1 for a null record or value.
QV_Status qv_mail_set_enabled(QV_Mail *mail, int enabled);
QV_Status qv_mail_set_verbose(QV_Mail *mail, int verbose);
QV_Status qv_mail_set_port(QV_Mail *mail, int port);
QV_Status qv_mail_set_timeout(QV_Mail *mail, int timeoutMs);
QV_Status qv_mail_set_use_auth(QV_Mail *mail, int useAuth);
QV_Status qv_mail_set_host(QV_Mail *mail, const QV_String *host);
QV_Status qv_mail_set_host_char(QV_Mail *mail, const char *host);
QV_Status qv_mail_set_username(QV_Mail *mail, const QV_String *username);
QV_Status qv_mail_set_username_char(QV_Mail *mail, const char *username);
QV_Status qv_mail_set_password(QV_Mail *mail, const QV_String *password);
QV_Status qv_mail_set_password_char(QV_Mail *mail, const char *password);
QV_Status qv_mail_set_from(QV_Mail *mail, const QV_String *from);
QV_Status qv_mail_set_from_char(QV_Mail *mail, const char *from);
QV_Status qv_mail_set_to(QV_Mail *mail, const QV_String *to);
QV_Status qv_mail_set_to_char(QV_Mail *mail, const char *to);
QV_Status qv_mail_set_subject(QV_Mail *mail, const QV_String *subject);
QV_Status qv_mail_set_subject_char(QV_Mail *mail, const char *subject);
QV_Status qv_mail_set_message(QV_Mail *mail, const QV_String *message);
QV_Status qv_mail_set_message_char(QV_Mail *mail, const char *message);
QV_Status qv_mail_append_message(QV_Mail *mail, const QV_String *text);
QV_Status qv_mail_append_message_char(QV_Mail *mail, const char *text);
// The picture stays the caller's; it must live until the send is over.
QV_Status qv_mail_set_image(QV_Mail *mail, QV_Image *image, int quality, int channel);

// Getters: -1 for a null record (enabled and use-auth: 0); null for a null record.
int qv_mail_get_enabled(const QV_Mail *mail);
int qv_mail_get_verbose(const QV_Mail *mail);
int qv_mail_get_port(const QV_Mail *mail);
int qv_mail_get_socket(const QV_Mail *mail);
int qv_mail_get_timeout(const QV_Mail *mail);
int qv_mail_get_use_auth(const QV_Mail *mail);
int qv_mail_get_jpeg_quality(const QV_Mail *mail);
int qv_mail_get_jpeg_channel(const QV_Mail *mail);
const QV_String *qv_mail_get_host(const QV_Mail *mail);
const QV_String *qv_mail_get_username(const QV_Mail *mail);
const QV_String *qv_mail_get_password(const QV_Mail *mail);
const QV_String *qv_mail_get_from(const QV_Mail *mail);
const QV_String *qv_mail_get_to(const QV_Mail *mail);
const QV_String *qv_mail_get_subject(const QV_Mail *mail);
const QV_String *qv_mail_get_message(const QV_Mail *mail);
const char *qv_mail_get_host_char(const QV_Mail *mail);
const char *qv_mail_get_username_char(const QV_Mail *mail);
const char *qv_mail_get_password_char(const QV_Mail *mail);
const char *qv_mail_get_from_char(const QV_Mail *mail);
const char *qv_mail_get_to_char(const QV_Mail *mail);
const char *qv_mail_get_subject_char(const QV_Mail *mail);
const char *qv_mail_get_message_char(const QV_Mail *mail);
QV_Image *qv_mail_get_image(const QV_Mail *mail);
// Text of the last failed step, null when none.
const char *qv_mail_get_last_error(const QV_Mail *mail);

// Sends the mail. 0; 1 for a missing or unusable field (a subject, sender or recipient
// with CR or LF, an address that is no single address); 4 when the connection, a write
// or a reply failed (the step is in the last error text or the log).
QV_Status qv_mail_send(QV_Mail *mail);
// Reads one whole reply (every line of a multi-line one) and checks its code; 4 otherwise.
QV_Status qv_mail_check_response(QV_Mail *mail, int expectedCode, const char *errorText);
// Writes bytes as base64 in lines of 72 characters, each ending in CR LF.
QV_Status qv_mail_write_base64(QV_Mail *mail, const void *bytes, int count);
