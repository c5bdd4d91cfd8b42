#pragma once
// Shared by the fuzz targets: quiet logging and small checks.

#include <cstdio>
#include <cstdlib>

#include "runtime/ErrorHandler.h"

// Sends every log line nowhere (once per process): refusals are expected and would flood the output.
inline void qv_fuzz_quiet_logging() {
    static QV_ErrorLogger quiet = [] {
        QV_ErrorLogger logger{};
        logger.lineCallback = [](void *, const QV_Time *, const char *) { return 0; };
        return logger;
    }();
    static const bool registered = (qv_register_error_logger(&quiet), true);
    (void)registered;
}

// A broken expectation: says which and stops the run (the input is kept as a crash).
#define QV_FUZZ_CHECK(condition)                                                                  \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)
