// Find over a store of 65,535 records, the hit being the last record,
// against its lower bound: a plain case-insensitive scan (strcasestr) of the
// same texts of every record (name, _HID, each _CID, description), in the
// same iterations. Once by a piece of the last record's description, once
// by its whole path, whose last name many records share.
#include "bench/generator.h"
#include "bench/work_dir.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"
#include "src/source/source.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

using bench::Clock;
using bench::Seconds;

const int kRecords = 65535;

// The store a live start makes on a generated machine, without the session
// check: the walk and its descriptions.
void FillStore() {
    kovra::Install(bench::MachineWithRecords(kRecords));
    NamespaceStore &store = TheStore();
    ResetStore(&store);
    ACPI_DEVICE_INFO root{};
    root.Type = ROOT_TYPE;
    memcpy(root.Name, "ROOT", 4);
    AddRecord(&store, &root, 0, 0);
    FILE *quiet = fopen("/dev/null", "w");
    SetRunLog(quiet);
    ScanNamespace();
    SetRunLog(nullptr);
    fclose(quiet);
    if (store.count != kRecords) abort();
}

bool Holds(const char *field, size_t size, const char *query) {
    char text[16];
    size_t length = strnlen(field, size);
    memcpy(text, field, length);
    text[length] = 0;
    return strcasestr(text, query) != nullptr;
}

// Every record's texts scanned for the query; gives the hits.
int PlainScan(const NamespaceStore &store, const char *query) {
    int hits = 0;
    for (int i = 0; i < store.count; i++) {
        const NamespaceRecord &record = store.records[i];
        bool hit = Holds(record.info.Name, 4, query) ||
                   (record.description && strcasestr(record.description, query)) ||
                   Holds(record.info.HardwareId, ACPI_DEVICE_ID_LENGTH, query);
        for (uint32_t c = 0; !hit && c < record.info.CompatibilityIdCount && c < ACPI_MAX_CID; c++)
            hit = Holds(record.info.CompatibilityId[c], ACPI_DEVICE_ID_LENGTH, query);
        hits += hit;
    }
    return hits;
}

void FindLast(benchmark::State &state, bool byPath) {
    FillStore();
    NamespaceStore &store = TheStore();
    NamespaceRecord &last = store.records[store.count - 1];
    std::string query;
    if (byPath) {
        char path[PATH_SIZE];
        BuildObjectPath(&last, path);
        query = path;
    } else {
        // A word only the last record's description holds.
        char text[4096];
        int length = CopyDescription(&last, text, sizeof text - 16);
        memcpy(text + length, " Zq7Last", 9);
        ReplaceDescription(&last, text, length + 8);
        query = "zQ7lAST";
    }
    double findTotal = 0, scanTotal = 0;
    int scanned = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        FindQuery prepared = PrepareFind(query);
        int found = -1;
        int result = FindNextRecord(&store, prepared, 0, &found);
        double find = Seconds(t0);
        if (result != FIND_FOUND || found != store.count - 1) abort();
        t0 = Clock::now();
        scanned = PlainScan(store, prepared.lowered.c_str());
        double scan = Seconds(t0);
        benchmark::DoNotOptimize(scanned);
        state.SetIterationTime(find);
        findTotal += find;
        scanTotal += scan;
    }
    state.counters["records"] = store.count;
    state.counters["scan_hits"] = scanned;
    state.counters["bound_ms"] = 1e3 * scanTotal / state.iterations();
    state.counters["ratio_to_bound"] = findTotal / scanTotal;
    ResetStore(&store);
    kovra::Install(nullptr);
}

void BM_FindLastByText(benchmark::State &state) {
    FindLast(state, false);
}
void BM_FindLastByPath(benchmark::State &state) {
    FindLast(state, true);
}

} // namespace

BENCHMARK(BM_FindLastByText)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FindLastByPath)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
