/*
 * Drives AcpiMain from start to end against a simulated machine and compares its return code,
 * console text, run log, evaluation log, snapshot file and in-memory store with exact
 * expectations. A test fills the installed machine with objects and faults, writes input files
 * into a temporary folder, calls the entry point and reads the results back. The store, the type
 * counters, the visit count, the run log pointer and the installed machine are process-wide, so a
 * run has to start from a reset state. Objects must be added after that reset, because it replaces
 * the machine.
 */
#include "namespace/temp_dir.h"
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

using kovra::Value;

struct AcpiMainTest : ::testing::Test {
    NamespaceStore &store = TheStore();
    // Does not own the machine: Install takes ownership, so a pointer or handle kept from before a
    // Fresh call must not be used after it.
    kovra::Machine *machine = nullptr;
    TempDir dir;
    std::string console;

    void SetUp() override {
        dir.Enter();
        Fresh(std::make_unique<kovra::Machine>());
    }
    void TearDown() override {
        CloseRunLog();
        ResetStore(&store);
        // Drops the test's own machine, along with its faults and with method callbacks that refer
        // to locals of the finished test body.
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    // A new run: empty store and counters, the given machine with fixed timer readings.
    void Fresh(std::unique_ptr<kovra::Machine> next) {
        CloseRunLog();
        ResetStore(&store);
        // These counters are globals outside the store; left alone, they would carry one run's
        // numbers into the next run's statistics.
        memset(TypeCounters, 0, sizeof TypeCounters);
        visitedCount = 0;
        SetNoEvaluation(false);
        machine = next.get();
        // The start and end readings of the timer check: 358054 - 100 = 357954 ticks, which at the
        // ACPI timer's 3.579545 MHz are the 99999.860317 microseconds in SessionLines. They are
        // set on whatever machine is passed, so that text holds for the built-in machine too.
        machine->timerReadings = {100, 358054};
        kovra::Install(std::move(next));
    }

    // A failed start leaves its run log open; the program would end there.
    void CloseRunLog() {
        // stdout stands for no log file and must stay open. Once the pointer is cleared RunLog()
        // has to give stdout again, so that a second call, as from TearDown and the next SetUp,
        // closes nothing twice.
        if (RunLog() != stdout) fclose(RunLog());
        SetRunLog(nullptr);
    }

    // Leaves the printed text in console, replacing that of the previous run. Ending the capture
    // flushes every stream, so the files can be read right after; the store stays filled for the
    // test to look into.
    int Main(int readOnly, const char *snapshot = "AcpiInfo.dat",
             const char *runLog = "AcpiLstInfo.lst", const char *evaluationLog = "Orbisk.log",
             const char *comments = "Orbisk.cfg") {
        StartConsoleCapture();
        int rc = AcpiMain(readOnly, snapshot, runLog, evaluationLog, comments);
        console = TakeConsoleCapture();
        return rc;
    }

    static std::string Hex(ACPI_HANDLE handle) {
        char text[16];
        snprintf(text, sizeof text, "%X", handle);
        return text;
    }
};

const char *const SessionLines =
    "******** Orbisk log *********\n"
    "KOVRA.PSD Version: 1.20 KOVRAHW.ADD Version: 1.20 KOVRA32.DLL Version: 1.20 .IRQ9 used\n"
    "Start addr PSD:1a2b0000 Start Adr driver:1a3c0000\n"
    "AcpiGetTimerResolution: Status 0x0 0 - AE_OK\n"
    "Timer's resolution 24 bit\n"
    "AcpiGetTimer: Status 0x0 0 - AE_OK\n"
    "Start ticks - 100\n"
    " Call DosSleep(100)...\n"
    "AcpiGetTimer: Status 0x0 0 - AE_OK\n"
    "End ticks - 358054\n"
    "Time elapsed - 99999.860317 mks\n";

// The statistics line, with the time the walk took checked against its entries.
void ExpectStatistics(const std::string &line, int entries, int stored) {
    std::smatch m;
    std::regex pattern("Entries:(-?[0-9]+), Record Stored:(-?[0-9]+), take ([0-9]+) ms, "
                       "([0-9]+\\.[0-9]{3}) ms/entry\n");
    ASSERT_TRUE(std::regex_match(line, m, pattern)) << line;
    EXPECT_EQ(std::stoi(m[1]), entries);
    EXPECT_EQ(std::stoi(m[2]), stored);
    char perEntry[32];
    int ms = std::stoi(m[3]);
    // The duration varies from run to run, so the quotient is worked out again from the printed
    // milliseconds: 3 ms over 5 entries must read 0.600. With no entries 0.000 is expected,
    // without a division by zero.
    snprintf(perEntry, sizeof perEntry, "%.3f", entries ? static_cast<double>(ms) / entries : 0.0);
    EXPECT_EQ(m[4].str(), perEntry);
}

// Each row sets up one situation and expects one return code, from 0 for a full run to 7 for a
// failed timer resolution query. For a code other than 0 the store must be empty and no snapshot
// may exist.
TEST_F(AcpiMainTest, EveryResultCode) {
    struct Case {
        const char *what;
        int readOnly;
        std::function<void(kovra::Machine &)> fault;
        int code;
    };
    const Case cases[] = {
        {"ready", 0, [](kovra::Machine &) {}, 0},
        {"snapshot missing", 1, [](kovra::Machine &) {}, 2},
        {"open failed", 0, [](kovra::Machine &m) { m.faults.openStatus = AE_ERROR; }, 3},
        {"versions rejected", 0,
         [](kovra::Machine &m) { m.faults.openStatus = KOVRA_WRONG_VERSION; }, 4},
        {"no driver", 0, [](kovra::Machine &m) { m.faults.openStatus = KOVRA_DRIVER_NOT_LOADED; },
         5},
        {"component too old", 0, [](kovra::Machine &m) { m.versions.addMinor = 13; }, 6},
        {"timer not answering", 0,
         [](kovra::Machine &m) { m.faults.resolutionStatus = AE_NOT_EXIST; }, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first row saves a snapshot; left in place, it would let the read-only row load it
        // and return 0 instead of 2.
        remove("AcpiInfo.dat");
        Fresh(std::make_unique<kovra::Machine>());
        machine->AddScope(0, "_SB_");
        c.fault(*machine);
        EXPECT_EQ(Main(c.readOnly), c.code);
        // Two records on success: _SB_ and the root, which gets a record without being added here.
        EXPECT_EQ(store.count, c.code == 0 ? 2 : 0);
        EXPECT_EQ(std::filesystem::exists("AcpiInfo.dat"), c.code == 0);
    }

    // A damaged snapshot is a load failure too.
    Fresh(std::make_unique<kovra::Machine>());
    // These three values make a file of 12 bytes, while a snapshot holding just the root record
    // takes 704, as the empty walk's test below shows.
    int32_t damaged[3] = {692, 5, 0};
    WriteBytes("AcpiInfo.dat", damaged, sizeof damaged);
    EXPECT_EQ(Main(1), 2);
    EXPECT_EQ(store.count, 0);
    EXPECT_EQ(store.readOnly, 0);
}

// Follows five objects through one live run. _HID and _ADR are folded into their device's line and
// get no record of their own, which leaves four records: root, _SB_, BAT0 and INT0, in that order.
TEST_F(AcpiMainTest, LiveRunWritesRunLogSnapshotAndAppendsTheEvaluationLog) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE bat = machine->AddDevice(sb, "BAT0");
    machine->AddString(bat, "_HID", "PNP0C0A");
    machine->AddInteger(bat, "_ADR", 0);
    ACPI_HANDLE value = machine->AddInteger(sb, "INT0", 0x2A);
    WriteText("Orbisk.log", "earlier run\n");
    WriteText("Orbisk.cfg", "Obj.Name=INT0\nObj.Comment=answer\n");

    ASSERT_EQ(Main(0), 0);
    const std::string device = std::string(" [") + TypeName(6) + "] HID:[PNP0C0A] ADR:[0x0]";
    const std::string integer = std::string(" [") + TypeName(1) + "] 0x2a | 42";
    // Two lines per object, shifted by three spaces for each level below the first: _SB_ is at
    // level 1 with no shift, BAT0 and INT0 are at level 2. The handle closes the line after the
    // description.
    const std::string walk = "Test AcpiWalkNameSpace\n@\n"
                             "|\n+* _SB_ T:(1b)[" +
                             std::string(TypeName(27)) + "] " + Hex(sb) +
                             "\n"
                             "   |\n   +* BAT0" +
                             device + " ACPI Control Method Battery " + Hex(bat) +
                             "\n"
                             "   |\n   +* INT0" +
                             integer + " " + Hex(value) +
                             "\n"
                             "Status 0x0 0 - AE_OK\n";
    // The type in hex, then its count. Skipped names count as well: the two of type 1 are _ADR and
    // INT0, the one of type 2 is _HID.
    const std::string types = "ACPI types statistics:\n1 2\n2 1\n6 1\n1b 1\n";

    std::string log = ReadText("AcpiLstInfo.lst");
    std::string head = SessionLines + walk;
    ASSERT_EQ(log.substr(0, head.size()), head);
    ASSERT_GT(log.size(), head.size() + types.size());
    EXPECT_EQ(log.substr(log.size() - types.size()), types);
    // Five entries against four records: the root has a record but is not counted as an entry,
    // while _HID and _ADR are counted but not stored.
    ExpectStatistics(log.substr(head.size(), log.size() - head.size() - types.size()), 5, 4);
    EXPECT_EQ(console, "");

    // The comment reached the record, not the saved description.
    ASSERT_EQ(store.count, 4);
    EXPECT_STREQ(store.records[3].comment, "answer");
    NamespaceStore loaded{};
    ASSERT_EQ(LoadSnapshot(&loaded, "AcpiInfo.dat"), 0);
    ASSERT_EQ(loaded.count, 4);
    EXPECT_STREQ(loaded.records[0].description, "ROOT");
    EXPECT_EQ(std::string(loaded.records[3].description), "INT0" + integer);
    ResetStore(&loaded);

    fflush(store.logStream);
    std::string evaluationLog = ReadText("Orbisk.log");
    EXPECT_EQ(evaluationLog.rfind("earlier run\n", 0), 0u);
    EXPECT_NE(evaluationLog.find("GetInt for \\_SB_.INT0: "), std::string::npos) << evaluationLog;
}

// The walk evaluates INT0 and a direct GetInt evaluates it again; both lines must be in the file
// without a flush from the test. The last comparison is exact, so it also shows that one
// evaluation adds one line and nothing else.
TEST_F(AcpiMainTest, EvaluationLogLinesReachTheFileWhileItIsOpen) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    machine->AddInteger(sb, "INT0", 0x2A);
    // No console capture here: its end flushes every stream.
    ASSERT_EQ(AcpiMain(0, "AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log", nullptr), 0);
    ASSERT_NE(store.logStream, nullptr);
    // Read through a file of its own, with the log neither flushed nor closed.
    const std::string line = "GetInt for \\_SB_.INT0: Int: 0x2a | 42\n";
    std::string scanned = ReadText("Orbisk.log");
    EXPECT_NE(scanned.find(line), std::string::npos) << scanned;

