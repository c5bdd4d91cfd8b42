// kelvara-demo-server: the demo server on 127.0.0.1, on a free port it prints ("port N") and, with
// --port-file, writes to a file; it runs until it is ended (SIGTERM or SIGINT).
//   kelvara-demo-server [--fixtures DIR] [--port-file FILE]
// With QV_DEMO_PASSWORD set, every request must carry the login of user "demo" with that password.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "DemoServer.h"

int main(int argc, char **argv) {
    std::string folder = QV_DEMO_FIXTURES;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--fixtures") == 0 && i + 1 < argc) {
            folder = argv[++i];
        } else if (std::strcmp(argv[i], "--port-file") == 0 && i + 1 < argc) {
            portFile = argv[++i];
        } else {
            std::fprintf(stderr, "usage: %s [--fixtures DIR] [--port-file FILE]\n", argv[0]);
            return 2;
        }
    }
    // The signals that end it are waited for, never delivered to a thread of the server.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGINT);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);

    const char *password = std::getenv("QV_DEMO_PASSWORD");
    qvtest::DemoServer demo(folder, "demo", password != nullptr ? password : "");
    if (!demo.ok()) {
        std::fprintf(stderr, "kelvara-demo-server: %s\n", demo.error().c_str());
        return 1;
    }
    if (!portFile.empty()) {
        // Whole once it exists: written beside, then renamed.
        std::string temporary = portFile + ".part";
        std::ofstream(temporary) << demo.port() << "\n";
        std::rename(temporary.c_str(), portFile.c_str());
    }
    std::printf("port %d\n", demo.port());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    std::fprintf(stderr, "kelvara-demo-server: ended by signal %d after %d configurations kept\n", signal,
                 demo.sendsKept());
    return 0;
}
