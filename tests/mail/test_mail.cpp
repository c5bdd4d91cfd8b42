// The SMTP mail sender: against a scripted server (split and multi-line replies, refusals,
// early closes, the exact commands and data), against a real SMTP server (python's aiosmtpd)
// whose message python's email package checks, and its text forms.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "domain/Image.h"
#include "mail/MailInternal.h"
#include "mail/QVMail.h"
#include "runtime/QVhtaccess.h"

namespace fs = std::filesystem;

namespace {

// Encodes with the library's own qv_base64_encode. The length goes in as the buffer size and comes
// back as the number of characters written, so the encoded text has to fit in 256 bytes.
std::string b64(const std::string &text) {
    char out[256];
    int length = sizeof out;
    EXPECT_EQ(qv_base64_encode(reinterpret_cast<const unsigned char *>(text.data()), static_cast<int>(text.size()), out,
                               &length),
              0);
    return std::string(out, static_cast<size_t>(length));
}

// ---- A scripted SMTP server on a loopback port: one connection, bounded waits ----

// A TCP socket bound to a free loopback port (not listening yet).
int bound_loopback_socket(int *port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 in the zeroed address, which makes the kernel pick a free one at bind;
    // getsockname then reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

// Separate chunks let a test cut a reply anywhere, even inside the status code. No chunks together
// with close means that the connection ends without a byte being sent.
struct Reply {
    std::vector<std::string> chunks;  // sent apart, 15 ms between them
    bool close = false;               // close the connection after the chunks
};

// Serves one connection on its own thread. The greeting and the replies have to be set before
// start(), since the thread reads them without a lock; commands() and data() are to be read after
// join() or finish() for the same reason.
class ScriptedServer {
public:
    // Replies by the start of the command; the defaults answer a willing server.
    std::map<std::string, Reply> replies;
    Reply greeting{{"220 fake ready\r\n"}};

    ScriptedServer() {
        listener_ = bound_loopback_socket(&port_);
        // Listening starts here, before the thread runs, so a client that connects early waits in
        // the backlog and is not refused.
        listen(listener_, 1);
    }
    ~ScriptedServer() {
        // The thread still uses the listener, so it has to end before the close; destroying a
        // joinable std::thread would also terminate the program.
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    int port() const { return port_; }
    void start() {
        thread_ = std::thread([this] { serve(); });
    }
    // Waits for the conversation to end; its transcript after.
    void join() {
        if (thread_.joinable()) thread_.join();
    }
    // Stops waiting for a connection that is not coming.
    void finish() {
        // The thread looks at this flag when a 20 ms wait for a connection has passed without one,
        // so the join below returns soon instead of after five seconds.
        giveUp_ = true;
        join();
    }
    const std::vector<std::string> &commands() const { return commands_; }
    const std::string &data() const { return data_; }
    bool connected() const { return connected_; }

private:
    // Overrides are found by the start of the command; the user name and password lines
    // of AUTH LOGIN by "<user>" and "<password>".
    Reply reply_for(const std::string &command) {
        // Overrides are tried before the defaults, in the sorted order of the map, and the first
        // matching prefix wins. rfind with position 0 is a test for "starts with".
        for (const auto &[prefix, reply] : replies)
            if (command.rfind(prefix, 0) == 0) return reply;
        static const std::pair<const char *, const char *> defaults[] = {
            {"<user>", "334 UGFzc3dvcmQ6\r\n"},
            {"<password>", "235 2.7.0 Authentication successful\r\n"},
            {"EHLO", "250-fake\r\n250-AUTH LOGIN\r\n250 8BITMIME\r\n"},
            {"HELO", "250 fake\r\n"},
            {"AUTH LOGIN", "334 VXNlcm5hbWU6\r\n"},
            {"MAIL FROM:", "250 2.1.0 Ok\r\n"},
            {"RCPT TO:", "250 2.1.5 Ok\r\n"},
            {"DATA", "354 End data with <CR><LF>.<CR><LF>\r\n"},
            {".", "250 2.0.0 Ok: queued\r\n"},
            {"QUIT", "221 Bye\r\n"},
        };
        // Of the defaults, QUIT alone closes the connection after its reply.
        for (const auto &[prefix, text] : defaults)
            if (command.rfind(prefix, 0) == 0) return {{text}, std::string(prefix) == "QUIT"};
        // An unknown command gets a 500 and the connection stays open.
        return {{"500 unknown\r\n"}};
    }
    // Tells whether the server asks for more, which SMTP marks with a code starting with 3: "334
    // ..." goes on, "535 ..." does not. It looks at the start of the last chunk, so a 3xx reply
    // cut into pieces would not be recognised.
    static bool goes_on(const Reply &reply) { return !reply.chunks.empty() && reply.chunks.back()[0] == '3'; }
    // Reads until the text holds the end mark; false on close or silence.
    bool read_until(int fd, std::string *buffer, const std::string &mark) {
        // The buffer is searched before reading, because an earlier recv may already have brought
        // the next line along; waiting for new bytes first could then stall. The five seconds
        // apply to each wait, not to the whole text.
        while (buffer->find(mark) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) return false;
            char chunk[4096];
            ssize_t got = recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) return false;
            buffer->append(chunk, static_cast<size_t>(got));
        }
        return true;
    }
    // Returns whether the conversation goes on, which is false once the reply asks for a close.
    bool send_reply(int fd, const Reply &reply) {
        for (size_t i = 0; i < reply.chunks.size(); ++i) {
            // The pause lets the chunks arrive apart; sent back to back, they could reach the
            // client in one read and the split would test nothing.
            if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(15));
            // A client may have hung up already. MSG_NOSIGNAL keeps that from killing the test
            // process with SIGPIPE, and the next read notices the closed connection.
            send(fd, reply.chunks[i].data(), reply.chunks[i].size(), MSG_NOSIGNAL);
        }
        return !reply.close;
    }
    void serve() {
        pollfd p{listener_, POLLIN, 0};
        // Waits in slices of 20 ms, for about five seconds in all, so that giveUp_ is seen
        // quickly. A connection that is already pending ends the loop without a look at the flag.
        for (int waited = 0; poll(&p, 1, 20) == 0; waited += 20)
            if (giveUp_ || waited >= 5000) return;
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        connected_ = true;
        std::string buffer;
        // Null outside the login. During it the client sends bare Base64 lines without a keyword,
        // so the reply has to be chosen by this state and not by the text received.
        const char *authLine = nullptr;  // the AUTH LOGIN line expected next
        bool open = send_reply(fd, greeting);
        while (open) {
            if (!read_until(fd, &buffer, "\r\n")) break;
            const size_t end = buffer.find("\r\n");
            std::string command = buffer.substr(0, end);
            // Removes the line and its CR LF but keeps what came after, which may already belong
            // to the next command.
            buffer.erase(0, end + 2);
            commands_.push_back(command);
            Reply reply = reply_for(authLine != nullptr ? authLine : command);
            const bool authGoesOn = goes_on(reply);
            // The state moves from AUTH LOGIN to "<user>" to "<password>" and then back to null.
            // It advances only on a 3xx reply, so after a refusal the next line is read as an
            // ordinary command.
            if (authLine == nullptr && command == "AUTH LOGIN")
                authLine = authGoesOn ? "<user>" : nullptr;
            else if (authLine != nullptr)
                authLine = std::string(authLine) == "<user>" && authGoesOn ? "<password>" : nullptr;
            open = send_reply(fd, reply);
            // The message text follows only if DATA was answered with a 3xx. After a refusal such
            // as 451 the next line is again a command, for instance QUIT.
            if (open && command == "DATA" && goes_on(reply)) {
                if (!read_until(fd, &buffer, "\r\n.\r\n")) break;
                const size_t stop = buffer.find("\r\n.\r\n");
                // Keeps the CR LF that ends the last text line and drops the rest of the end mark:
                // "a\r\n.\r\n" is stored as "a\r\n". The erase takes the five characters of the
                // whole mark.
                data_ = buffer.substr(0, stop + 2);
                buffer.erase(0, stop + 5);
                // The end of the text is recorded as a command of its own, so a transcript shows
                // whether the message was completed.
                commands_.push_back(".");
                open = send_reply(fd, reply_for("."));
            }
        }
        close(fd);
    }

    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::vector<std::string> commands_;
    std::string data_;
    // Atomic, like giveUp_, because one thread sets it while the other may be reading it.
    std::atomic<bool> connected_{false};
    std::atomic<bool> giveUp_{false};
};

