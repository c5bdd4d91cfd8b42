// Hot paths of the core: hash-table lookup, catalogue lookup, log line building.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "runtime/ErrorHandler.h"
#include "runtime/QVGuiMessages.h"
#include "runtime/QVHashTable.h"

static void BM_HashTableFind(benchmark::State &state) {
    QV_HashTable *table = nullptr;
    qv_hash_table_init(&table, 193, nullptr, nullptr);
    static int values[1000];
    for (uint32_t key = 0; key < 1000; ++key) qv_hash_table_add(table, key, &values[key]);
    uint32_t key = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qv_hash_table_find(table, key));
        key = (key + 7) % 1000;
    }
    qv_hash_table_finish(&table);
}
BENCHMARK(BM_HashTableFind);

static void BM_CatalogueLookupByCode(benchmark::State &state) {
    qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTRBA0009", 1);  // builds the tables
    for (auto _ : state) benchmark::DoNotOptimize(qv_get_gui_text_by_code(QV_LANG_FR_FR, "KTRBA0009", 1));
}
BENCHMARK(BM_CatalogueLookupByCode);

static void BM_LogLineToNullStream(benchmark::State &state) {
    FILE *devnull = fopen("/dev/null", "w");
    qv_log_set_stream(QV_LOG_INFO, devnull);
    for (auto _ : state) qv_log_at(QV_LOG_INFO, __FILE__, __LINE__, "value %d text %s", 42, "abc");
    qv_log_set_stream(QV_LOG_INFO, stderr);
    fclose(devnull);
}
BENCHMARK(BM_LogLineToNullStream);
