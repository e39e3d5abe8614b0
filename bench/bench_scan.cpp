// The live scan, the snapshot load and the comment file, each against its
// nearest lower bound measured side by side in the same iterations, and the
// scan's cost per object as the namespace grows.
#include "bench/generator.h"
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

using bench::Clock;
using bench::ReadAll;
using bench::Seconds;

// The run log as the scan must at least write it: one write per record, the
// previous record's line going out with the next "+*" head, so that the
// object being described is always in the file. Then the snapshot bytes,
// written beside the old file, synced and moved into place.
void WriteLowerBound(const std::vector<char> &runLog, const std::vector<char> &snapshot) {
    FILE *log = fopen("bound.lst", "w");
    size_t start = 0;
    for (size_t i = 1; i < runLog.size(); ++i) {
        if (runLog[i - 1] == '+' && runLog[i] == '*') {
            fwrite(runLog.data() + start, 1, i + 1 - start, log);
            fflush(log);
            start = i + 1;
        }
    }
    fwrite(runLog.data() + start, 1, runLog.size() - start, log);
    fclose(log);
    FILE *dat = fopen("bound.dat.tmp", "wb");
    fwrite(snapshot.data(), 1, snapshot.size(), dat);
    fflush(dat);
    fsync(fileno(dat));
    fclose(dat);
    rename("bound.dat.tmp", "bound.dat");
}

enum Shape { Realistic, Wide };

std::unique_ptr<kovra::Machine> Build(Shape shape, int size) {
    return shape == Wide ? bench::WideMachine(size) : bench::RealisticMachine(size);
}

// One live start on a fresh machine; gives its seconds. Building the machine
// is not part of it.
double TimedScan(Shape shape, int size) {
    kovra::Install(Build(shape, size));
    ResetStore(&TheStore());
    auto t0 = Clock::now();
    int rc = AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", "Orbisk.cfg");
    double seconds = Seconds(t0);
    if (rc != 0) {
        fprintf(stderr, "AcpiMain gave %d\n", rc);
        abort();
    }
    return seconds;
}

void ScanAgainstBound(benchmark::State &state, Shape shape) {
    bench::WorkDir dir;
    bench::SkipSleep(true);
    int size = static_cast<int>(state.range(0));
    double scanTotal = 0, boundTotal = 0;
    int records = 0, objects = 0;
    for (auto _ : state) {
        double scan = TimedScan(shape, size);
        records = TheStore().count;
        objects = visitedCount;
        std::vector<char> runLog = ReadAll("AcpiLstInfo.lst");
        std::vector<char> snapshot = ReadAll("AcpiInfo.dat");
        auto t1 = Clock::now();
        WriteLowerBound(runLog, snapshot);
        double bound = Seconds(t1);
        state.SetIterationTime(scan);
        scanTotal += scan;
        boundTotal += bound;
    }
    bench::SkipSleep(false);
    state.counters["objects"] = objects;
    state.counters["records"] = records;
    state.counters["bound_ms"] = 1e3 * boundTotal / state.iterations();
    state.counters["ratio_to_bound"] = scanTotal / boundTotal;
    state.counters["us_per_object"] = 1e6 * scanTotal / state.iterations() / objects;
    ResetStore(&TheStore());
}

void BM_LiveScan(benchmark::State &state) {
    ScanAgainstBound(state, Realistic);
}
void BM_LiveScanWide(benchmark::State &state) {
    ScanAgainstBound(state, Wide);
}

// Time per object at each size, interleaved in every iteration so that the
// sizes meet the same machine load. Smaller sizes run more often, for about
// the same number of objects each.
void Growth(benchmark::State &state, Shape shape, const std::vector<int> &sizes) {
    bench::WorkDir dir;
    bench::SkipSleep(true);
    int largest = sizes.back();
    std::vector<double> seconds(sizes.size(), 0);
    std::vector<double> objects(sizes.size(), 0);
    double iterationTotal = 0;
    for (auto _ : state) {
        double iteration = 0;
        for (size_t s = 0; s < sizes.size(); ++s) {
            int repeats = largest / sizes[s] > 12 ? 12 : largest / sizes[s];
            for (int r = 0; r < repeats; ++r) {
                double t = TimedScan(shape, sizes[s]);
                seconds[s] += t;
                objects[s] += visitedCount;
                iteration += t;
            }
        }
        state.SetIterationTime(iteration);
        iterationTotal += iteration;
    }
    bench::SkipSleep(false);
    double first = seconds[0] / objects[0];
    for (size_t s = 0; s < sizes.size(); ++s) {
        double perObject = seconds[s] / objects[s];
        std::string size = std::to_string(sizes[s]);
        state.counters["us_per_object_" + size] = 1e6 * perObject;
        if (s > 0) state.counters["growth_" + size] = perObject / first;
    }
    ResetStore(&TheStore());
}