// A mail record for the scripted server's port.
class Mail {
public:
    // Fills in a complete, sendable message, so a test changes just the field it is about. The
    // lone "." line in the text is there to exercise the dot doubling.
    explicit Mail(int port) : mail_(qv_mail_new()) {
        qv_mail_set_host_char(mail_, "127.0.0.1");
        qv_mail_set_port(mail_, port);
        qv_mail_set_timeout(mail_, 3000);
        qv_mail_set_from_char(mail_, "Camera Alarm <alarm@site.example>");
        qv_mail_set_to_char(mail_, "guard@site.example");
        qv_mail_set_subject_char(mail_, "Intrusion on camera 3");
        qv_mail_set_message_char(mail_, "Someone entered zone 2.\n.\nEnd of report.\n");
        qv_mail_set_username_char(mail_, "alarm");
        qv_mail_set_password_char(mail_, "s3cret");
    }
    ~Mail() { qv_mail_delete(&mail_); }
    QV_Mail *operator->() { return mail_; }
    // Lets the wrapper be passed straight to the qv_mail_ functions, while -> reaches fields such
    // as socket.
    operator QV_Mail *() { return mail_; }

private:
    QV_Mail *mail_;
};

// The name a client on this machine is expected to give in its EHLO or HELO.
std::string local_host_name() {
    char name[256] = "";
    gethostname(name, sizeof name);
    return name;
}

}  // namespace

// ---- The dialogue ----

