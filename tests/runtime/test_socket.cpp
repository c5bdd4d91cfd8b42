// Sockets, buffered input and the worker-thread list.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "runtime/QVSocket.h"

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock ignores changes of the system time. The cast cuts fractions, so 89.9 ms counts
// as 89.
long long elapsed_ms(Clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

// A connected socket pair; the test writes to peer and reads from ours.
struct Pair {
    // -1 marks an end that is not open, which the destructor skips.
    int ours = -1;
    int peer = -1;
    Pair() {
        int fds[2];
        // EXPECT is used because an ASSERT returns from its function, which a constructor does not
        // allow.
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ours = fds[0];
        peer = fds[1];
    }
    ~Pair() {
        if (ours >= 0) close(ours);
        if (peer >= 0) close(peer);
    }
    // A short write counts as a failure, and with nobody reading yet a large one would block, so
    // the bytes must fit in the socket's buffer. The ASSERT leaves this method, not the calling
    // test.
    void send(const std::string &bytes) const { ASSERT_EQ(write(peer, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }
    void close_peer() {
        close(peer);
        // Without the reset the destructor would close the number a second time, and by then it
        // could belong to another descriptor.
        peer = -1;
    }
};

// A pipe read as a file descriptor, fed in whole and closed.
struct Feed {
    int readEnd = -1;
    explicit Feed(const std::string &bytes) {
        int fds[2];
        EXPECT_EQ(pipe(fds), 0);
        // Nothing reads the pipe yet, so the bytes must fit in its capacity or the constructor
        // would block. The largest feed here is 5005 bytes.
        EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
        // Closing the write end makes the reader see the end of data after the last byte instead
        // of waiting for more.
        close(fds[1]);
        readEnd = fds[0];
    }
    ~Feed() { close(readEnd); }
};

}  // namespace

TEST(BufferedInput, HeaderEnds) {
    struct Case {
        const char *bytes;
        QV_Status status;
        const char *header;
    };
    // The header includes its closing blank line and stops there. The first case returns 15 + 2 +
    // 4 + 2 + 2 = 25 bytes and leaves "body" out.
    const Case cases[] = {
        {"HTTP/1.1 200 OK\r\nA: 1\r\n\r\nbody", QV_OK, "HTTP/1.1 200 OK\r\nA: 1\r\n\r\n"},
        {"HTTP/1.1 200 OK\nA: 1\n\nbody", QV_OK, "HTTP/1.1 200 OK\nA: 1\n\n"},
        {"A\r\n\nbody", QV_OK, "A\r\n\n"},
        // "\r\n" after a line ending in "\n" alone does not end it; the end of data does.
        {"A\n\r\nB\n", QV_END_OF_FILE, "A\n\r\nB\n"},
        // A newline-only first line does not end it.
        {"\nA\n\n", QV_OK, "\nA\n\n"},
        {"\r\n\r\n", QV_OK, "\r\n\r\n"},
    };
    for (const Case &c : cases) {
        Feed feed(c.bytes);
        QV_BufferedInput input;
        // The third argument is 0 for the pipes and 1 for the sockets in these tests; the last one
        // is the time-out in milliseconds.
        ASSERT_EQ(qv_buffered_input_init(&input, feed.readEnd, 0, 1000), QV_OK);
        char header[256];
        // The length goes in as the buffer's size and comes out as the number of bytes stored,
        // without the terminator. It must therefore be set again before a further call.
        int length = sizeof header;
        EXPECT_EQ(qv_buffered_input_read_header(&input, header, &length), c.status) << c.bytes;
        EXPECT_EQ(std::string(header, static_cast<size_t>(length)), c.header) << c.bytes;
        EXPECT_EQ(strlen(header), static_cast<size_t>(length));
    }
}

TEST(BufferedInput, HeaderThatFillsTheBufferStops) {
    Feed feed("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n");
    QV_BufferedInput input;
    qv_buffered_input_init(&input, feed.readEnd, 0, 1000);
    char header[20];
    int length = sizeof header;
    EXPECT_EQ(qv_buffered_input_read_header(&input, header, &length), QV_OUTPUT_BUFFER_FULL);
    // One of the 20 bytes is kept for the terminator. The 19 stored are the first line's 17, with
    // its "\r\n", and 2 of the next line.
    EXPECT_EQ(length, 19);
}

TEST(BufferedInput, LinesLongerThanTheBufferAndTheEnd) {
    std::string text = std::string(30, 'x') + "\nshort\r\ntail";
    Feed feed(text);
    QV_BufferedInput *input = nullptr;
    // Create allocates the record, where init fills one that the caller owns. It pairs with the
    // delete below, which takes the pointer's address in order to null it.
    ASSERT_EQ(qv_buffered_input_create(&input, feed.readEnd, 0, 1000), QV_OK);
    char line[16];
    int length = sizeof line;
    EXPECT_EQ(qv_buffered_input_read_line(line, input, &length), QV_OUTPUT_BUFFER_FULL);
    EXPECT_EQ(length, 15);
    EXPECT_EQ(std::string(line), std::string(15, 'x'));
    length = sizeof line;
    // The 30 x's take two reads of 15. The second fills the buffer before the newline is seen, so
    // it reports full again and the third read gets "\n" alone.
    EXPECT_EQ(qv_buffered_input_read_line(line, input, &length), QV_OUTPUT_BUFFER_FULL);
    length = sizeof line;
    EXPECT_EQ(qv_buffered_input_read_line(line, input, &length), QV_OK);
    EXPECT_STREQ(line, "\n");
    // Chomp takes the '\n' only.
    length = sizeof line;
    EXPECT_EQ(qv_buffered_input_read_line_chomp(line, input, &length), QV_OK);
    EXPECT_STREQ(line, "short\r");
    EXPECT_EQ(length, 6);
    // The end of data still stores and counts what came before it.
    length = sizeof line;
    EXPECT_EQ(qv_buffered_input_read_line(line, input, &length), QV_END_OF_FILE);
    EXPECT_STREQ(line, "tail");
    EXPECT_EQ(length, 4);
    length = sizeof line;
    // Reading past the end may be repeated: the status stays the same, and a length of 0 shows
    // that nothing came before it.
    EXPECT_EQ(qv_buffered_input_read_line(line, input, &length), QV_END_OF_FILE);
    EXPECT_EQ(length, 0);
    qv_buffered_input_delete(&input);
    EXPECT_EQ(input, nullptr);
}

TEST(BufferedInput, ExactReadsAcrossRefillsAndDirectReads) {
    std::string body;
    // The letters repeat every 26 bytes and 4000 is no multiple of 26, so a block that is lost,
    // doubled or put in the wrong place shows in the final comparison.
    for (int i = 0; i < 5000; ++i) body += static_cast<char>('a' + i % 26);
    Feed feed("head\n" + body);
    QV_BufferedInput input;
    qv_buffered_input_init(&input, feed.readEnd, 0, 1000);
    char line[16];
    int length = sizeof line;
    ASSERT_EQ(qv_buffered_input_read_line(line, &input, &length), QV_OK);
    std::vector<char> out(6000);
    length = 4000;
    ASSERT_EQ(qv_buffered_input_read(&input, out.data(), &length), QV_OK);
    EXPECT_EQ(length, 4000);
    // 1000 of the 5000 bytes are left, so asking for 2000 reaches the end. The status says so, and
    // the length tells how many bytes did arrive.
    length = 2000;
    EXPECT_EQ(qv_buffered_input_read(&input, out.data() + 4000, &length), QV_END_OF_FILE);
    EXPECT_EQ(length, 1000);
    EXPECT_EQ(std::string(out.data(), 5000), body);
}

TEST(BufferedInput, AvailableWaitsBrieflyForMore) {
    Pair pair;
    // One send carries the line of 923 + 1 = 924 bytes and the 100 after it, 1024 together, so the
    // line read can leave the rest in the buffer.
    pair.send(std::string(923, 'h') + "\n" + std::string(100, 'b'));
    QV_BufferedInput input;
    qv_buffered_input_init(&input, pair.ours, 1, 5000);
    char line[1024];
    int length = sizeof line;
    ASSERT_EQ(qv_buffered_input_read_line(line, &input, &length), QV_OK);
    ASSERT_EQ(length, 924);
    // 100 buffered, 300 wanted: the further read waits 20 ms, not the record's 5 s.
    char out[300];
    length = sizeof out;
    auto start = Clock::now();
    EXPECT_EQ(qv_buffered_input_read_available(&input, out, &length), QV_OK);
    EXPECT_EQ(length, 100);
    // The bound lies well between the short wait of 20 ms and the record's 5 s, so a slow machine
    // passes and the wrong wait does not.
    EXPECT_LT(elapsed_ms(start), 2000);
    // Nothing buffered: it waits for the next bytes.
    std::thread writer([&] {
        // The bytes come after 50 ms, later than the 20 ms short wait, so a call that used that
        // wait with an empty buffer would return too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pair.send("later");
    });
    length = sizeof out;
    EXPECT_EQ(qv_buffered_input_read_available(&input, out, &length), QV_OK);
    writer.join();
    EXPECT_EQ(std::string(out, static_cast<size_t>(length)), "later");
    // A peer that closed reads as the end.
    pair.close_peer();
    length = sizeof out;
    EXPECT_EQ(qv_buffered_input_read_available(&input, out, &length), QV_END_OF_FILE);
    length = sizeof out;
    // The end is lasting: another kind of read on the same record reports it too.
    EXPECT_EQ(qv_buffered_input_read_line(out, &input, &length), QV_END_OF_FILE);
}

TEST(BufferedInput, SocketTimeOutIsTheEnd) {
    Pair pair;
    QV_BufferedInput input;
    qv_buffered_input_init(&input, pair.ours, 1, 30);
    char line[64];
    int length = sizeof line;
    // The peer stays open and silent, so the 30 ms limit is what ends the read. The status alone
    // does not tell a caller a time-out from a closed peer.
    EXPECT_EQ(qv_buffered_input_read_line(line, &input, &length), QV_END_OF_FILE);
    EXPECT_EQ(qv_buffered_input_init(&input, -1, 1, 30), QV_BAD_PARAMETER);
}

TEST(Socket, WriteAllAndReadAll) {
    Pair pair;
    std::string big(3 << 20, 'z');
    std::string got(big.size(), '\0');
    // 3 MB is more than a socket normally holds, so the write needs a reader at the same time; in
    // one thread it would block for good. The text has its full size beforehand, as the thread
    // writes straight into it.
    std::thread reader([&] { EXPECT_EQ(qv_socket_read_all(pair.peer, got.data(), static_cast<int>(got.size())), QV_OK); });
    EXPECT_EQ(qv_socket_write_all(pair.ours, big.data(), static_cast<int>(big.size())), QV_OK);
    // The join comes before the comparison because the reader may still be storing bytes when the
    // writer returns.
    reader.join();
    EXPECT_EQ(got, big);

    // A peer that is gone: the write fails (no SIGPIPE) and is logged.
    LogCapture log;
    pair.close_peer();
    EXPECT_EQ(qv_socket_write_all(pair.ours, big.data(), static_cast<int>(big.size())), QV_EXTERNAL_ERROR);
    EXPECT_TRUE(log.contains("writing to socket"));
    // The quiet form gives the same status for the dead peer.
    EXPECT_EQ(qv_socket_write_all_quiet(pair.ours, "x", 1), QV_EXTERNAL_ERROR);
}

TEST(Socket, ReadAndPoll) {
    Pair pair;
    char buffer[16];
    // A time-out gives 0, and so does a connection that was shut down, as the client and server
    // test shows.
    EXPECT_EQ(qv_socket_read(pair.ours, 10, buffer, sizeof buffer), 0);
    QV_SocketPoll poll{pair.ours, QV_POLL_READ, 0};
    EXPECT_EQ(qv_socket_poll(&poll, 10), 0);
    pair.send("abc");
    // The entry is built anew so that an answer left from the poll before cannot pass for a new
    // one.
    poll = QV_SocketPoll{pair.ours, QV_POLL_READ, 0};
    EXPECT_EQ(qv_socket_poll(&poll, 1000), 1);
    EXPECT_EQ(poll.revents, QV_POLL_READ);
    // This read also takes the last waiting byte, so the next poll has nothing readable to report
    // beside the write bit.
    EXPECT_EQ(qv_socket_read(pair.ours, 1000, buffer, sizeof buffer), 3);
    // Writable only: bit 1 asked (which also asks readable), bit 1 answered.
    poll = QV_SocketPoll{pair.ours, QV_POLL_WRITE, 0};
    EXPECT_EQ(qv_socket_poll(&poll, 1000), 1);
    EXPECT_EQ(poll.revents, QV_POLL_WRITE);
    // No socket: sleeps the time-out.
    poll = QV_SocketPoll{-1, QV_POLL_READ, 0};
    EXPECT_EQ(qv_socket_poll(&poll, 5), 0);
}

TEST(Socket, SelectCapsAndWarnsOnce) {
    LogCapture log;
    Pair pair;
    pair.send("x");
    // The 600 entries name the same socket, and their answer field starts at 7, a mark that shows
    // later which entries the call did not touch.
    std::vector<QV_SelectEntry> entries(600, QV_SelectEntry{static_cast<uint32_t>(pair.ours), QV_SELECT_READ, 7, 0});
    // The result counts ready sockets, not entries: 512 entries are answered but they share one
    // descriptor. The cap leaves 600 - 512 = 88 entries out.
    EXPECT_EQ(qv_select(entries.data(), 600, 1000), 1);
    EXPECT_TRUE(log.contains("qv_select: too many sockets (600). increase FD_SETSIZE (512) in SocketWin32.c. Will "
                             "ignore last 88 sockets in select list."));
    EXPECT_EQ(entries[0].revents, static_cast<uint32_t>(QV_SELECT_READ));
    EXPECT_EQ(entries[511].revents, static_cast<uint32_t>(QV_SELECT_READ));
    EXPECT_EQ(entries[512].revents, 7u);  // ignored, untouched
    log.clear();
    // The byte is still unread, so the socket is ready again. What differs is that the warning is
    // not repeated.
    EXPECT_EQ(qv_select(entries.data(), 600, 1000), 1);
    EXPECT_FALSE(log.contains("too many sockets"));
    EXPECT_EQ(qv_select(entries.data(), 0, 0), -1);
    EXPECT_TRUE(log.contains("qv_select: numSockets <= 0"));
}

TEST(Socket, ClientAndServer) {
    // With -1 the system picks a free port, which the call writes back, so the test depends on no
    // fixed number.
    int port = -1;
    int server = qv_socket_open_server(&port, 0);
    ASSERT_GE(server, 0);
    ASSERT_GT(port, 0);
    int client = qv_socket_open_client("127.0.0.1", port, 65536);
    ASSERT_GE(client, 0);
    // The connect above could finish without this accept because the listener's backlog holds the
    // connection. That lets one thread play both sides.
    int accepted = accept(server, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(qv_socket_peer_is_localhost(accepted), 1);
    EXPECT_EQ(qv_socket_write_all(client, "ping", 4), QV_OK);
    // The zeros end the text: four bytes are read, and the comparison below needs a terminator
    // after them.
    char buffer[8] = {};
    EXPECT_EQ(qv_socket_read_all(accepted, buffer, 4), QV_OK);
    EXPECT_STREQ(buffer, "ping");
    // Shutdown wakes a reader blocked without limit.
    std::thread reader([&] { EXPECT_EQ(qv_socket_read(client, -1, buffer, sizeof buffer), 0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The socket is shut down first and closed after the join. Closing it under a blocked reader
    // need not wake that reader, and the number could be reused meanwhile.
    qv_socket_shutdown(client);
    reader.join();
    qv_socket_close(client);
    qv_socket_close(accepted);

    // The port is taken: the second server fails with -1.
    LogCapture log;
    // A copy is passed because the call may write to its port, and the real one is needed further
    // down.
    int again = port;
    EXPECT_EQ(qv_socket_open_server(&again, 0), -1);
    EXPECT_TRUE(log.contains("Bind failed"));
    // A port beyond 16 bits is refused, not cut to the listening one.
    const int wide = qv_socket_open_client("127.0.0.1", port + 65536, 0);
    EXPECT_EQ(wide, -1);
    if (wide >= 0) qv_socket_close(wide);
    int widePort = port + 65536;
    const int wideServer = qv_socket_open_server(&widePort, 0);
    EXPECT_EQ(wideServer, -1);
    if (wideServer >= 0) qv_socket_close(wideServer);
    // The listener must be gone before the next check, which expects the same port to refuse a
    // connection.
    qv_socket_close(server);
    // Nothing listens there now.
    EXPECT_EQ(qv_socket_open_client("127.0.0.1", port, 0), -1);
    EXPECT_EQ(qv_socket_open_client(nullptr, port, 0), -1);
    EXPECT_EQ(qv_socket_open_client("127.0.0.1", 0, 0), -1);
}

TEST(Socket, ConnectGivesUpWhenCancelled) {
    // A listener that never accepts, with its backlog filled, leaves further connects pending.
    int port = -1;
    int server = qv_socket_open_server(&port, 0);
    ASSERT_GE(server, 0);
    // The filler connections stay open until the end, since closing them could free places in the
    // backlog.
    std::vector<int> fillers;
    std::atomic<bool> cancel{false};
    // The lambda captures nothing, so it converts to a plain function pointer; the flag reaches it
    // through the context argument instead.
    auto cancelled = [](void *flag) -> int { return static_cast<std::atomic<bool> *>(flag)->load() ? 1 : 0; };
    bool pending = false;
    for (int i = 0; i < 64 && !pending; ++i) {
        auto start = Clock::now();
        int s = qv_socket_open_client_ex("127.0.0.1", port, 0, 100, cancelled, &cancel);
        // A connect that fails after about the full 100 ms was pending; 10 ms are allowed for
        // timing. One that fails at once does not count, and the loop tries again.
        if (s >= 0) fillers.push_back(s);
        else pending = elapsed_ms(start) >= 90;
    }
    if (pending) {
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancel = true;
        });
        auto start = Clock::now();
        EXPECT_EQ(qv_socket_open_client_ex("127.0.0.1", port, 0, 10000, cancelled, &cancel), -1);
        // The flag is set after 50 ms, so an end within 2 s shows that the cancel was seen and not
        // the 10 s limit.
        EXPECT_LT(elapsed_ms(start), 2000);
        canceller.join();
    }
    for (int s : fillers) qv_socket_close(s);
    qv_socket_close(server);
    // The skip comes after the sockets are closed, because it leaves the test at once.
    if (!pending) GTEST_SKIP() << "the system accepted every connect; no pending connect to cancel";
}

TEST(Socket, AddressTexts) {
    LogCapture log;
    char text[64];
    EXPECT_EQ(qv_socket_get_ipaddr("10.1.2.3", text, sizeof text), QV_OK);
    EXPECT_STREQ(text, "10.1.2.3");
    EXPECT_EQ(qv_socket_get_ipaddr(nullptr, text, sizeof text), QV_BAD_PARAMETER);
    EXPECT_TRUE(log.contains("qv_socket_get_ipaddr: NULL host"));
    char name[256];
    EXPECT_EQ(qv_socket_get_local_hostname(name, sizeof name), 0);
    EXPECT_GT(strlen(name), 0u);
    uint8_t bytes[4] = {1, 2, 3, 4};
    uint8_t reversed[4];
    qv_copy_reversed(reversed, bytes, 4);
    // {1, 2, 3, 4} becomes {4, 3, 2, 1}. Source and target are separate arrays here.
    EXPECT_EQ(reversed[0], 4);
    EXPECT_EQ(reversed[3], 1);
}

namespace {

struct ListWorker {
    std::atomic<bool> release{false};
    // The counter belongs to the test and is shared by its workers, so it must outlive their
    // threads.
    std::atomic<int> *ended;
};

unsigned list_worker_main(void *argument) {
    QV_SocketThreadRecord *record = static_cast<QV_SocketThreadRecord *>(argument);
    ListWorker *worker = static_cast<ListWorker *>(record->user.load());
    while (!worker->release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count goes up before the record is given up, so a test that sees it may still find the
    // record unfinished.
    worker->ended->fetch_add(1);
    // This is the last use of the record, since after it the record may be freed.
    qv_socket_thread_record_exit(record);
    return 0;
}

QV_SocketThreadRecord *start_worker(QV_SocketThreadList *list, ListWorker *worker, const char *name) {
    // -1 stands for no socket: these workers are released by their flag, not by a shutdown.
    QV_SocketThreadRecord *record = qv_socket_thread_record_create(-1, worker);
    EXPECT_NE(record, nullptr);
    EXPECT_EQ(qv_thread_init(&record->thread, name), QV_OK);
    EXPECT_EQ(qv_thread_create(&record->thread, record, list_worker_main), QV_OK);
    // The record joins the list after its thread has started. The worker is still waiting for its
    // release then, so it cannot end before it is listed.
    EXPECT_EQ(qv_socket_thread_list_add(list, record), QV_OK);
    return record;
}

}  // namespace

TEST(SocketThreadList, PruneForeachAndFinish) {
    std::atomic<int> ended{0};
    ListWorker a{{false}, &ended};
    ListWorker b{{false}, &ended};
    QV_SocketThreadList list;
    ASSERT_EQ(qv_socket_thread_list_init(&list), QV_OK);
    start_worker(&list, &a, "worker-a");
    start_worker(&list, &b, "worker-b");
    // Adding null is accepted and adds no entry, as the count of 1 below confirms.
    EXPECT_EQ(qv_socket_thread_list_add(&list, nullptr), QV_OK);

    a.release = true;
    while (ended.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    auto start = Clock::now();
    int visited = 0;
    // Worker a counts itself before its record is marked as ended, so one prune could come too
    // early. The loop prunes until one record is left or 5 s have passed.
    do {
        qv_socket_thread_list_prune(&list);
        visited = 0;
        qv_socket_thread_list_foreach(&list, [](void *count, QV_SocketThreadRecord *) { ++*static_cast<int *>(count); },
                                      &visited);
    } while (visited != 1 && elapsed_ms(start) < 5000);
    EXPECT_EQ(visited, 1);

    std::thread releaser([&] {
        // The delay lets the finish begin while b still runs, so it has to wait for the thread.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        b.release = true;
    });
    EXPECT_EQ(qv_socket_thread_list_finish(&list, 5000), QV_OK);
    EXPECT_EQ(ended.load(), 2);
    releaser.join();
}

TEST(SocketThreadList, ThreadOutlivingTheFinishIsLeftAndCleansUp) {
    LogCapture log;
    std::atomic<int> ended{0};
    ListWorker stuck{{false}, &ended};
    QV_SocketThreadList list;
    ASSERT_EQ(qv_socket_thread_list_init(&list), QV_OK);
    start_worker(&list, &stuck, "stuck-worker");
    auto start = Clock::now();
    // The status is QV_OK although the thread is still running; the log is what tells of it.
    EXPECT_EQ(qv_socket_thread_list_finish(&list, 50), QV_OK);
    EXPECT_LT(elapsed_ms(start), 2000);
    EXPECT_TRUE(log.contains("Socket -1 thread stuck-worker hung? Killing..."));
    EXPECT_TRUE(log.contains("did not stop; left running"));
    // The record stays valid for the thread, which frees it when it ends.
    stuck.release = true;
    while (ended.load() < 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The count rises shortly before the thread gives up its record. The pause gives it time for
    // that step before the log capture and the test's variables go.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(qv_socket_thread_list_prune(nullptr), QV_BAD_PARAMETER);
}
