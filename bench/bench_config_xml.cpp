// The XML configuration document of a 64-channel configuration: writing it whole with its
// integrity element, and verifying and reading it into a fresh record, beside the baseline
// of `xmllint --noout` parsing the same file.
// Each benchmark after the baseline reports its ratio to it (goal: at most 1.5).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "ConfigFixture.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "runtime/QVCrypt.h"

namespace {

struct Fixture {
    _qv_config *config = nullptr;
    std::string document;
    std::string path;
    bool ready = false;

    Fixture() {
        if (qv_config_init(&config, QV_FALSE, QV_TRUE) != QV_OK || build_config_fixture(config) != QV_OK) return;
        QV_String text{0, nullptr};
        if (qv_config_writeXml(config, &text, QV_TRUE, QV_FALSE) != QV_OK) return;
        document = qv_string_get_charptr_or_empty(&text);
        qv_string_finish(&text);
        char name[] = "/tmp/qvbenchcfgXXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) return;
        const bool written = write(fd, document.data(), document.size()) == static_cast<ssize_t>(document.size());
        close(fd);
        path = name;
        ready = written;
    }
    ~Fixture() {
        if (!path.empty()) unlink(path.c_str());
        if (config != nullptr) qv_config_finish(&config);
    }
};

Fixture &fixture() {
    static Fixture instance;
    return instance;
}

double g_xmllintSeconds = 0;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void report(benchmark::State &state, const char *what, double total) {
    const double mean = state.iterations() > 0 ? total / static_cast<double>(state.iterations()) : 0;
    state.counters["doc_bytes"] = static_cast<double>(fixture().document.size());
    state.SetLabel(what);
    if (g_xmllintSeconds > 0) {
        state.counters["xmllint_ms"] = g_xmllintSeconds * 1e3;
        state.counters["ratio_to_xmllint"] = mean / g_xmllintSeconds;
    }
}

}  // namespace

// Baseline: the xmllint program parsing the sealed document of the same configuration.
static void BM_XmllintNoout(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready || std::system("xmllint --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("no fixture document or no xmllint");
        return;
    }
    const std::string command = "xmllint --noout --nonet " + f.path;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("xmllint refused the document");
            return;
        }
        total += seconds_since(start);
    }
    g_xmllintSeconds = total / static_cast<double>(state.iterations());
    state.counters["doc_bytes"] = static_cast<double>(f.document.size());
}
BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole sealed document of the 64-channel record.
static void BM_WriteSealedDocument(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture document");
        return;
    }
    QV_String text{0, nullptr};
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (qv_config_writeXml(f.config, &text, QV_TRUE, QV_FALSE) != QV_OK) {
            state.SkipWithError("writing failed");
            break;
        }
        total += seconds_since(start);
        benchmark::DoNotOptimize(text.buffer);
    }
    qv_string_finish(&text);
    report(state, "write sealed document", total);
}
BENCHMARK(BM_WriteSealedDocument)->Unit(benchmark::kMillisecond);

// Verifying and reading the sealed document into a fresh record.
static void BM_ReadSealedDocument(benchmark::State &state) {
    Fixture &f = fixture();
    if (!f.ready) {
        state.SkipWithError("no fixture document");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        _qv_config *config = nullptr;
        int message = 0;
        if (qv_config_init(&config, QV_FALSE, QV_TRUE) != QV_OK ||
            qv_config_read(f.document.c_str(), config, QV_TRUE, &message, QV_FALSE) != QV_OK) {
            state.SkipWithError("reading failed");
            break;
        }
        total += seconds_since(start);
        qv_config_finish(&config);
    }
    report(state, "read sealed document", total);
}
BENCHMARK(BM_ReadSealedDocument)->Unit(benchmark::kMillisecond);

// The integrity code alone over the same document, for comparison.
static void BM_IntegrityCode(benchmark::State &state) {
    Fixture &f = fixture();
    char code[QV_MDC_SIZE];
    for (auto _ : state) {
        text_mdc(code, f.document.data(), f.document.size(), nullptr);
        benchmark::DoNotOptimize(code);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.document.size()));
}
BENCHMARK(BM_IntegrityCode)->Unit(benchmark::kMillisecond);