TEST(MailDialogue, SplitMultiLineRepliesAndTheCommandsSent) {
    ScriptedServer server;
    // The first chunk ends in CR LF and still does not finish the reply: "220-" announces another
    // line, and the code followed by a space ends it.
    server.greeting = {{"220-fake.example ESMTP\r\n", "220-second line\r\n220 ready\r\n"}};
    // Split in the middle of lines and of a code.
    server.replies["EHLO"] = {{"250-fa", "ke\r\n250-AUTH LOGIN\r\n25", "0 8BITMIME\r\n"}};
    // The cut falls inside the status code, so a client that judged the first read alone would see
    // just "2".
    server.replies["RCPT TO:"] = {{"2", "50 ok\r\n"}};
    server.start();
    Mail mail(server.port());
    qv_mail_set_use_auth(mail, 1);
    LogCapture log;
    EXPECT_EQ(qv_mail_send(mail), 0);
    server.join();
    // User name and password travel as separate Base64 lines, and the envelope carries the bare
    // address without the display name "Camera Alarm".
    const std::vector<std::string> expected = {
        "EHLO " + local_host_name(), "AUTH LOGIN", b64("alarm"), b64("s3cret"), "MAIL FROM:<alarm@site.example>",
        "RCPT TO:<guard@site.example>", "DATA", ".", "QUIT"};
    EXPECT_EQ(server.commands(), expected);
    // The warning belongs to a successful send too; it does not mean that the login failed.
    EXPECT_TRUE(log.contains("WARNING: AUTH LOGIN to 127.0.0.1:"));
    EXPECT_EQ(mail->socket, -1);
    EXPECT_EQ(qv_mail_get_last_error(mail), nullptr);
    // Headers, then the text with its lone "." doubled, every line ending in CR LF.
    const std::string data = server.data();
    // Finding the text at position 0 means that the data starts with it. The blank line right
    // after the subject shows that a plain ASCII message gets no further headers.
    EXPECT_EQ(data.rfind("From: Camera Alarm <alarm@site.example>\r\nTo: guard@site.example\r\n"
                         "Subject: Intrusion on camera 3\r\n\r\n",
                         0),
              0u)
        << data;
    EXPECT_NE(data.find("\r\nSomeone entered zone 2.\r\n..\r\nEnd of report.\r\n"), std::string::npos) << data;
    EXPECT_EQ(data.find("MIME-Version"), std::string::npos);
}

TEST(MailDialogue, HeloAndNoAuthWithoutAUser) {
    ScriptedServer server;
    server.start();
    Mail mail(server.port());
    // An empty user name outweighs use_auth: there is no AUTH LOGIN, and the greeting becomes HELO
    // instead of EHLO.
    qv_mail_set_username_char(mail, "");
    qv_mail_set_use_auth(mail, 1);
    EXPECT_EQ(qv_mail_send(mail), 0);
    server.join();
    ASSERT_FALSE(server.commands().empty());
    EXPECT_EQ(server.commands()[0], "HELO " + local_host_name());
    EXPECT_EQ(server.commands()[1], "MAIL FROM:<alarm@site.example>");
}

TEST(MailDialogue, RefusalsAndEarlyClosesFailWithTheStep) {
    // One step is broken per row. Closes count as failures like refusals, and so does
    // "250-partial" followed by a close, since a continuation line alone is no complete reply.
    // Among these rows QUIT is sent only after a refused DATA command, not after a refused
    // message.
    const struct {
        const char *name;
        const char *command;  // "" for the greeting
        Reply reply;
        // Null for the close after the hello: that failure leaves its trace in the log, which the
        // loop checks instead.
        const char *lastError;  // null: none set
        bool quitAfter;
    } table[] = {
        {"greeting refused", "", {{"554 no service\r\n"}}, "SMTP Connection failed", false},
        {"closed at once", "", {{}, true}, "SMTP Connection failed", false},
        {"auth type refused", "AUTH LOGIN", {{"504 5.5.4 unrecognized\r\n"}}, "Unrecognized auth type", false},
        {"user refused", "<user>", {{"535 5.7.8 no\r\n"}}, "Bad username", false},
        {"password refused", "<password>", {{"535 5.7.8 bad\r\n"}}, "authentication failed", false},
        {"sender refused", "MAIL FROM:", {{"550 5.7.1 no\r\n"}}, "Sender not accepted", false},
        {"recipient refused", "RCPT TO:", {{"550-5.1.1 unknown\r\n550 5.1.1 user\r\n"}}, "Recipient not accepted", false},
        {"data refused", "DATA", {{"451 4.3.0 later\r\n"}}, "Data not accepted", true},
        {"message refused", ".", {{"554 5.7.1 spam\r\n"}}, "Data not accepted", false},
        {"closed after hello", "EHLO", {{}, true}, nullptr, false},
        {"closed at sender", "MAIL FROM:", {{}, true}, "Sender not accepted", false},
        {"unfinished reply then close", "MAIL FROM:", {{"250-partial\r\n"}, true}, "Sender not accepted", false},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // A server takes a single connection, so a fresh one is needed per row.
        ScriptedServer server;
        if (row.command[0] == '\0')
            server.greeting = row.reply;
        else
            server.replies[row.command] = row.reply;
        server.start();
        Mail mail(server.port());
        qv_mail_set_use_auth(mail, 1);
        LogCapture log;
        // 4 stands for a failure while connecting or talking to the server; unusable fields give 1
        // instead.
        EXPECT_EQ(qv_mail_send(mail), 4);
        server.join();
        EXPECT_EQ(mail->socket, -1);
        if (row.lastError != nullptr) {
            ASSERT_NE(qv_mail_get_last_error(mail), nullptr);
            EXPECT_STREQ(qv_mail_get_last_error(mail), row.lastError);
        } else {
            EXPECT_TRUE(log.contains("error: read of reply to hello on"));
        }
        // The rows that fail at the greeting record no command, and back() must not be called on
        // an empty list.
        const bool quit = !server.commands().empty() && server.commands().back() == "QUIT";
        EXPECT_EQ(quit, row.quitAfter);
    }
}

