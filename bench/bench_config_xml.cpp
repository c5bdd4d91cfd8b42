// The XML configuration document against in-process libxml2 on the same bytes:
//   read:  integrity check, parse and record (qv_config_read into a record refilled in place,
//          as at every load)  vs  xmlReadMemory of the same text and xmlFreeDoc (goal: at most 1.4);
//   write: tree, indented dump and integrity code (qv_config_writeXml sealed)
//          vs  xmlDocDumpMemory of the document's parsed tree (goal: at most 1.3).
// Each step times both sides, the one that runs first alternating; "ratio" is the median of the
// steps' own ratios, "total_ratio" the ratio of their sums. Each side ends by asking the allocator
// for one large block: glibc merges the small blocks freed before it at the next such request, so
// that each side pays for its own frees (a freed tree costs about as much again as building it)
// rather than the side that happens to run next. xmllint --noout on the same file stays as a second
// reference for the 64-channel read.
// The seal is checked on a worker while the text is parsed, and computed on a worker while the
// dump is written: BM_ReadUnchecked and BM_WriteUnsealed show what is left beside it. What the
// write costs beyond the dump is the tree: building and freeing some 46,000 nodes and attributes
// of the 64-channel document costs about two to three dumps, so the write stays near 4x the dump
// of a ready tree. 1.3x is out of reach: the integrity code is chained (CBC), so it runs on one
// worker at best beside the dump, and alone it takes 1.4x to 2x the dump ("code_to_dump").
// The scale table reads and writes 16, 64 and 256 channels (the last a stress size) with 1 and 50
// zones per channel: "us_per_channel" stays flat when the cost grows linearly.
// The integrity code alone reports its MB/s. DES-CBC in openssl 3.0 on the machine that made these
// files, `openssl speed -seconds 2 -bytes 16384 -provider legacy -provider default -evp des-cbc`:
// 76 to 78 MB/s (the plain `openssl speed des-cbc` gives 0 there: DES lives in the legacy provider);
// the table-driven code here gives about 105 MB/s on the same machine.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "BenchSupport.h"
#include "ConfigFixture.h"
#include "config/ConfigFile.h"
#include "config/ConfigFileXml.h"
#include "runtime/QVCrypt.h"

namespace {

constexpr double kReadGoal = 1.4;
constexpr double kWriteGoal = 1.3;
constexpr int kXmlOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct Document {
    _qv_config *config = nullptr;  // the record the document was written from
    std::string text;              // sealed
    xmlDocPtr tree = nullptr;      // the text parsed, for the write baseline
    int channels = 0;
    bool ready = false;

    Document(int channelCount, int zones) : channels(channelCount) {
        ConfigFixtureSize size;
        size.streams = channelCount / size.channelsPerStream;
        size.zonesPerChannel = zones;
        if (qv_config_init(&config, QV_FALSE, QV_TRUE) != QV_OK || build_config_fixture(config, size) != QV_OK) return;
        QV_String out{0, nullptr};
        if (qv_config_writeXml(config, &out, QV_TRUE, QV_FALSE) != QV_OK) return;
        text = qv_string_get_charptr_or_empty(&out);
        qv_string_finish(&out);
        tree = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, kXmlOptions);
        ready = tree != nullptr;
    }
    ~Document() {
        if (tree != nullptr) xmlFreeDoc(tree);
        if (config != nullptr) qv_config_finish(&config);
    }
};

// Documents by channels and zones per channel, built on first use.
Document &document(int channels, int zones) {
    static std::map<std::pair<int, int>, std::unique_ptr<Document>> made;
    auto &slot = made[{channels, zones}];
    if (!slot) slot = std::make_unique<Document>(channels, zones);
    return *slot;
}

void report(benchmark::State &state, const QvPairedTimer &timer, const Document &doc, double goal,
            const char *baseline) {
    const double steps = static_cast<double>(timer.steps());
    if (steps == 0) return;
    state.counters["doc_bytes"] = static_cast<double>(doc.text.size());
    state.counters["lib_ms"] = timer.library_seconds() * 1e3 / steps;
    state.counters[std::string(baseline) + "_ms"] = timer.baseline_seconds() * 1e3 / steps;
    state.counters["us_per_channel"] = timer.library_seconds() * 1e6 / steps / doc.channels;
    state.counters["ratio"] = timer.ratio();
    state.counters["total_ratio"] = timer.total_ratio();
    state.counters["goal"] = goal;
    state.SetLabel(timer.ratio() <= goal ? "goal met" : "goal missed");
}

double g_xmllintMs = 0;

// See the head of this file: the allocator merges what was freed before, on this side's clock.
void settle_heap() {
    void *block = std::malloc(64 * 1024);
    benchmark::DoNotOptimize(block);
    std::free(block);
}

// Reads the document into the target, with or without its integrity check, against libxml2's parse.
void read_against_parse(benchmark::State &state, Document &doc, QV_Bool check) {
    _qv_config *target = nullptr;
    if (!doc.ready || qv_config_init(&target, QV_FALSE, QV_TRUE) != QV_OK) {
        state.SkipWithError("no fixture document");
        return;
    }
    QvPairedTimer timer;
    for (auto _ : state) {
        const bool ok = timer.step(
            [&] {
                int message = 0;
                const bool read = qv_config_read(doc.text.c_str(), target, check, &message, QV_FALSE) == QV_OK;
                settle_heap();
                return read;
            },
            [&] {
                xmlDocPtr parsed =
                    xmlReadMemory(doc.text.data(), static_cast<int>(doc.text.size()), nullptr, nullptr, kXmlOptions);
                if (parsed == nullptr) return false;
                xmlFreeDoc(parsed);
                settle_heap();
                return true;
            });
        if (!ok) {
            state.SkipWithError("reading failed");
            break;
        }
    }
    qv_config_finish(&target);
    report(state, timer, doc, kReadGoal, "libxml2");
}

