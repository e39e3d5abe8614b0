// The whole live scan of real tables against the reference interpreter's load
// and initialisation of the same tables, CPU time of both, measured side by
// side in the same iterations. The tables (a DSDT and three SSDTs, about 7,000
// objects) come from bench_tables_asl, compiled by iasl at build time.
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "platform/kovra/kovra_tables.h"
#include "src/acpi/acpi.h"
#include "src/namespace/namespace.h"
#include "tables/acpiexec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <sys/stat.h>

#ifndef ORBISK_BENCH_AML_DIR
#error "ORBISK_BENCH_AML_DIR names the compiled benchmark tables"
#endif

namespace {

// The compiled tables and the names they take in the run's table folder, as
// acpixtract writes them.
struct TableFile {
    const char *aml;
    const char *dat;
};
constexpr TableFile kTables[] = {
    {"bench_dsdt.aml", "dsdt.dat"},
    {"bench_ssdt1.aml", "ssdt1.dat"},
    {"bench_ssdt2.aml", "ssdt2.dat"},
    {"bench_ssdt3.aml", "ssdt3.dat"},
};
constexpr const char *kTableDir = "tables";

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Copies the compiled tables into ./tables; gives their paths there, or an
// empty list when one is missing.
std::vector<std::string> PlaceTables() {
    std::vector<std::string> placed;
    mkdir(kTableDir, 0755);
    for (const TableFile &table : kTables) {
        std::string from = std::string(ORBISK_BENCH_AML_DIR) + "/" + table.aml;
        std::vector<char> bytes = bench::ReadAll(from.c_str());
        if (bytes.empty()) return {};
        std::string to = std::string(kTableDir) + "/" + table.dat;
        FILE *f = fopen(to.c_str(), "wb");
        if (!f) return {};
        bool written = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (fclose(f) != 0 || !written) return {};
        placed.push_back(to);
    }
    return placed;
}

void RemoveTables(const std::vector<std::string> &placed) {
    for (const std::string &path : placed)
        unlink(path.c_str());
    rmdir(kTableDir);
}

// acpiexec loads the tables, initialises the namespace (regions, _REG, _STA
// and _INI) and ends; the batch command is empty. -dt leaves out its own
// allocation tracking, which is debugging work.
std::vector<std::string> AcpiexecArguments(const std::vector<std::string> &tables) {
    std::vector<std::string> arguments = {"-dt", "-b", ""};
    arguments.insert(arguments.end(), tables.begin(), tables.end());
    return arguments;
}

long ObjectCount(const std::string &out) {
    size_t at = out.find("Namespace contains ");
    long count = -1;
    if (at != std::string::npos) std::sscanf(out.c_str() + at, "Namespace contains %ld", &count);
    return count;
}

// Orbisk's live start on the tables: read the source, load and initialise the
// tables, then the scan that writes the run log and the snapshot. The machine
// is torn down inside the timing too, as acpiexec's end is inside its own.
struct ScanResult {
    bool ok = false;
    std::string failure;
    double readAndLoad = 0; // CPU seconds
    double scan = 0;
    double teardown = 0;
    double total = 0;
};

ScanResult OrbiskScan() {
    ScanResult result;
    // The previous scan's store and statistics go first, untimed.
    ResetStore(&TheStore());
    memset(TypeCounters, 0, sizeof TypeCounters);
    double t0 = CpuSeconds();
    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    std::string cause;
    if (!kovra::ReadTableSource(kTableDir, ".", tables, notes, cause)) {
        result.failure = "tables cannot be read: " + cause;
        return result;
    }
    std::unique_ptr<kovra::Machine> machine = kovra::BuildTablesMachine(tables, notes, cause);
    if (!machine) {
        result.failure = "tables cannot be loaded: " + cause;
        return result;
    }
    kovra::Install(std::move(machine));
    double t1 = CpuSeconds();
    int rc = AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", "Orbisk.cfg");
    double t2 = CpuSeconds();
    kovra::Install(std::make_unique<kovra::Machine>());
    double t3 = CpuSeconds();
    if (rc != 0) {
        result.failure = "AcpiMain gave " + std::to_string(rc);
        return result;
    }
    result.ok = true;
    result.readAndLoad = t1 - t0;
    result.scan = t2 - t1;
    result.teardown = t3 - t2;
    result.total = t3 - t0;
    return result;
}

void BM_TablesScanVsAcpiexec(benchmark::State &state) {
    if (!AcpiexecAvailable()) {
        state.SkipWithError("acpiexec cannot be started");
        return;
    }
    bench::WorkDir dir;
    std::vector<std::string> tables = PlaceTables();
    if (tables.empty()) {
        state.SkipWithError("the compiled benchmark tables are missing");
        return;
    }
    std::vector<std::string> arguments = AcpiexecArguments(tables);
    bench::SkipSleep(true);
    double orbisk = 0, load = 0, scan = 0, teardown = 0, reference = 0, start = 0;
    long objects = 0, records = 0, referenceObjects = 0;
    for (auto _ : state) {
        ScanResult ours = OrbiskScan();
        if (!ours.ok) {
            state.SkipWithError(ours.failure.c_str());
            break;
        }
        objects = visitedCount;
        records = TheStore().count;
        AcpiexecRun theirs = RunAcpiexec(arguments, 60000);
        if (!theirs.started || theirs.timedOut || theirs.exitCode != 0) {
            state.SkipWithError("acpiexec did not load the tables");
            break;
        }
        referenceObjects = ObjectCount(theirs.out);
        // What acpiexec costs to start and end with no tables at all.
        AcpiexecRun bare = RunAcpiexec({"-v"}, 10000);
        state.SetIterationTime(ours.total);
        orbisk += ours.total;
        load += ours.readAndLoad;
        scan += ours.scan;
        teardown += ours.teardown;
        reference += theirs.cpuSeconds;
        start += bare.cpuSeconds;
    }
    bench::SkipSleep(false);
    ResetStore(&TheStore());
    RemoveTables(tables);
    double n = static_cast<double>(state.iterations());
    if (n == 0 || reference == 0) return;
    state.counters["objects"] = static_cast<double>(objects);
    state.counters["records"] = static_cast<double>(records);
    state.counters["acpiexec_objects"] = static_cast<double>(referenceObjects);
    state.counters["orbisk_cpu_ms"] = 1e3 * orbisk / n;
    state.counters["load_cpu_ms"] = 1e3 * load / n;
    state.counters["scan_cpu_ms"] = 1e3 * scan / n;
    state.counters["teardown_cpu_ms"] = 1e3 * teardown / n;
    state.counters["acpiexec_cpu_ms"] = 1e3 * reference / n;
    state.counters["acpiexec_start_cpu_ms"] = 1e3 * start / n;
    state.counters["ratio"] = orbisk / reference;
}

} // namespace

// Each acpiexec run takes about a second of wall time (it waits for a thread
// of its own when it ends), so the iterations are counted, not timed.
BENCHMARK(BM_TablesScanVsAcpiexec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