TEST(MailDialogue, UnusableFieldsAreRefusedWithoutConnecting) {
    const struct {
        const char *name;
        std::function<void(QV_Mail *)> change;
        const char *message;
    } table[] = {
        {"no host", [](QV_Mail *m) { qv_mail_set_host_char(m, ""); }, "qv_mail_send: No host set"},
        {"no from", [](QV_Mail *m) { qv_mail_set_from_char(m, ""); }, "qv_mail_send: No from set"},
        {"no to", [](QV_Mail *m) { qv_mail_set_to_char(m, ""); }, "qv_mail_send: No to set"},
        {"no subject", [](QV_Mail *m) { qv_mail_set_subject_char(m, ""); }, "qv_mail_send: No subject set"},
        {"no message", [](QV_Mail *m) { qv_mail_set_message_char(m, ""); }, "qv_mail_send: No message set"},
        {"header in subject", [](QV_Mail *m) { qv_mail_set_subject_char(m, "Hi\r\nBcc: all@x.example"); },
         "CR or LF in the subject"},
        {"command in from", [](QV_Mail *m) { qv_mail_set_from_char(m, "a@x.example\nRCPT TO:<b@y.example>"); },
         "CR or LF in the sender"},
        {"CR in to", [](QV_Mail *m) { qv_mail_set_to_char(m, "b@y.example\r"); }, "CR or LF in the recipient"},
        {"parameter in from", [](QV_Mail *m) { qv_mail_set_from_char(m, "<a@x.example> SIZE=1"); },
         "the sender is no single address"},
        {"two recipients", [](QV_Mail *m) { qv_mail_set_to_char(m, "a@x.example b@y.example"); },
         "the recipient is no single address"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        ScriptedServer server;
        server.start();
        Mail mail(server.port());
        row.change(mail);
        LogCapture log;
        EXPECT_EQ(qv_mail_send(mail), 1);
        EXPECT_TRUE(log.contains(row.message));
        // finish() and not join(), because no connection is expected and join() would wait out the
        // five seconds. connected() is read after it, when the thread has ended.
        server.finish();
        EXPECT_FALSE(server.connected());
    }
    LogCapture log;
    EXPECT_EQ(qv_mail_send(nullptr), 1);
    EXPECT_TRUE(log.contains("qv_mail_send: Bad Parameter"));
}

TEST(MailDialogue, NoServerMeansConnectionFailed) {
    // A loopback port that was bound but never listened on refuses connections.
    int port = 0;
    // The socket stays open until the send is over, so that no other program can take the port and
    // start listening on it.
    int fd = bound_loopback_socket(&port);
    Mail mail(port);
    LogCapture log;
    EXPECT_EQ(qv_mail_send(mail), 4);
    close(fd);
    // Without the "SMTP" in front: that form belongs to a connection that was made but got no good
    // greeting.
    EXPECT_STREQ(qv_mail_get_last_error(mail), "Connection failed");
    EXPECT_EQ(mail->socket, -1);
}

TEST(MailDialogue, VerboseOutputMasksTheCredentials) {
    ScriptedServer server;
    server.start();
    Mail mail(server.port());
    qv_mail_set_use_auth(mail, 1);
    qv_mail_set_verbose(mail, 1);
    // Credentials that occur nowhere else in the dialogue. The usual user name "alarm" is also
    // part of the sender address, so searching the output for it would match there.
    qv_mail_set_username_char(mail, "operator-name");
    qv_mail_set_password_char(mail, "Pa55-word");
    LogCapture log;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(qv_mail_send(mail), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    server.join();
    EXPECT_NE(out.find("C: 'MAIL FROM:<alarm@site.example>'"), std::string::npos) << out;
    EXPECT_NE(out.find("S: '250 2.1.0 Ok'"), std::string::npos) << out;
    EXPECT_NE(out.find("S: '220 fake ready'"), std::string::npos) << out;
    EXPECT_NE(out.find("C: '****'"), std::string::npos) << out;
    // Looks for the Base64 forms as well as the plain ones, since Base64 is what goes over the
    // connection and anyone can turn it back.
    for (const std::string &secret : {std::string("operator-name"), std::string("Pa55-word"), b64("operator-name"),
                                      b64("Pa55-word")})
        EXPECT_EQ(out.find(secret), std::string::npos) << secret;
    // The server still got them.
    EXPECT_EQ(server.commands()[2], b64("operator-name"));
}

TEST(MailDialogue, Base64LinesOfTheAttachment) {
    // 54 bytes fill a line of 72 characters. One byte more starts a second line with the padded 4
    // characters, 108 bytes give two full lines, and no bytes give no line at all.
    const struct {
        int count;
        std::vector<size_t> lineLengths;
    } table[] = {{3, {4}}, {54, {72}}, {55, {72, 4}}, {108, {72, 72}}, {0, {}}};
    for (const auto &row : table) {
        SCOPED_TRACE(row.count);
        // What the mail code writes to one end can be read from the other. The amounts are small
        // enough to wait in the socket buffer, so no reading thread is needed.
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        QV_Mail *mail = qv_mail_new();
        mail->socket = pair[0];
        std::string bytes(static_cast<size_t>(row.count), '\0');
        for (int i = 0; i < row.count; ++i) bytes[static_cast<size_t>(i)] = static_cast<char>(i * 7);
        EXPECT_EQ(qv_mail_write_base64(mail, bytes.data(), row.count), 0);
        // The test closes the descriptor itself, so it is taken out of the record before the
        // record is deleted.
        mail->socket = -1;
        qv_mail_delete(&mail);
        // Closing the writing end lets the read loop below reach the end of the data; otherwise it
        // would block.
        close(pair[0]);
        std::string got;
        char chunk[512];
        for (ssize_t n; (n = read(pair[1], chunk, sizeof chunk)) > 0;) got.append(chunk, static_cast<size_t>(n));
        close(pair[1]);
        std::vector<size_t> lengths;
        std::string joined;
        for (size_t start = 0; start < got.size();) {
            size_t end = got.find("\r\n", start);
            // The last line needs its CR LF as well. Going on without one would wrap start around
            // to 1 and repeat the loop without end.
            ASSERT_NE(end, std::string::npos);
            lengths.push_back(end - start);
            joined += got.substr(start, end - start);
            start = end + 2;
        }
        EXPECT_EQ(lengths, row.lineLengths);
        if (row.count > 0) {
            EXPECT_EQ(joined, b64(bytes));
        }
    }
    LogCapture log;
    // The record has never connected, so its socket is -1 and the write is refused with 1; port 25
    // is not contacted.
    Mail unconnected(25);
    EXPECT_EQ(qv_mail_write_base64(unconnected, "abc", 3), 1);
    EXPECT_TRUE(log.contains("qv_mail_write_base64: Bad Parameter"));
}

TEST(MailRecord, DefaultsSettersAndGetters) {
    QV_Mail *mail = qv_mail_new();
    ASSERT_NE(mail, nullptr);
    EXPECT_EQ(qv_mail_get_port(mail), 25);
    EXPECT_EQ(qv_mail_get_timeout(mail), 1000);
    EXPECT_EQ(qv_mail_get_socket(mail), -1);
    EXPECT_EQ(qv_mail_get_enabled(mail), 0);
    EXPECT_EQ(qv_mail_get_use_auth(mail), 0);
    EXPECT_STREQ(qv_mail_get_username_char(mail), "Kelvara");
    EXPECT_STREQ(qv_mail_get_password_char(mail), "");
    EXPECT_STREQ(qv_mail_get_subject_char(mail), "");
    EXPECT_EQ(qv_mail_get_last_error(mail), nullptr);
    EXPECT_EQ(qv_mail_get_image(mail), nullptr);
    EXPECT_STREQ(mail->semaphore.name.buffer, "mail");
    // The semaphore starts with a count of one: the first wait takes it, the second finds none and
    // times out at once, and the post puts it back.
    EXPECT_EQ(qv_semaphore_wait_timeout(&mail->semaphore, 0), 0);
    EXPECT_EQ(qv_semaphore_wait_timeout(&mail->semaphore, 0), QV_TIMEOUT);
    qv_semaphore_post(&mail->semaphore);

    EXPECT_EQ(qv_mail_set_message_char(mail, "one"), 0);
    EXPECT_EQ(qv_mail_append_message_char(mail, " two"), 0);
    QV_String three;
    qv_string_init_char(&three, " three");
    EXPECT_EQ(qv_mail_append_message(mail, &three), 0);
    EXPECT_EQ(qv_mail_set_subject(mail, &three), 0);
    // The string is released before the getters are read, so append and set must have copied its
    // text.
    qv_string_finish(&three);
    EXPECT_STREQ(qv_mail_get_message_char(mail), "one two three");
    EXPECT_STREQ(qv_mail_get_subject_char(mail), " three");

    LogCapture log;
    EXPECT_EQ(qv_mail_set_host_char(mail, nullptr), 1);
    EXPECT_EQ(qv_mail_set_port(nullptr, 1), 1);
    EXPECT_EQ(qv_mail_set_to(mail, nullptr), 1);
    EXPECT_TRUE(log.contains("qv_mail_set_host: Bad Parameter"));
    EXPECT_TRUE(log.contains("qv_mail_set_port: Bad Parameter"));
    // Getters accept a null record and answer with a fixed value: -1 for the port, 0 for the flag,
    // null for a text.
    EXPECT_EQ(qv_mail_get_port(nullptr), -1);
    EXPECT_EQ(qv_mail_get_use_auth(nullptr), 0);
    EXPECT_EQ(qv_mail_get_host_char(nullptr), nullptr);
    // Takes the address of the pointer, so that it can also set the caller's pointer to null.
    qv_mail_delete(&mail);
    EXPECT_EQ(mail, nullptr);
}

// ---- Text forms ----

TEST(MailText, CharsetAndTransferEncodingFollowTheText) {
    // A lone LF and a lone CR both become CR LF. Bytes outside ASCII switch the charset to utf-8
    // and the encoding to quoted-printable, where "=" has to become "=3D" and a space at the end
    // of a line "=20".
    const struct {
        const char *text;
        const char *charset;
        const char *encoding;
        const char *body;
    } table[] = {
        {"plain\nlines\r\nand\rends", "us-ascii", "7bit", "plain\r\nlines\r\nand\r\nends"},
        {"caf\xc3\xa9 = 2 \n", "utf-8", "quoted-printable", "caf=C3=A9 =3D 2=20\r\n"},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.text);
        QV_MailTextPart part = qv_mail_make_text_part(row.text);
        EXPECT_STREQ(part.charset, row.charset);
        EXPECT_STREQ(part.encoding, row.encoding);
        EXPECT_EQ(part.body, row.body);
    }
    // A line SMTP cannot carry goes quoted-printable, in lines of at most 76.
    QV_MailTextPart longLine = qv_mail_make_text_part(std::string(2000, 'a').c_str());
    EXPECT_STREQ(longLine.encoding, "quoted-printable");
    std::stringstream lines(longLine.body);
    // Counts the characters without the "=" that marks a soft line break. The text is nothing but
    // "a", so an "=" at a line end can be no content, and the sum has to come back to 2000.
    size_t total = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        EXPECT_LE(line.size(), 76u);
        total += line.size() - (line.back() == '=' ? 1 : 0);
    }
    EXPECT_EQ(total, 2000u);
    // Only the last blank of a line is encoded: the tab becomes "=09", and the space before it can
    // stay because it no longer ends the line.
    EXPECT_EQ(qv_mail_quoted_printable_line("end \t"), "end =09");
    // 75 characters and "=FF" would make 78, so the line is broken before the escape; the soft
    // break "=" is its 76th character. An escape must not be split over two lines.
    EXPECT_EQ(qv_mail_quoted_printable_line(std::string(75, 'b') + "\xff"), std::string(75, 'b') + "=\r\n=FF");
}