// Writes the document, sealed or not, against libxml2's dump of the parsed tree. With codeAlone,
// each step also times the integrity code of the text alone against the dump ("code_to_dump"):
// a sealed write cannot end before its code, so that ratio is the floor of a sealed write's.
void write_against_dump(benchmark::State &state, Document &doc, QV_Bool seal, bool codeAlone) {
    if (!doc.ready) {
        state.SkipWithError("no fixture document");
        return;
    }
    QV_String out{0, nullptr};
    QvPairedTimer timer;
    QvPairedTimer codeTimer;
    const auto dump = [&] {
        xmlChar *buffer = nullptr;
        int size = 0;
        xmlDocDumpMemory(doc.tree, &buffer, &size);
        if (buffer == nullptr) return false;
        benchmark::DoNotOptimize(buffer[0]);
        xmlFree(buffer);
        settle_heap();
        return true;
    };
    for (auto _ : state) {
        bool ok = timer.step(
            [&] {
                const bool written = qv_config_writeXml(doc.config, &out, seal, QV_FALSE) == QV_OK;
                settle_heap();
                return written;
            },
            dump);
        if (ok && codeAlone) {
            ok = codeTimer.step(
                [&] {
                    char code[QV_MDC_SIZE];
                    text_mdc(code, doc.text.data(), doc.text.size(), nullptr);
                    benchmark::DoNotOptimize(code);
                    return true;
                },
                dump);
        }
        if (!ok) {
            state.SkipWithError("writing failed");
            break;
        }
    }
    if (seal && qv_string_get_charptr_or_empty(&out) != doc.text) state.SkipWithError("written text differs");
    qv_string_finish(&out);
    report(state, timer, doc, kWriteGoal, "libxml2");
    if (codeAlone && codeTimer.steps() > 0) state.counters["code_to_dump"] = codeTimer.ratio();
}

}  // namespace

// Read: integrity check, parse and record, against xmlReadMemory + xmlFreeDoc of the same text.
static void BM_Read(benchmark::State &state) {
    read_against_parse(state, document(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))), QV_TRUE);
    if (g_xmllintMs > 0 && state.range(0) == 64 && state.range(1) == 8 && state.counters.count("lib_ms") > 0)
        state.counters["ratio_to_xmllint"] = state.counters["lib_ms"] / g_xmllintMs;
}

// The same read without the integrity check: what the seal's worker leaves on the reader's path.
static void BM_ReadUnchecked(benchmark::State &state) {
    read_against_parse(state, document(64, 8), QV_FALSE);
}

// Write: tree, dump and integrity code, against xmlDocDumpMemory of the parsed tree.
static void BM_Write(benchmark::State &state) {
    const int channels = static_cast<int>(state.range(0));
    const int zones = static_cast<int>(state.range(1));
    write_against_dump(state, document(channels, zones), QV_TRUE, channels == 64 && zones == 8);
}

// The same write without the integrity code: the tree and the dump alone.
static void BM_WriteUnsealed(benchmark::State &state) {
    write_against_dump(state, document(64, 8), QV_FALSE, false);
}

// Second reference: the xmllint program parsing the 64-channel document from a file.
static void BM_XmllintNoout(benchmark::State &state) {
    Document &doc = document(64, 8);
    if (!doc.ready || std::system("xmllint --version >/dev/null 2>&1") != 0) {
        state.SkipWithError("no fixture document or no xmllint");
        return;
    }
    char name[] = "/tmp/qvbenchcfgXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
        state.SkipWithError("no temporary file");
        return;
    }
    const bool written = write(fd, doc.text.data(), doc.text.size()) == static_cast<ssize_t>(doc.text.size());
    close(fd);
    const std::string command = std::string("xmllint --noout --nonet ") + name;
    double total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!written || std::system(command.c_str()) != 0) {
            state.SkipWithError("xmllint refused the document");
            break;
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    unlink(name);
    if (state.iterations() > 0) g_xmllintMs = total * 1e3 / static_cast<double>(state.iterations());
    state.counters["doc_bytes"] = static_cast<double>(doc.text.size());
}

// The integrity code alone over the 64-channel document.
static void BM_IntegrityCode(benchmark::State &state) {
    Document &doc = document(64, 8);
    char code[QV_MDC_SIZE];
    for (auto _ : state) {
        text_mdc(code, doc.text.data(), doc.text.size(), nullptr);
        benchmark::DoNotOptimize(code);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * doc.text.size()));
    state.SetLabel("openssl des-cbc: 76-78 MB/s");
}

BENCHMARK(BM_XmllintNoout)->Unit(benchmark::kMillisecond)->UseRealTime();
// The 64-channel document of the goals, then the scale table.
BENCHMARK(BM_Read)->Args({64, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadUnchecked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Write)->Args({64, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteUnsealed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Read)
    ->ArgsProduct({{16, 64, 256}, {1, 50}})
    ->ArgNames({"channels", "zones"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Write)
    ->ArgsProduct({{16, 64, 256}, {1, 50}})
    ->ArgNames({"channels", "zones"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_IntegrityCode)->Unit(benchmark::kMillisecond);