    NamespaceRecord *integer = FindRecord(&store, "\\_SB_.INT0", ACPI_TYPE_INTEGER);
    ASSERT_NE(integer, nullptr);
    char text[64];
    GetInt(integer, nullptr, text);
    EXPECT_EQ(ReadText("Orbisk.log"), scanned + line);
}

// The run log goes out once per record, yet whenever firmware code runs the
// file shows at least what flushing after each head and each line showed:
// while a device's IDs and status are read, before its head, every record
// before it is whole in the file; while it is described, its head is there.
TEST_F(AcpiMainTest, RunLogShowsEveryFinishedRecordWheneverFirmwareRuns) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    std::vector<std::string> seen; // the file at each _STA, in order
    for (const char *name : {"DEV0", "DEV1", "DEV2"}) {
        ACPI_HANDLE device = machine->AddDevice(sb, name);
        machine->AddInteger(device, "VAL0", 1);
        // Runs inside AcpiMain when _STA is evaluated and copies the run log as the file stands at
        // that moment. seen is captured by reference while the machine lives on until TearDown, so
        // _STA must not be evaluated after the test body.
        machine->AddMethod(device, "_STA", 0, [&seen](kovra::MethodCall &call) {
            seen.push_back(ReadText("AcpiLstInfo.lst"));
            call.result = Value::Int(0x0F);
            call.hasResult = true;
            return AE_OK;
        });
    }
    ASSERT_EQ(Main(0), 0);
    std::string final = ReadText("AcpiLstInfo.lst");
    auto heads = [](const std::string &text) {
        size_t count = 0;
        for (size_t at = 0; (at = text.find("+*", at)) != std::string::npos; at += 2)
            count++;
        return count;
    };
    // Counts heads that have their description, seen by the space after +*, and a line end. A file
    // that stops at a bare +* has one head more than lines; a file that stops between records has
    // as many of both.
    auto lines = [](const std::string &text) {
        size_t count = 0;
        for (size_t at = 0; (at = text.find("+* ", at)) != std::string::npos; at += 3)
            if (text.find('\n', at) != std::string::npos) count++;
        return count;
    };
    ASSERT_FALSE(seen.empty());
    size_t infoReads = 0;
    for (const std::string &file : seen) {
        ASSERT_EQ(final.compare(0, file.size(), file), 0) << file;
        // A bare head at the end means that _STA was called while its device was being described;
        // otherwise the call came from the information query, before the head was written.
        bool describing = file.size() >= 2 && file.compare(file.size() - 2, 2, "+*") == 0;
        if (!describing) {
            infoReads++;
            EXPECT_EQ(file.back(), '\n') << file;
            EXPECT_EQ(lines(file), heads(file)) << file; // every head's line is whole
        }
    }
    EXPECT_GE(infoReads, 3u); // each device's information query, before its head
}