TEST(MailText, DotStuffingAndReplies) {
    // A dot is doubled at the start of a line, also on a last line without CR LF. The dot in "x."
    // stands at the end and stays single.
    EXPECT_EQ(qv_mail_dot_stuff(".\r\nx.\r\n..y\r\n."), "..\r\nx.\r\n...y\r\n..");
    EXPECT_EQ(qv_mail_dot_stuff("no dots"), "no dots");
    // The length of the first complete reply, or 0 while more has to be read. "250-a\r\n250
    // b\r\nextra" gives 7 + 7 = 14 and leaves "extra" in place. A line without a code counts as
    // complete too, and a bare LF also ends a line.
    const struct {
        const char *text;
        size_t length;
    } replies[] = {
        {"250 ok\r\n", 8},          {"250-a\r\n250 b\r\nextra", 14}, {"250-a\r\n250-b\r\n", 0},
        {"250\r\n", 5},            {"25", 0},                       {"garbage\n", 8},
        {"250-a\n250 b\n", 12},
    };
    for (const auto &row : replies) EXPECT_EQ(qv_mail_complete_reply_length(row.text), row.length) << row.text;
}

TEST(MailText, EnvelopeAddressesAndSubjects) {
    // Blanks around the address are dropped. Refused are an empty address, a bracket without its
    // partner, a blank inside, text after the closing bracket and a control character such as
    // 0x7f.
    const struct {
        const char *text;
        const char *address;  // null: refused
    } table[] = {
        {"a@b.example", "a@b.example"},  {"  a@b.example ", "a@b.example"}, {"Name <a@b.example>", "a@b.example"},
        {"<a@b.example>", "a@b.example"}, {"", nullptr},                    {"<>", nullptr},
        {"a@b.example>", nullptr},        {"<a@b.example", nullptr},        {"a b@c.example", nullptr},
        {"<a@b.example> x", nullptr},     {"a\x7f@b.example", nullptr},
    };
    for (const auto &row : table) {
        std::string address;
        EXPECT_EQ(qv_mail_envelope_address(row.text, &address), row.address != nullptr) << row.text;
        if (row.address != nullptr) {
            EXPECT_EQ(address, row.address) << row.text;
        }
    }
    std::string header;
    ASSERT_TRUE(qv_mail_subject_header("Alarm", &header));
    EXPECT_EQ(header, "Subject: Alarm");
    // 30 two-byte characters: two encoded words, the split between characters.
    std::string accented;
    for (int i = 0; i < 30; ++i) accented += "\xc3\xa9";
    ASSERT_TRUE(qv_mail_subject_header(accented.c_str(), &header));
    // The first word takes 44 of the 60 bytes, which is 22 characters and 60 in Base64, 72 with
    // the frame around it; an encoded word may have 75. A 45th byte would still fit in the same
    // Base64 length but would cut a character in two.
    EXPECT_EQ(header, "Subject: =?utf-8?B?" + b64(accented.substr(0, 44)) + "?=\r\n =?utf-8?B?" + b64(accented.substr(44)) +
                          "?=");
    // From and To: a display name of other than ASCII as encoded words, the address as it is.
    const struct {
        const char *value, *header;
    } addresses[] = {
        {"Guard Room <guard@site.example>", "To: Guard Room <guard@site.example>"},
        {"gu\xc3\xa9rin@site.example", "To: gu\xc3\xa9rin@site.example"},
        {"Gu\xc3\xa9rin <g@site.example>", "To: =?utf-8?B?R3XDqXJpbg==?= <g@site.example>"},
        {" \"Gu\xc3\xa9rin\" <g@site.example>", "To: =?utf-8?B?R3XDqXJpbg==?= <g@site.example>"},
    };
    // The quotes around a display name, and a blank before them, are gone before encoding, so the
    // last two rows give the same header.
    for (const auto &a : addresses) {
        ASSERT_TRUE(qv_mail_address_header("To", a.value, &header));
        EXPECT_EQ(header, a.header) << a.value;
    }
    // A long display name is split and folded like the subject, and the address follows the last
    // encoded word on the same line.
    ASSERT_TRUE(qv_mail_address_header("From", (accented + " <a@b.example>").c_str(), &header));
    EXPECT_EQ(header, "From: =?utf-8?B?" + b64(accented.substr(0, 44)) + "?=\r\n =?utf-8?B?" + b64(accented.substr(44)) +
                          "?= <a@b.example>");
    const std::string b1 = qv_mail_make_boundary();
    const std::string b2 = qv_mail_make_boundary();
    EXPECT_NE(b1, b2);
    // Twelve dashes and 24 capital letters.
    ASSERT_EQ(b1.size(), 36u);
    EXPECT_EQ(b1.substr(0, 12), std::string(12, '-'));
    for (char c : b1.substr(12)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << b1;
}

// ---- Against a real SMTP server ----

namespace {

// A python with aiosmtpd, or "".
std::string find_python() {
    // The import is tried for real, since a python without the module would be no use. The
    // system's python is preferred to the first one on the PATH.
    for (const char *candidate : {"/usr/bin/python3", "python3"}) {
        std::string command = std::string(candidate) + " -c 'import aiosmtpd' >/dev/null 2>&1";
        if (system(command.c_str()) == 0) return candidate;
    }
    return "";
}

std::string fixture(const char *name) {
    // Without the variable the path is relative, so the tests then have to run from the folder
    // that holds tests/fixtures.
    const char *root = getenv("QV_TEST_FIXTURES");
    return std::string(root != nullptr ? root : "tests/fixtures") + "/mail/" + name;
}

void write_file(const fs::path &path, const std::string &content) {
    // The temporary stream closes at the end of the statement, so the content is written out
    // before the next step. Binary mode leaves the line ends as they are.
    std::ofstream(path, std::ios::binary) << content;
}

// Returns what the command prints, or nothing if it cannot be started. The exit status is dropped,
// so callers have to judge by the output.
std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char chunk[512];
    for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, n);
    pclose(pipe);
    return out;
}

