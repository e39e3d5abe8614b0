// Hostile but valid firmware, the worst cases of each bound: Orbisk's whole
// start (load and scan) against acpiexec's load and initialisation of the
// same table, wall time and peak memory of each, every run in a child of
// its own. Sizes: ORBISK_HOSTILE_SCALE=0.1 runs a tenth of each;
// ORBISK_HOSTILE_LINES=1 shows Orbisk's console lines.
#include "bench/skip_sleep.h"
#include "bench/work_dir.h"
#include "platform/kovra/kovra_sim.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "src/scan/scan.h"
#include "tables/acpiexec.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;

std::string Name(const char *prefix, int i) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%03d", prefix, i % 1000);
    return text;
}

// Devices under \_SB, `count` of them, each with its own _STA body.
std::string Devices(int count, const std::string &sta) {
    std::string text = "Scope (\\_SB)\n{\n";
    for (int i = 0; i < count; i++)
        text += "Device (" + Name(i < 1000 ? "D" : "E", i) +
                ") { Name (_HID, \"PNP0C0A\") Method (_STA) { " + sta + " } }\n";
    return text + "}\n";
}

std::string LoopingSta(int count) {
    return Devices(count, "While (One) {}");
}

std::string NotificationStorm(int count) {
    return Devices(1, "Local0 = 0 While (Local0 < " + std::to_string(count) +
                          ") { Notify (\\_SB.D000, 0x80) Local0++ } Return (0x0F)");
}

// One field of `bytes` at bit offset 3, read with ByteAcc by a _STA.
std::string MisalignedField(int bytes) {
    return "OperationRegion (BIGR, SystemMemory, 0x40000000, " + std::to_string(bytes + 1) +
           ")\nField (BIGR, ByteAcc, NoLock, Preserve) { , 3, WIDE, " + std::to_string(8 * bytes) +
           " }\n" + Devices(1, "Local0 = WIDE Return (0x0F)");
}

// `count` _STA methods that each keep a 63 MB buffer in a name of their own
// (CopyObject: a Store to the Integer would convert the buffer).
std::string KeptBuffers(int count) {
    std::string text;
    for (int i = 0; i < count; i++)
        text += "Name (" + Name("K", i) + ", Zero)\n";
    text += "Scope (\\_SB)\n{\n";
    for (int i = 0; i < count; i++)
        text +=
            "Device (" + Name("D", i) +
            ") { Name (_HID, \"PNP0C0A\") Method (_STA) { CopyObject (Buffer (0x3F00000) {}, \\" +
            Name("K", i) + ") Return (0x0F) } }\n";
    return text + "}\n";
}

struct Case {
    const char *name;
    std::string (*asl)(int);
    int size;
};
const Case kCases[] = {
    {"looping_sta", LoopingSta, 500},
    {"notifications", NotificationStorm, 400000},
    {"misaligned_field", MisalignedField, 2 << 20},
    {"kept_buffers", KeptBuffers, 60},
};

// iasl's table of `body`, in `dir`.
std::string CompiledTable(const std::string &dir, const std::string &body) {
    std::string stem = dir + "/dsdt";
    std::ofstream(stem + ".asl") << "DefinitionBlock (\"\", \"DSDT\", 2, \"ORBISK\", \"HOSTILE\", "
                                    "1)\n{\n"
                                 << body << "}\n";
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execlp("iasl", "iasl", "-p", stem.c_str(), (stem + ".asl").c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? stem + ".aml" : "";
}

struct Run {
    bool ended = false;
    double seconds = 0;
    long maxRssKb = 0;
};

// Orbisk's start on the table in a child: load, then the scan that writes
// the run log and the snapshot; its console lines go nowhere.
Run OrbiskStart(const std::string &aml) {
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (std::getenv("ORBISK_HOSTILE_LINES") == nullptr) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
        }
        bench::WorkDir dir;
        bench::SkipSleep(true);
        std::vector<char> bytes = bench::ReadAll(aml.c_str());
        kovra::TableImage image;
        std::copy(bytes.begin(), bytes.begin() + 4, image.signature);
        image.bytes.assign(bytes.begin(), bytes.end());
        image.origin = "dsdt.aml";
        std::vector<std::string> notes;
        std::string cause;
        if (!kovra::InstallTablesMachine({image}, notes, cause)) _exit(2);
        for (const std::string &note : notes)
            std::fprintf(stderr, "%s\n", note.c_str());
        int rc = AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", "Orbisk.cfg");
        _exit(rc == 0 ? 0 : 3);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return {WIFEXITED(status) && WEXITSTATUS(status) == 0, bench::Seconds(start), usage.ru_maxrss};
}

void Hostile(benchmark::State &state, const Case &c, int size) {
    char dirName[] = "/tmp/orbisk-hostile-XXXXXX";
    if (mkdtemp(dirName) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    std::string aml = CompiledTable(dirName, c.asl(size));
    if (aml.empty()) {
        state.SkipWithError("iasl did not compile the table");
        return;
    }
    Run ours, theirs;
    bool acpiexecEnded = false;
    for (auto _ : state) {
        ours = OrbiskStart(aml);
        if (AcpiexecAvailable()) {
            Clock::time_point start = Clock::now();
            AcpiexecRun run = RunAcpiexec({"-dt", "-b", "", aml}, 120000);
            theirs = {run.exitCode == 0, bench::Seconds(start), run.maxRssKb};
            acpiexecEnded = !run.timedOut && run.exitCode == 0;
        }
    }
    state.counters["size"] = size;
    state.counters["orbisk_s"] = ours.seconds;
    state.counters["orbisk_peak_MB"] = static_cast<double>(ours.maxRssKb) / 1024;
    state.counters["orbisk_ended"] = ours.ended ? 1 : 0;
    state.counters["acpiexec_ended"] = acpiexecEnded ? 1 : 0;
    if (acpiexecEnded) {
        state.counters["acpiexec_s"] = theirs.seconds;
        state.counters["acpiexec_peak_MB"] = static_cast<double>(theirs.maxRssKb) / 1024;
    }
    std::string stem = std::string(dirName) + "/dsdt";
    for (const char *suffix : {".asl", ".aml"})
        unlink((stem + suffix).c_str());
    rmdir(dirName);
}

} // namespace

int main(int argc, char **argv) {
    const char *scaleText = std::getenv("ORBISK_HOSTILE_SCALE");
    double scale = scaleText != nullptr ? std::atof(scaleText) : 1.0;
    if (scale <= 0) scale = 1.0;
    for (const Case &c : kCases) {
        int size = std::max(1, static_cast<int>(c.size * scale));
        benchmark::RegisterBenchmark(
            (std::string("BM_Hostile/") + c.name).c_str(),
            [&c, size](benchmark::State &state) { Hostile(state, c, size); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
