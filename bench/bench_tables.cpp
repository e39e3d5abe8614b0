// The whole live start on real tables as a user meets it (acpidump text in,
// run log and synced snapshot out; wall time, with CPU time beside it)
// against the reference interpreter's load and initialisation of the same
// tables (its CPU time less what it costs to start with none), side by side
// in the same iterations. The tables (a DSDT and three SSDTs, about 7,000
// objects) come from bench_tables_asl, compiled by iasl at build time and
// written out as acpidump text; the acpidumps beside the project, where
// there are any, run the same way.
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "platform/kovra/kovra_sim.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"
#include "tables/acpiexec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORBISK_BENCH_AML_DIR
#error "ORBISK_BENCH_AML_DIR names the compiled benchmark tables"
#endif
#ifndef ORBISK_BENCH_FIRMWARE_DIR
#define ORBISK_BENCH_FIRMWARE_DIR ""
#endif

namespace {

// The compiled tables, in load order.
constexpr const char *kGeneratedTables[] = {"bench_dsdt.aml", "bench_ssdt1.aml", "bench_ssdt2.aml",
                                            "bench_ssdt3.aml"};
constexpr const char *kTableDir = "tables";

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool WriteFile(const std::string &path, const void *bytes, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    if (!f) return false;
    bool written = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && written;
}

constexpr const char *kDumpText = "tables.acpidump.txt";

void RemoveTables(const std::vector<std::string> &placed) {
    for (const std::string &path : placed)
        unlink(path.c_str());
    rmdir(kTableDir);
    unlink(kDumpText);
}

// Tables as acpidump writes them: a head line per table, 16 bytes a line.
bool WriteDumpText(const std::string &path, const std::vector<std::vector<uint8_t>> &images) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return false;
    for (const std::vector<uint8_t> &image : images) {
        fprintf(f, "%.4s @ 0x0000000000000000\n", reinterpret_cast<const char *>(image.data()));
        for (size_t at = 0; at < image.size(); at += 16) {
            fprintf(f, "    %04zX:", at);
            std::string text;
            for (size_t i = at; i < at + 16; i++) {
                if (i < image.size()) {
                    fprintf(f, " %02X", image[i]);
                    text += image[i] >= 0x20 && image[i] < 0x7F ? static_cast<char>(image[i]) : '.';
                } else {
                    fputs("   ", f);
                }
            }
            fprintf(f, "  %s\n", text.c_str());
        }
        fputs("\n", f);
    }
    return fclose(f) == 0;
}

