// The reference interpreter as a tool: runs ACPICA's acpiexec (Debian's
// acpica-tools 20200925) in batch mode on AML files and reads back what it
// printed, for differential tests and the tables benchmark.
//
// acpiexec is started with an argument vector, never through a shell; file
// names that begin with '-' get a "./" so that they cannot pass for options,
// and object paths are checked to hold only ACPI name characters, so that no
// ';' can add a command to the batch line.
//
// How acpiexec counts (20200925):
// - "Namespace contains N objects", printed while it initialises the loaded
//   tables, is every node below the root: the root itself is not counted,
//   ACPICA's predefined objects are (_GPE _PR_ _SB_ _SI_ _TZ_ _REV _OS_ _GL_
//   _OSI, 9 nodes). This is `objectCount`.
// - The namespace dump's "Namespace node count: N" counts the lines it lists,
//   again without the root, but after acpiexec has added its own test objects
//   \_TI_ and \_TI_._T97: two more. This is `nodeCount`.
// For surface_pro_1 (DSDT + 6 SSDTs) they are 1,732 and 1,734.
#pragma once

#include <cstdint>
#include <future>
#include <string>
#include <vector>

// One child run: what it wrote, how it ended, what it cost.
struct AcpiexecRun {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;     // exit status, or -1 when it did not exit normally
    int signal = 0;        // the signal that ended it, if any
    std::string out;       // its standard output (acpiexec prints its reports there)
    std::string err;       // its standard error ("Input file ..." lines)
    double cpuSeconds = 0; // user + system time of the child, from wait4
    long maxRssKb = 0;     // its peak resident memory, from wait4
    std::string failure;   // why it could not be started
};

// Runs acpiexec with `arguments` (after argv[0]), stdin from /dev/null,
// killing it after `timeoutMs`.
AcpiexecRun RunAcpiexec(const std::vector<std::string> &arguments, int timeoutMs);

// True when an acpiexec can be started here.
bool AcpiexecAvailable();

// One namespace object as acpiexec lists it.
struct AcpiexecObject {
    std::string path;     // "\_SB_.PCI0.LPCB", four characters per segment
    std::string typeName; // ACPICA's name: "Device", "RegionField", "Power", ...
    int type = -1;        // ACPICA's type number (1 Integer ... 27 Scope), -1 if unknown
    bool operator==(const AcpiexecObject &) const = default;
};

// ACPICA's name of a type number ("Device" for 6), or "" past the table.
const char *AcpiexecTypeName(int type);

// What acpiexec says of each table it loads: "Table [DSDT: O E M R ] (id 01) -
// 1560 Objects with 108 Devices, ...", the objects being the namespace nodes
// the table's load made.
struct AcpiexecTableLoad {
    std::string signature;  // "DSDT"
    std::string oemTableId; // as printed, 8 characters
    long objects = -1;
};

struct AcpiexecNamespace {
    bool ok = false;
    std::string failure;
    std::vector<AcpiexecObject> objects;   // in acpiexec's listing order, root left out
    std::vector<AcpiexecTableLoad> tables; // in load order
    long objectCount = -1;                 // "Namespace contains N objects"
    long nodeCount = -1;                   // "Namespace node count: N"
    AcpiexecRun run;
};

// Loads the AML files (DSDT among them) and lists the namespace.
AcpiexecNamespace AcpiexecLoadNamespace(const std::vector<std::string> &amlFiles,
                                        int timeoutMs = 60000);

// A result as acpiexec prints it. `kind` is the bracketed type it shows:
// "Integer", "String", "Buffer", "Package", "Object Reference", "Processor",
// "Power Resource", ...
struct AcpiexecValue {
    std::string kind;
    uint64_t integer = 0;
    std::string string;     // unescaped; acpiexec shows at most 255 characters
    bool truncated = false; // acpiexec cut the string short
    std::vector<uint8_t> buffer;
    std::vector<AcpiexecValue> elements;
    std::string referenceName; // "PCI0" for a reference to a named object
    std::string referenceType; // "Device"
};

// Comparable text: 0x2A, "text", {AA BB}, [0x1, "x", {09}], ref PCI0 Device,
// or the bare kind ("Processor").
std::string AcpiexecValueText(const AcpiexecValue &value);

struct AcpiexecEvaluation {
    bool ok = false;       // acpiexec ran and printed an outcome for the object
    std::string status;    // "AE_OK" or the status it failed with
    bool returned = false; // an object came back
    AcpiexecValue value;
    std::string text;    // AcpiexecValueText(value), or "none"
    std::string failure; // why there is no outcome (bad path, acpiexec failed)
    AcpiexecRun run;
};

// Evaluates `path` ("\MADD", "\_SB.PCI0._CRS") with integer arguments.
AcpiexecEvaluation AcpiexecEvaluate(const std::vector<std::string> &amlFiles,
                                    const std::string &path,
                                    const std::vector<uint64_t> &arguments = {},
                                    int timeoutMs = 60000);

// Several evaluations in one acpiexec run (each run costs about a second:
// acpiexec waits that long for a thread of its own when it ends). One result
// per request, in order; they share the run.
struct AcpiexecRequest {
    std::string path;
    std::vector<uint64_t> arguments;
};
std::vector<AcpiexecEvaluation> AcpiexecEvaluateAll(const std::vector<std::string> &amlFiles,
                                                    const std::vector<AcpiexecRequest> &requests,
                                                    int timeoutMs = 60000);

// acpiexec takes a command line of at most 1,023 characters: requests in
// chunks that each fit one, for a run each.
std::vector<std::vector<AcpiexecRequest>>
AcpiexecChunks(const std::vector<AcpiexecRequest> &requests);
// AcpiexecEvaluateAll of every chunk, all runs at once; one result list per
// chunk, in order, when each is waited for.
std::vector<std::future<std::vector<AcpiexecEvaluation>>>
AcpiexecStartChunks(const std::vector<std::string> &amlFiles,
                    const std::vector<std::vector<AcpiexecRequest>> &chunks);
