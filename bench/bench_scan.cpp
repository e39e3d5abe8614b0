// The live scan and the snapshot load, each against its nearest lower bound,
// measured side by side in the same iterations; and the scan's cost per object.
#include "bench/generator.h"
#include "platform/os2/os2.h"
#include "src/acpi/acpi.h"
#include "src/namespace/namespace.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

std::vector<char> ReadAll(const char *name) {
    std::vector<char> bytes;
    FILE *f = fopen(name, "rb");
    if (!f) return bytes;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bytes.resize(size > 0 ? size : 0);
    if (size > 0 && fread(bytes.data(), 1, size, f) != static_cast<size_t>(size)) bytes.clear();
    fclose(f);
    return bytes;
}

// A working directory of its own, so the files of one run do not meet another's.
struct WorkDir {
    std::string path;
    WorkDir() {
        char name[] = "/tmp/orbisk-bench-XXXXXX";
        path = mkdtemp(name);
        if (chdir(path.c_str()) != 0) abort();
        // A few comment blocks, by short name and by path: each costs two passes over the store.
        FILE *cfg = fopen("Orbisk.cfg", "w");
        fputs("; comments for the benchmark machine\n"
              "Obj.Name=\\_SB_.B000.D000\nObj.Comment=first device\n"
              "Obj.Name=_PR_\nObj.Comment=processors\n"
              "Obj.Name=THRM\nObj.Type=ACPI_TYPE_THERMAL\nObj.Comment=zone\n"
              "Obj.Name=NONE\nObj.Comment=matches nothing\n",
              cfg);
        fclose(cfg);
    }
    ~WorkDir() {
        for (const char *f : {"AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", "Orbisk.cfg",
                              "bound.lst", "bound.dat"})
            unlink(f);
        if (chdir("/tmp") == 0) rmdir(path.c_str());
    }
};

// Write the run log as the scan does: a flush after every "+*" head and after
// the line that follows it. Then the snapshot bytes, moved into place.
void WriteLowerBound(const std::vector<char> &runLog, const std::vector<char> &snapshot) {
    FILE *log = fopen("bound.lst", "w");
    size_t start = 0;
    bool afterHead = false;
    for (size_t i = 0; i < runLog.size(); ++i) {
        bool cut = false;
        if (i > 0 && runLog[i - 1] == '+' && runLog[i] == '*') {
            cut = true;
            afterHead = true;
        } else if (runLog[i] == '\n' && afterHead) {
            cut = true;
            afterHead = false;
        }
        if (cut) {
            fwrite(runLog.data() + start, 1, i + 1 - start, log);
            fflush(log);
            start = i + 1;
        }
    }
    fwrite(runLog.data() + start, 1, runLog.size() - start, log);
    fclose(log);
    FILE *dat = fopen("bound.dat.tmp", "wb");
    fwrite(snapshot.data(), 1, snapshot.size(), dat);
    fclose(dat);
    rename("bound.dat.tmp", "bound.dat");
}

void Scan(kovra::Machine *&, int objects, bool wide) {
    kovra::Install(wide ? bench::WideMachine(objects) : bench::RealisticMachine(objects));
    ResetStore(&TheStore());
    // Console lines of the scan (the snapshot loader's line) go nowhere here.
    AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", "Orbisk.cfg");
}

void ScanAgainstBound(benchmark::State &state, bool wide) {
    WorkDir dir;
    DosSetSleepSeam([](uint32_t) {}); // the timer check's 100 ms wait is not scan work
    int objects = static_cast<int>(state.range(0));
    double scanTotal = 0, boundTotal = 0;
    int records = 0;
    for (auto _ : state) {
        kovra::Machine *unused = nullptr;
        auto t0 = Clock::now();
        Scan(unused, objects, wide);
        double scan = Seconds(t0);
        records = TheStore().count;
        state.PauseTiming();
        std::vector<char> runLog = ReadAll("AcpiLstInfo.lst");
        std::vector<char> snapshot = ReadAll("AcpiInfo.dat");
        state.ResumeTiming();
        auto t1 = Clock::now();
        WriteLowerBound(runLog, snapshot);
        double bound = Seconds(t1);
        state.SetIterationTime(scan);
        scanTotal += scan;
        boundTotal += bound;
    }
    DosSetSleepSeam(nullptr);
    state.counters["records"] = records;
    state.counters["ratio_to_bound"] = scanTotal / boundTotal;
    state.counters["us_per_record"] = 1e6 * scanTotal / state.iterations() / records;
    ResetStore(&TheStore());
}

void BM_LiveScan(benchmark::State &state) { ScanAgainstBound(state, false); }
void BM_LiveScanWide(benchmark::State &state) { ScanAgainstBound(state, true); }

void BM_LoadSnapshot(benchmark::State &state) {
    WorkDir dir;
    DosSetSleepSeam([](uint32_t) {});
    kovra::Machine *unused = nullptr;
    Scan(unused, static_cast<int>(state.range(0)), false);
    DosSetSleepSeam(nullptr);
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
    ResetStore(&TheStore());
}

} // namespace

BENCHMARK(BM_LiveScan)->Arg(1000)->Arg(10000)->Arg(60000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LiveScanWide)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadSnapshot)->Arg(10000)->Arg(60000)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