// The AML tables of a set, DSDT first, as ./tables/dsdt.dat, ssdt1.dat, ...
// the way acpixtract names them, for acpiexec; Orbisk reads `source`, the
// acpidump text (for the generated tables, written here). `dump` empty: the
// generated tables; else an acpidump text file. Gives the paths, or an empty
// list with `cause` set.
std::vector<std::string> PlaceTables(const std::string &dump, std::string &source,
                                     std::string &cause) {
    std::vector<std::vector<uint8_t>> images;
    if (dump.empty()) {
        for (const char *name : kGeneratedTables) {
            std::vector<char> bytes =
                bench::ReadAll((std::string(ORBISK_BENCH_AML_DIR) + "/" + name).c_str());
            if (bytes.empty()) {
                cause = std::string("the compiled table ") + name + " is missing";
                return {};
            }
            images.emplace_back(bytes.begin(), bytes.end());
        }
        source = kDumpText;
        if (!WriteDumpText(source, images)) {
            cause = std::string("cannot write ") + kDumpText;
            return {};
        }
    } else {
        source = dump;
        std::vector<kovra::TableImage> tables;
        std::vector<std::string> notes;
        if (!kovra::ReadTableSource(dump, "/", tables, notes, cause)) return {};
        for (kovra::TableImage &table : tables)
            if (!strcmp(table.signature, "DSDT") || !strcmp(table.signature, "SSDT"))
                images.push_back(std::move(table.bytes));
    }
    mkdir(kTableDir, 0755);
    std::vector<std::string> placed;
    for (size_t i = 0; i < images.size(); ++i) {
        std::string path = std::string(kTableDir) + "/" +
                           (i == 0 ? std::string("dsdt") : "ssdt" + std::to_string(i)) + ".dat";
        if (!WriteFile(path, images[i].data(), images[i].size())) {
            cause = "cannot write " + path;
            RemoveTables(placed);
            return {};
        }
        placed.push_back(path);
    }
    return placed;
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

// Orbisk's live start on the tables: read the acpidump text, load and
// initialise the tables, then the scan that writes the run log and the
// snapshot (synced before it replaces the old one). The program's end leaves
// uACPI's state to the process's end; here the machine must go before the
// next iteration, and that teardown is measured beside, not in the total.
struct ScanResult {
    bool ok = false;
    std::string failure;
    double readAndLoad = 0; // CPU seconds
    double scan = 0;
    double teardown = 0;
    double total = 0;
    double wall = 0; // wall seconds of the total's work
};

ScanResult OrbiskScan(const std::string &source) {
    ScanResult result;
    // The previous scan's store and statistics go first, untimed.
    ResetStore(&TheStore());
    memset(TypeCounters, 0, sizeof TypeCounters);
    bench::Clock::time_point w0 = bench::Clock::now();
    double t0 = CpuSeconds();
    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    std::string cause;
    if (!kovra::ReadTableSource(source, ".", tables, notes, cause)) {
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
    double wall = bench::Seconds(w0);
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
    result.total = t2 - t0;
    result.wall = wall;
    return result;
}

void ScanVsAcpiexec(benchmark::State &state, const std::string &dump) {
    if (!AcpiexecAvailable()) {
        state.SkipWithError("acpiexec cannot be started");
        return;
    }
    bench::WorkDir dir;
    std::string cause, source;
    std::vector<std::string> tables = PlaceTables(dump, source, cause);
    if (tables.empty()) {
        state.SkipWithError(cause.c_str());
        return;
    }
    std::vector<std::string> arguments = AcpiexecArguments(tables);
    bench::SkipSleep(true);
    double orbisk = 0, wall = 0, load = 0, scan = 0, teardown = 0, reference = 0, start = 0;
    long objects = 0, records = 0, referenceObjects = 0;
    for (auto _ : state) {
        ScanResult ours = OrbiskScan(source);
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
        state.SetIterationTime(ours.wall);
        orbisk += ours.total;
        wall += ours.wall;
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
    state.counters["orbisk_ms"] = 1e3 * wall / n;
    state.counters["orbisk_cpu_ms"] = 1e3 * orbisk / n;
    state.counters["load_cpu_ms"] = 1e3 * load / n;
    state.counters["scan_cpu_ms"] = 1e3 * scan / n;
    state.counters["teardown_cpu_ms"] = 1e3 * teardown / n;
    state.counters["acpiexec_cpu_ms"] = 1e3 * reference / n;
    state.counters["acpiexec_start_cpu_ms"] = 1e3 * start / n;
    // acpiexec's load alone: its CPU time less its start and end with no tables.
    double loading = reference - start;
    state.counters["acpiexec_load_cpu_ms"] = 1e3 * loading / n;
    state.counters["ratio"] = loading > 0 ? wall / loading : 0;
    state.counters["ratio_cpu"] = loading > 0 ? orbisk / loading : 0;
}

// The acpidump text files beside the project, for comparison with real
// firmware: ORBISK_BENCH_FIRMWARE, or the folder found at configure time.
std::vector<std::string> FirmwareDumps() {
    const char *folder = getenv("ORBISK_BENCH_FIRMWARE");
    std::vector<std::string> dumps;
    // The runs change into folders of their own: the paths must be whole.
    char *whole = realpath(folder ? folder : ORBISK_BENCH_FIRMWARE_DIR, nullptr);
    if (!whole) return dumps;
    std::string path = whole;
    free(whole);
    DIR *dir = opendir(path.c_str());
    if (!dir) return dumps;
    const std::string suffix = ".acpidump.txt";
    while (dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            dumps.push_back(path + "/" + name);
    }
    closedir(dir);
    std::sort(dumps.begin(), dumps.end());
    return dumps;
}

} // namespace

// Each acpiexec run takes about a second of wall time (it waits for a thread
// of its own when it ends), so the iterations are counted, not timed.
int main(int argc, char **argv) {
    std::vector<std::pair<std::string, std::string>> sets = {{"generated", ""}};
    for (const std::string &dump : FirmwareDumps()) {
        std::string name = dump.substr(dump.rfind('/') + 1);
        sets.emplace_back(name.substr(0, name.find('.')), dump);
    }
    for (const auto &[name, dump] : sets)
        benchmark::RegisterBenchmark(
            ("BM_TablesScanVsAcpiexec/" + name).c_str(),
            [dump](benchmark::State &state) { ScanVsAcpiexec(state, dump); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