TEST_F(AcpiMainTest, ReadOnlyStartLoadsOnlyTheSnapshot) {
    NamespaceStore saved{};
    ACPI_DEVICE_INFO info{};
    info.Type = ROOT_TYPE;
    memcpy(info.Name, "ROOT", 4);
    AddRecord(&saved, &info, 0, 0);
    ReplaceDescription(&saved.records[0], "ROOT", 4);
    ASSERT_EQ(SaveSnapshot(&saved, "saved.dat"), 0);
    ResetStore(&saved);
    WriteText("Orbisk.cfg", "Obj.Name=ROOT\nObj.Comment=not read\n");
    // A session would fail: none is opened.
    machine->faults.openStatus = AE_ERROR;

    ASSERT_EQ(Main(1, "saved.dat"), 0);
    EXPECT_EQ(store.readOnly, 1);
    ASSERT_EQ(store.count, 1);
    // Orbisk.cfg names ROOT, so a null comment shows that the file was not applied in this mode.
    EXPECT_EQ(store.records[0].comment, nullptr);
    EXPECT_NE(store.logStream, nullptr);
    EXPECT_TRUE(std::filesystem::exists("Orbisk.log"));
    EXPECT_FALSE(std::filesystem::exists("AcpiLstInfo.lst"));
    EXPECT_EQ(console, "\n");
}