// The real server for one test: started in a fresh folder, stopped when it goes.
class RealServer {
public:
    explicit RealServer(const std::string &python) {
        // mkdtemp writes the chosen name into this array, so it cannot be a string constant. If it
        // fails, the port stays 0, which callers check.
        char pattern[] = "/tmp/qv_mail_XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder_ = pattern;
        // Error output is joined in, so when the script fails to start, its first line ends up in
        // startError_.
        pipe_ = popen((python + " " + fixture("smtp_sink.py") + " " + folder_.string() + " 2>&1").c_str(), "r");
        char line[512] = "";
        // fgets blocks until the script prints its first line. "PORT 2525" gives 2525, and
        // anything else leaves the port at 0.
        if (pipe_ != nullptr && fgets(line, sizeof line, pipe_) != nullptr && strncmp(line, "PORT ", 5) == 0)
            port_ = atoi(line + 5);
        else
            startError_ = line;
    }
    ~RealServer() {
        // The server has to be gone before its folder is removed. The error code keeps a failed
        // removal from throwing out of the destructor.
        stop();
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    void stop() {
        // Makes a second call harmless: the destructor calls this again after a test has already
        // stopped the server.
        if (pipe_ == nullptr) return;
        write_file(folder_ / "stop", "");
        // Waits for the script to exit, so the files it writes are complete when stop() returns.
        pclose(pipe_);
        pipe_ = nullptr;
    }
    int port() const { return port_; }
    const std::string &startError() const { return startError_; }
    const fs::path &folder() const { return folder_; }

private:
    fs::path folder_;
    FILE *pipe_ = nullptr;
    int port_ = 0;
    std::string startError_;
};

}  // namespace

