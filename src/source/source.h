// The firmware's source: the tables disassembled by iasl once per session,
// named objects found in that ASL by their path, and Find over the store.
#pragma once

#include "src/store/store.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// ---- ACPI paths ----------------------------------------------------------

// Makes `path` absolute and canonical ("\_SB_.PC00.I2C0": upper case, names
// padded with '_' to four characters) from the scope it is read in ("\" or
// another canonical path). Takes '\' and '^' prefixes. False, with out
// unchanged, for a path that is not a name path or climbs above the root.
bool CanonicalPath(const std::string &path, const std::string &scope, std::string *out);

// ---- Definitions in ASL text ---------------------------------------------

// One named object as an ASL text defines it. Lines count from 1.
struct AslDefinition {
    std::string path;    // canonical
    const char *keyword; // "Device", "Method", "Name", ... ; "Field" etc. for a field unit
    bool fieldUnit;      // a unit inside Field, IndexField or BankField
    int firstLine;       // the line its keyword (a field unit: its name) stands on
    int lastLine;        // its block's closing brace or parenthesis; a field unit: firstLine
    int outerFirst;      // a field unit: its Field's lines; otherwise firstLine and lastLine
    int outerLast;
    int parent; // the index of the definition it stands in (in the same list), or -1
};

// Every named object the text defines when the table loads, in text order:
// definitions in Scope, Device, Processor, ThermalZone and PowerResource
// blocks and in the table's module-level If/Else blocks; not what a Method
// body makes when it runs, nor External declarations. Comments and strings
// are skipped; a damaged text gives what it can.
std::vector<AslDefinition> IndexAslText(const std::string &text);

// Whether the definition's operator makes an object of this ACPI_TYPE_*
// (an Alias: of any).
bool DefinitionMakesType(const AslDefinition &definition, uint32_t type);

// Lines first..last of text (1-based, inclusive), each with its line end.
std::string TextLines(const std::string &text, int first, int last);

// ---- The disassembly cache -----------------------------------------------

// A table as the cache takes it.
struct SourceTable {
    std::string signature;  // "DSDT", "SSDT", "FACP", ...
    std::string oemTableId; // header bytes 16..23, as read
    std::vector<uint8_t> bytes;
};

#define DISASSEMBLY_WAITING 0 // not disassembled yet
#define DISASSEMBLY_DONE 1    // text holds it (note may say how it was made)
#define DISASSEMBLY_FAILED 2  // failure holds the one line

struct TableSource {
    int state = DISASSEMBLY_WAITING;
    std::string text;    // the whole disassembly (.dsl)
    std::string failure; // DISASSEMBLY_FAILED: why, in one line
    std::string note;    // DISASSEMBLY_DONE: a line worth showing, or empty
};

// Where Locate found an object.
struct SourceSpan {
    int table = -1; // index into the tables given to Start
    AslDefinition definition{};
};

#define LOCATE_FOUND 0
#define LOCATE_NOT_IN_TEXT 1 // every table is read and none defines it: AML made it at run time
#define LOCATE_PENDING 2     // not in the tables read so far; the worker still runs
#define LOCATE_NO_SOURCE 3   // nothing was disassembled (no iasl, no folder): see StartFailure
#define LOCATE_BAD_PATH 4    // not an ACPI path
#define LOCATE_INCOMPLETE 5  // in no table read, but some could not be disassembled
#define LOCATE_PREDEFINED 6  // one of the root objects the interpreter makes (\_SB_, \_OSI, ...)

// "Disassembling the tables with iasl: 3 of 21"
std::string ProgressLine(int done, int total);
// The one line Locate's result gives the window, for each result but FOUND.
std::string LocateLine(int result, const std::string &path);

// The tables disassembled by iasl on a worker thread, each once, into a private
// temporary folder that goes with the cache (and at the program's exit). Each
// DSDT and SSDT is disassembled with the other ones as externals, so that
// method calls resolve; tables that define the same object are left out of
// each other's externals. Every call may come from any thread.
class SourceCache {
  public:
    // iasl: the program to run (looked up on PATH); timeLimit: per run, in ms.
    explicit SourceCache(std::string iasl = "iasl", uint32_t timeLimit = 30000);
    ~SourceCache(); // stops a running iasl, waits for the worker, removes the folder
    SourceCache(const SourceCache &) = delete;
    SourceCache &operator=(const SourceCache &) = delete;

    // Starts the worker on these tables (once; false if already started or
    // when nothing can run, StartFailure saying why). progress(done, total)
    // comes on the worker after each table, and once with 0 before the first;
    // it must not destroy the cache.
    bool Start(std::vector<SourceTable> tables,
               std::function<void(int done, int total)> progress = nullptr);
    // Waits until every table is done or failed.
    void Wait();
    bool Finished() const;
    // The one line of a start that ran nothing ("iasl was not found: ..."), or empty.
    std::string StartFailure() const;