// No objects are added and the run log's folder does not exist. The log moves to standard output,
// so the console holds all of it after the error line, and the run still returns 0.
TEST_F(AcpiMainTest, EmptyWalkWithoutARunLogFileGoesToTheConsole) {
    ASSERT_EQ(Main(0, "AcpiInfo.dat", "missing/AcpiLstInfo.lst"), 0);
    std::string head = "Cannot create missing/AcpiLstInfo.lst: No such file or directory, the "
                       "run log goes to standard output\n" +
                       std::string(SessionLines) +
                       "Test AcpiWalkNameSpace\n@\nStatus 0x0 0 - AE_OK\n";
    std::string types = "ACPI types statistics:\n";
    ASSERT_EQ(console.substr(0, head.size()), head);
    ASSERT_GT(console.size(), head.size() + types.size());
    EXPECT_EQ(console.substr(console.size() - types.size()), types);
    ExpectStatistics(console.substr(head.size(), console.size() - head.size() - types.size()), 0,
                     1);
    EXPECT_EQ(ReadBytes("AcpiInfo.dat").size(), 8u + 692u + 4u);
}

// Types 40 and 28 lie above 27, the highest slot printed without the error mark. Type 28 keeps its
// own slot, 1c; type 40 is beyond the 32 slots and is counted in the last one, 1f.
TEST_F(AcpiMainTest, HighTypeSlotsAreFlagged) {
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    machine->AddObject(sb, "ODD0", 40);
    machine->AddObject(sb, "ODD1", 28);
    ASSERT_EQ(Main(0), 0);
    std::string log = ReadText("AcpiLstInfo.lst");
    std::string types = "ACPI types statistics:\n1b 1\n**** ERROR *** 1c 1\n**** ERROR *** 1f 1\n";
    ASSERT_GE(log.size(), types.size());
    EXPECT_EQ(log.substr(log.size() - types.size()), types);
}