void BM_ScanGrowth(benchmark::State &state) {
    Growth(state, Realistic, {1000, 10000, 60000});
}
void BM_ScanGrowthWide(benchmark::State &state) {
    Growth(state, Wide, {1000, 5000, 15000});
}

// LoadSnapshot of a saved scan against reading the same file's bytes.
void BM_LoadSnapshot(benchmark::State &state) {
    bench::WorkDir dir;
    bench::SkipSleep(true);
    TimedScan(Realistic, static_cast<int>(state.range(0)));
    bench::SkipSleep(false);
    int records = TheStore().count;
    double loadTotal = 0, boundTotal = 0;
    for (auto _ : state) {
        ResetStore(&TheStore());
        fflush(stdout);
        auto t0 = Clock::now();
        int rc = LoadSnapshot(&TheStore(), "AcpiInfo.dat");
        double load = Seconds(t0);
        if (rc != 0) state.SkipWithError("snapshot did not load");
        auto t1 = Clock::now();
        std::vector<char> bytes = ReadAll("AcpiInfo.dat");
        benchmark::DoNotOptimize(bytes.data());
        double bound = Seconds(t1);
        state.SetIterationTime(load);
        loadTotal += load;
        boundTotal += bound;
    }
    state.counters["records"] = records;
    state.counters["ratio_to_bound"] = loadTotal / boundTotal;
    state.counters["us_per_record"] = 1e6 * loadTotal / state.iterations() / records;
    // The bound per record too: past the cache sizes both grow alike.
    state.counters["bound_us_per_record"] = 1e6 * boundTotal / state.iterations() / records;
    ResetStore(&TheStore());
}

// ReadCommentFile of blocks that name nothing, half by short name and half by
// path, on a scan's store, against reading the same file's lines without
// looking anything up.
void BM_CommentFile(benchmark::State &state) {
    bench::WorkDir dir;
    bench::SkipSleep(true);
    kovra::Install(bench::MachineWithRecords(static_cast<int>(state.range(0))));
    ResetStore(&TheStore());
    if (AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", nullptr) != 0) abort();
    bench::SkipSleep(false);
    int records = TheStore().count;
    int blocks = static_cast<int>(state.range(1));
    FILE *cfg = fopen("Orbisk.cfg", "w");
    for (int i = 0; i < blocks; ++i)
        fprintf(cfg,
                i % 2 ? "Obj.Name=\\_SB_.Z%03X\nObj.Comment=nothing\n"
                      : "Obj.Name=Z%03X\nObj.Type=0\nObj.Comment=nothing\n",
                i % 0x1000);
    fclose(cfg);

    double readTotal = 0, boundTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int rc = ReadCommentFile(&TheStore(), "Orbisk.cfg");
        double read = Seconds(t0);
        if (rc != 0) state.SkipWithError("comment file not read");
        auto t1 = Clock::now();
        FILE *file = fopen("Orbisk.cfg", "r");
        char section[COMMENT_WORD_SIZE], key[COMMENT_WORD_SIZE], value[COMMENT_LINE_SIZE];
        int lines = 0;
        while (ReadCommentLine(file, section, key, value))
            ++lines;
        fclose(file);
        benchmark::DoNotOptimize(lines);
        double bound = Seconds(t1);
        state.SetIterationTime(read);
        readTotal += read;
        boundTotal += bound;
    }
    state.counters["records"] = records;
    state.counters["blocks"] = blocks;
    state.counters["ratio_to_bound"] = readTotal / boundTotal;
    state.counters["us_per_block"] = 1e6 * readTotal / state.iterations() / blocks;
    ResetStore(&TheStore());
}

} // namespace

BENCHMARK(BM_LiveScan)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);
BENCHMARK(BM_LiveScanWide)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ScanGrowth)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_ScanGrowthWide)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);
BENCHMARK(BM_LoadSnapshot)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(60000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

BENCHMARK(BM_CommentFile)
    ->Args({6730, 200000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

BENCHMARK_MAIN();
