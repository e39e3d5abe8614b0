// The whole live scan of real tables against the reference interpreter's load
// and initialisation of the same tables, CPU time of both, measured side by
// side in the same iterations. The tables (a DSDT and three SSDTs, about 7,000
// objects) come from bench_tables_asl, compiled by iasl at build time.
#include "bench/work_dir.h"
#include "tables/acpiexec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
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

// acpiexec alone until the tables machine loads: its CPU time on the tables,
// and with no tables at all.
void BM_TablesAcpiexec(benchmark::State &state) {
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
    double reference = 0, start = 0;
    long referenceObjects = 0;
    for (auto _ : state) {
        AcpiexecRun theirs = RunAcpiexec(arguments, 60000);
        if (!theirs.started || theirs.timedOut || theirs.exitCode != 0) {
            state.SkipWithError("acpiexec did not load the tables");
            break;
        }
        referenceObjects = ObjectCount(theirs.out);
        AcpiexecRun bare = RunAcpiexec({"-v"}, 10000);
        state.SetIterationTime(theirs.cpuSeconds);
        reference += theirs.cpuSeconds;
        start += bare.cpuSeconds;
    }
    RemoveTables(tables);
    double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["acpiexec_objects"] = static_cast<double>(referenceObjects);
    state.counters["acpiexec_cpu_ms"] = 1e3 * reference / n;
    state.counters["acpiexec_start_cpu_ms"] = 1e3 * start / n;
}

} // namespace

// Each acpiexec run takes about a second of wall time (it waits for a thread
// of its own when it ends), so the iterations are counted, not timed.
BENCHMARK(BM_TablesAcpiexec)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK_MAIN();