// Files that cannot be written: one console line each, with the system's
// reason, and the run goes on. /dev/full stands for a full disk.
TEST_F(AcpiMainTest, FilesThatCannotBeWrittenAreSaidOnceEachAndTheRunGoesOn) {
    struct Case {
        const char *what;
        const char *snapshot, *runLog, *evaluationLog;
        const char *said;
    };
    const Case cases[] = {
        {"snapshot folder missing", "missing/AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log",
         "Snapshot file missing/AcpiInfo.dat could not be saved (rc=1): No such file or "
         "directory\n"},
        {"snapshot on a device", "/dev/full", "AcpiLstInfo.lst", "Orbisk.log",
         "Snapshot file /dev/full could not be saved (rc=1): not a regular file\n"},
        {"run log on a full disk", "AcpiInfo.dat", "full.lst", "Orbisk.log",
         "Cannot write full.lst: No space left on device\n"},
        {"evaluation log on a full disk", "AcpiInfo.dat", "AcpiLstInfo.lst", "full.log",
         "Cannot write full.log: No space left on device\n"},
        {"evaluation log cannot be opened", "AcpiInfo.dat", "AcpiLstInfo.lst", "missing/Orbisk.log",
         "Cannot open missing/Orbisk.log: No such file or directory, evaluations are not "
         "logged\n"},
    };
    // Opening /dev/full succeeds and the failure comes when buffered data is written out, unlike a
    // missing folder, which fails at the open.
    std::filesystem::create_symlink("/dev/full", "full.lst");
    std::filesystem::create_symlink("/dev/full", "full.log");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Fresh(std::make_unique<kovra::Machine>());
        ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
        for (int i = 0; i < 200; ++i) // beyond a stream's buffer, logged by both logs
            machine->AddInteger(sb, ("I" + std::to_string(100 + i)).c_str(), i);
        // Captured here rather than through Main, because closing the evaluation log in ResetStore
        // can still write data and report a failure, and that has to fall inside the capture.
        StartConsoleCapture();
        EXPECT_EQ(AcpiMain(0, c.snapshot, c.runLog, c.evaluationLog, "Orbisk.cfg"), 0);
        ResetStore(&store); // closes the evaluation log
        EXPECT_EQ(TakeConsoleCapture(), c.said);
        EXPECT_EQ(std::filesystem::exists("AcpiInfo.dat"),
                  std::string(c.snapshot) == "AcpiInfo.dat");
        remove("AcpiInfo.dat");
    }
}

// As root in a shared folder such as /tmp, another user's links to a
// root-only file are not followed; the files say so and that file stays.
TEST_F(AcpiMainTest, AnotherUsersLinksInASharedFolderAreNotFollowed) {
    // Root can open a file of mode 0600, so permissions would not stop the writes: a refusal has
    // to come from the check on the link itself.
    SKIP_UNLESS_ROOT();
    TempDir secret;
    const std::string precious = secret.File("precious");
    WriteText(precious, "root only");
    ASSERT_EQ(chmod(precious.c_str(), 0600), 0);
    MakeShared(dir.path);
    for (const char *name : {"AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log"})
        LinkOwnedBy(OTHER_USER, precious, name);
    machine->AddScope(0, "_SB_");

    ASSERT_EQ(Main(0), 0);
    const std::string refused = "another user's symbolic link in a shared folder is not followed";
    // The order follows the run: evaluation log, run log, then the snapshot after the walk, whose
    // message therefore ends the console text.
    const std::string head = "Cannot open Orbisk.log: " + refused +
                             ", evaluations are not logged\n"
                             "Cannot create AcpiLstInfo.lst: " +
                             refused + ", the run log goes to standard output\n" + SessionLines;
    EXPECT_EQ(console.rfind(head, 0), 0u) << console;
    const std::string saved =
        "Snapshot file AcpiInfo.dat could not be saved (rc=1): " + refused + "\n";
    EXPECT_EQ(console.substr(console.size() - saved.size()), saved);
    EXPECT_EQ(ReadText(precious), "root only");
    // The links must still point to the same target, neither removed nor replaced by new files.
    for (const char *name : {"AcpiInfo.dat", "AcpiLstInfo.lst", "Orbisk.log"})
        EXPECT_EQ(std::filesystem::read_symlink(name), precious) << name;
}