    int TableCount() const;
    TableSource Table(int index) const;  // a copy; a bad index gives a FAILED record
    TableSource Status(int index) const; // the same without the text
    // "DSDT (ADL)", "SSDT12 (SaSsdt)": the signature, its number when there
    // are several, and the OEM table ID.
    std::string TableLabel(int index) const;
    std::vector<AslDefinition> Definitions(int index) const;
    // Lines first..last of a table's disassembly (empty while it has none).
    std::string Lines(int index, int first, int last) const;
    // Finds the object's definition: the first in load order whose operator
    // makes an object of `type` (the namespace's ACPI_TYPE_*; ACPI_TYPE_ANY:
    // any), else the first. A table's If block may define a name that its
    // condition leaves out, and a later table defines it for real. `path`
    // may be written as the user writes it ("\_SB.PC00", "_SB_.PC00").
    int Locate(const std::string &path, SourceSpan *span, uint32_t type = ACPI_TYPE_ANY) const;
    // The folder the copies and disassemblies are in (empty before Start).
    std::string Folder() const;

    // Stops the worker and removes the folder; the destructor and the
    // program's exit call it.
    void Shutdown();

  private:
    void Run();
    void Publish(int index, TableSource source);
    TableSource Disassemble(int index, const std::vector<int> &externals, const std::string &stem,
                            int *outcome = nullptr);

    std::string iasl_;
    uint32_t timeLimit_;
    std::vector<SourceTable> tables_;
    std::vector<std::string> fileNames_; // the copies' names in the folder, "ssdt12"
    std::function<void(int, int)> progress_;
    std::string folder_;
    std::string startFailure_;
    std::thread worker_;
    std::atomic<bool> stop_{false};
    bool started_ = false;
    bool finished_ = false;

    mutable std::mutex lock_;
    std::condition_variable done_;
    std::vector<TableSource> sources_;
    std::vector<std::vector<AslDefinition>> definitions_;
    std::unordered_map<std::string, std::vector<std::pair<int, int>>> byPath_;
};

// ---- The session's tables ------------------------------------------------

// A loaded table as the program shows it.
struct SessionTable {
    std::string signature;  // header bytes 0..3
    std::string oemId;      // header bytes 10..15, as read
    std::string oemTableId; // header bytes 16..23, as read
    int revision = 0;       // header byte 8
    uint32_t length = 0;    // the header's length
    bool checksumOk = true;
    int objects = -1;   // namespace objects its load defined; -1: not loaded as AML
    std::string origin; // where it came from: a file, an acpidump entry, sysfs
    std::vector<uint8_t> bytes;
};

// The header's fields of a table read whole; a table shorter than a header
// gets what its bytes hold.
SessionTable DescribeTable(std::vector<uint8_t> bytes, std::string origin, bool checksumOk,
                           int objects);

// The tables the session runs and the load's notes, given once by the
// program entry for real tables (again by tests: the earlier cache goes).
void SetSessionTables(std::vector<SessionTable> tables, std::vector<std::string> notes);
const std::vector<SessionTable> &SessionTables();
const std::vector<std::string> &SessionNotes();
// The disassembler the session's cache runs, and its time limit per run
// (tests give stubs); for caches started after the call.
void SetSessionDisassembler(std::string iasl, uint32_t timeLimit);
// The session's disassembly of its tables: one cache, started on the first
// call, its index the session's table index. Null when the session has no
// tables. Window thread only.
SourceCache *SessionSource();
// How far the session's cache is: tables done of all (0 of 0 before it starts).
void SessionSourceProgress(int *done, int *total);
// "iasl is not installed: the source view is off; the rest of Orbisk works"
// when the session's disassembler cannot be found, else empty.
std::string DisassemblerLine();

// ---- Find in the store ---------------------------------------------------

#define FIND_FOUND 0
#define FIND_WRAPPED 1   // found, after going past the last record to the first
#define FIND_NOTHING 2   // no record matches
#define FIND_BAD_QUERY 3 // an empty query

// A Find query, prepared once for many searches.
struct FindQuery {
    std::string lowered;               // the text, lower case, for pieces of texts
    std::string path;                  // a path query: canonical, or empty
    bool absolute = false;             // the path started at the root
    std::vector<std::string> segments; // path's names, last first
};
FindQuery PrepareFind(const std::string &text);

// From the record after `from` (from -1: the first record), the next record
// whose name, path, _HID, a _CID or description holds the query, going on
// from the first after the last. Case-insensitive. Gives FIND_FOUND or
// FIND_WRAPPED with *found set, or FIND_NOTHING. `from` itself is looked at
// last, so a single hit is found again (wrapped). Evaluates nothing.
int FindNextRecord(NamespaceStore *store, const FindQuery &query, int from, int *found);
// "Found \_SB_.PC00 (went on from the top)" and the like, for the window.
std::string FindLine(int result, const std::string &text);