class MailRealServer : public ::testing::Test {
protected:
    void SetUp() override {
        python_ = find_python();
        // A skip in SetUp also keeps the test body from running, so the tests below can rely on
        // python_ being set.
        if (python_.empty())
            GTEST_SKIP() << "SKIPPED LOUDLY: no python3 with aiosmtpd (Debian python3-aiosmtpd); the mail sender is "
                            "not checked against a real SMTP server";
    }
    // Sends through a fresh real server and has python's email package check the message.
    // The JPEG the send stored in the picture (its scale-1 encoding), written where the check looks.
    using AfterSend = std::function<void(const fs::path &folder)>;
    // The caller fills in the message fields; host, port and time-out are set here. The fields are
    // stored before the send for the checking script, the server is stopped before its files are
    // read, and afterSend runs in between to add more files for the check.
    void send_and_check(QV_Mail *mail, const std::string &expectedEnvelope, const AfterSend &afterSend = nullptr) {
        RealServer server(python_);
        // A failed ASSERT leaves this function only, so the calling test still goes on to delete
        // its mail.
        ASSERT_GT(server.port(), 0) << server.startError();
        qv_mail_set_host_char(mail, "127.0.0.1");
        qv_mail_set_port(mail, server.port());
        qv_mail_set_timeout(mail, 5000);
        const fs::path &folder = server.folder();
        write_file(folder / "subject.txt", qv_mail_get_subject_char(mail));
        write_file(folder / "from.txt", qv_mail_get_from_char(mail));
        write_file(folder / "to.txt", qv_mail_get_to_char(mail));
        write_file(folder / "text.txt", qv_mail_get_message_char(mail));
        LogCapture log;
        ASSERT_EQ(qv_mail_send(mail), 0) << qv_mail_get_last_error(mail);
        server.stop();
        if (afterSend) afterSend(folder);
        EXPECT_EQ(run("cat " + (folder / "envelope1.txt").string()), expectedEnvelope);
        // On a failure the script's own output, errors included, stands in the comparison and
        // shows what differed.
        EXPECT_EQ(run(python_ + " " + fixture("check_mail.py") + " " + folder.string() + " 1 2>&1"), "PASS\n");
    }
    std::string python_;
};