TEST_F(AcpiMainTest, BuiltInMachineLiveThenReadOnlyGivesTheSameDescriptions) {
    Fresh(kovra::BuildDefaultMachine());
    const kovra::Versions v = machine->versions;
    WriteText("Orbisk.log", "earlier run\n");
    WriteText("Orbisk.cfg", "Obj.Name=\\_SB_.PCI0\nObj.Type=ACPI_TYPE_DEVICE\n"
                            "Obj.Comment=host bridge\n");
    ASSERT_EQ(Main(0), 0);
    ASSERT_GT(store.count, 50);
    EXPECT_EQ(console, "");

    // The whole run log, rebuilt from what the walk stored: session lines,
    // two lines per stored object, the walk's status, statistics.
    char versions[200];
    snprintf(versions, sizeof versions,
             "KOVRA.PSD Version: %u.%u KOVRAHW.ADD Version: %u.%u KOVRA32.DLL Version: %u.%u "
             ".IRQ%u used\n",
             v.psdMajor, v.psdMinor, v.addMajor, v.addMinor, v.dllMajor, v.dllMinor, 9u);
    std::string session = SessionLines;
    // Swaps the second line: the range starts after the first newline and ends before Start addr,
    // so the old line's newline goes too and versions brings its own.
    session.replace(session.find('\n') + 1, session.find("Start addr") - session.find('\n') - 1,
                    versions);
    std::string head = session + "Test AcpiWalkNameSpace\n@\n";
    std::vector<std::string> live;
    for (int i = 0; i < store.count; ++i) {
        const NamespaceRecord &r = store.records[i];
        std::string description = r.description ? r.description : "";
        // Kept with its final newline, if it has one, for the read-only comparison below. The log
        // line drops that newline, since the handle follows on the same line.
        live.push_back(description);
        // The root has a record but no line in the walk.
        if (i == 0) continue;
        if (!description.empty() && description.back() == '\n') description.pop_back();
        std::string indent;
        // Level 1 gives no indent, level 3 gives six spaces.
        for (int l = 1; l < r.level; ++l)
            indent += "   ";
        head += indent + "|\n" + indent + "+* " + description + " " + Hex(r.handle) + "\n";
    }
    head += "Status 0x0 0 - AE_OK\n";
    std::string types = "ACPI types statistics:\n";
    for (int slot = 0; slot < 32; ++slot) {
        if (TypeCounters[slot] == 0) continue;
        char line[64];
        snprintf(line, sizeof line, "%s%x %i\n", slot > 27 ? "**** ERROR *** " : "", slot,
                 TypeCounters[slot]);
        types += line;
    }
    std::string log = ReadText("AcpiLstInfo.lst");
    ASSERT_EQ(log.substr(0, head.size()), head);
    ASSERT_GT(log.size(), head.size() + types.size());
    EXPECT_EQ(log.substr(log.size() - types.size()), types);
    ExpectStatistics(log.substr(head.size(), log.size() - head.size() - types.size()), visitedCount,
                     store.count);
    // The root is stored but not counted as visited, so count - 1 is the number of visited objects
    // that got a record. In the five-object run above this would be 5 against 3.
    EXPECT_GT(visitedCount, store.count - 1); // the identification names were skipped

    // The comment reached its record; the evaluation log was appended to.
    NamespaceRecord *pci = FindRecord(&store, "\\_SB_.PCI0", ACPI_TYPE_DEVICE);
    ASSERT_NE(pci, nullptr);
    EXPECT_STREQ(pci->comment, "host bridge");
    fflush(store.logStream);
    std::string evaluationLog = ReadText("Orbisk.log");
    EXPECT_EQ(evaluationLog.rfind("earlier run\n", 0), 0u);
    EXPECT_GT(evaluationLog.size(), strlen("earlier run\n"));

    // Read-only: the snapshot gives the same texts, without the comments.
    Fresh(std::make_unique<kovra::Machine>());
    // The new machine has no objects, so the texts have to come from the snapshot file, which
    // Fresh leaves in the folder when it empties the store.
    ASSERT_EQ(Main(1), 0);
    EXPECT_EQ(console, "\n");
    ASSERT_EQ(store.count, static_cast<int32_t>(live.size()));
    for (int i = 0; i < store.count; ++i) {
        char text[4096];
        DescribeObject(&store.records[i], text, 4095);
        EXPECT_EQ(text, live[i]) << i;
    }
}

} // namespace