TEST_F(MailRealServer, AuthenticatedMessageWithDotLinesAndUtf8) {
    QV_Mail *mail = qv_mail_new();
    qv_mail_set_from_char(mail, "Alarme cam\xc3\xa9ra <alarm@site.example>");
    qv_mail_set_to_char(mail, "guard@site.example");
    // The literal is cut before "e nord-est" because "e" is a hexadecimal digit and would
    // otherwise be read as part of the escape \xa9. The text below is cut for the same reason.
    qv_mail_set_subject_char(mail, "Alarme cam\xc3\xa9ra 3 \xe2\x80\x94 zone d'entr\xc3\xa9" "e nord-est du b\xc3\xa2timent");
    // Puts the hard cases into one text: lines of dots, an "=", a blank at a line end, a line
    // beyond SMTP's limit of 998 characters and a last line without an end.
    const std::string text = "Intrusion d\xc3\xa9tect\xc3\xa9" "e.\n.\n..\nfin = end \n" + std::string(1200, 'z');
    qv_mail_set_message_char(mail, text.c_str());
    qv_mail_set_username_char(mail, "alarm");
    qv_mail_set_password_char(mail, "s3cret");
    qv_mail_set_use_auth(mail, 1);
    send_and_check(mail, "alarm@site.example\nguard@site.example\nauth:alarm\n");
    qv_mail_delete(&mail);
}

TEST_F(MailRealServer, PlainAsciiMessageWithHelo) {
    QV_Mail *mail = qv_mail_new();
    // A new record comes with a user name already set, so it is cleared for a send without a
    // login.
    qv_mail_set_username_char(mail, "");
    qv_mail_set_from_char(mail, "alarm@site.example");
    qv_mail_set_to_char(mail, "Guard Room <guard@site.example>");
    qv_mail_set_subject_char(mail, "Camera 3 lost video");
    // This text already has CR LF line ends, which have to arrive as they are and not doubled.
    qv_mail_set_message_char(mail, "Video lost at 10:42.\r\n.\r\nCheck the cable.");
    send_and_check(mail, "alarm@site.example\nguard@site.example\nnoauth\n");
    qv_mail_delete(&mail);
}

TEST_F(MailRealServer, PictureArrivesAsInlineJpeg) {
    QV_Image picture{};
    QV_ImageSize size{};
    qv_image_size_init(&size, 64, 48, 3);
    ASSERT_EQ(qv_image_init(&picture, &size, 2, nullptr, 1), 0);
    // Gives the three bytes of a pixel different gradients, so the picture is not one flat colour.
    // The largest values, 252, 235 and 110, fit in a byte.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            unsigned char *p = qv_image_pixel(&picture, x, y);
            p[0] = static_cast<unsigned char>(x * 4);
            p[1] = static_cast<unsigned char>(y * 5);
            p[2] = static_cast<unsigned char>((x + y) & 0xFF);
        }
    QV_Mail *mail = qv_mail_new();
    qv_mail_set_username_char(mail, "");
    qv_mail_set_from_char(mail, "alarm@site.example");
    qv_mail_set_to_char(mail, "guard@site.example");
    qv_mail_set_subject_char(mail, "Alarm with picture");
    qv_mail_set_message_char(mail, "See the picture.\n.\nEnd.");
    // The record keeps a pointer to this picture, and the send stores the JPEG in it, so the
    // picture has to live until the mail is deleted.
    qv_mail_set_image(mail, &picture, 80, 0);
    // Runs after the send, since the JPEG does not exist before it, and ahead of the checking
    // script, which needs picture.jpg in the folder.
    send_and_check(mail, "alarm@site.example\nguard@site.example\nnoauth\n", [&](const fs::path &folder) {
        ASSERT_NE(picture.jpegs, nullptr);
        const QV_JpegImage &jpeg = picture.jpegs[0];
        ASSERT_GT(jpeg.bytes, 0);
        write_file(folder / "picture.jpg", std::string(reinterpret_cast<const char *>(jpeg.data), jpeg.bytes));
    });
    qv_mail_delete(&mail);
    qv_image_finish(&picture);
}

// A greeting dripped a byte every 15 ms, each well inside the 100 ms read time-out, 12 s in all:
// the reply reader gives up at its whole-reply deadline (10 s here) instead of waiting for it.
TEST(MailDialogue, DrippedReplyMeetsTheWholeReplyDeadline) {
    ScriptedServer server;
    const std::string greeting = "220 " + std::string(800, 'x') + "\r\n";
    // The ready-made greeting has to go first, or it would be sent complete ahead of the slow one.
    server.greeting.chunks.clear();
    for (char c : greeting) server.greeting.chunks.emplace_back(1, c);
    server.start();
    Mail mail(server.port());
    qv_mail_set_timeout(mail, 100);
    EXPECT_EQ(qv_mail_send(mail), 4);
    ASSERT_NE(qv_mail_get_last_error(mail), nullptr);
    EXPECT_STREQ(qv_mail_get_last_error(mail), "SMTP Connection failed");
    // The client has hung up by now, but the server still works through its remaining chunks, so
    // this takes until the 12 seconds are over.
    server.join();
    EXPECT_TRUE(server.commands().empty()) << "nothing was sent after the greeting";
}
