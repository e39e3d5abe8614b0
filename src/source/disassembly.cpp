/*
 * Writes ACPI tables to a private temporary folder, runs iasl on them from one worker thread, and
 * keeps each resulting text with an index from object path to its places of definition. Start
 * names the copies, makes the folder and launches Run, which hands each outcome to Publish; the
 * readers and Locate may be called meanwhile and see what is published so far. Results are guarded
 * by lock_, while the tables and their file names are filled before the thread starts and then
 * read without it. Shutdown stops and joins the worker before it deletes the folder, and an exit
 * handler does the same for caches still registered.
 */
#include "src/source/source.h"

#include "platform/os2/os2.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <system_error>
#include <unordered_set>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Caches still alive when the program ends: their folders go at exit.
std::mutex &LiveLock() {
    // Allocated and never deleted, so the mutex still exists while exit handlers and static
    // destructors run.
    static std::mutex *lock = new std::mutex;
    return *lock;
}
std::set<SourceCache *> &Live() {
    static std::set<SourceCache *> *live = new std::set<SourceCache *>;
    return *live;
}

// Works on a copy of the set: Shutdown calls Unregister, which takes the same non-recursive mutex
// and erases from the set, so holding the lock or walking the set itself would deadlock or break
// the loop.
void ShutdownLiveCaches() {
    std::set<SourceCache *> caches;
    {
        std::lock_guard<std::mutex> guard(LiveLock());
        caches = Live();
    }
    for (SourceCache *cache : caches)
        cache->Shutdown();
}

void Register(SourceCache *cache) {
    // The static initialiser runs once even with several threads, so the handler is installed a
    // single time, at the first registration.
    static bool once = [] { return std::atexit(ShutdownLiveCaches) == 0; }();
    (void)once;
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().insert(cache);
}

void Unregister(SourceCache *cache) {
    std::lock_guard<std::mutex> guard(LiveLock());
    Live().erase(cache);
}

// The root objects the interpreter makes before any table loads.
const char *const kPredefined[] = {"\\_GPE", "\\_PR_", "\\_SB_", "\\_SI_", "\\_TZ_",
                                   "\\_GL_", "\\_OS_", "\\_OSI", "\\_REV"};

std::string ErrorText(int error) {
    return std::error_code(error, std::generic_category()).message();
}

std::string ProgramName(const std::string &program) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so "iasl" stays whole while
    // "/usr/bin/iasl" becomes "iasl".
    return program.substr(program.rfind('/') + 1);
}

bool IsAml(const SourceTable &table) {
    // Only these two count as AML here: they are indexed for definitions and serve as externals
    // for one another.
    return table.signature == "DSDT" || table.signature == "SSDT";
}

std::string Trimmed(const std::string &text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The line of iasl's output that says why it failed, or empty.
std::string IaslReason(const std::string &output) {
    static const char *const kMarks[] = {"Error",     "error",    "Could not",
                                         "could not", "does not", "too long",
                                         "Failure",   "Invalid",  "invalid"};
    size_t start = 0;
    while (start < output.size()) {
        // A last line without a newline ends at the text's size; start then moves one past it and
        // the loop stops.
        size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        std::string line = Trimmed(output.substr(start, end - start));
        start = end + 1;
        // The first line holding any of the marks wins, whatever the order of the marks. The
        // search is case-sensitive, hence both spellings of some.
        for (const char *mark : kMarks)
            if (line.find(mark) != std::string::npos) {
                // One line: runs of spaces in iasl's columns become one.
                std::string joined;
                for (char c : line)
                    if (!(c == ' ' && !joined.empty() && joined.back() == ' '))
                        joined += c == '\t' ? ' ' : c;
                return joined;
            }
    }
    return "";
}

// An empty file counts as read, so a caller that needs content must test the text too, as
// Disassemble does.
bool ReadFile(const std::string &file, std::string *text) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool WriteCopy(const std::string &file, const std::vector<uint8_t> &bytes, std::string *failure) {
    // O_EXCL refuses a name that already exists instead of overwriting it, 0600 keeps the copy to
    // its owner, and O_CLOEXEC keeps the descriptor out of the programs started later.
    int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *failure = "its copy could not be written: " + ErrorText(errno);
        return false;
    }
    // The error comes back as a value, so the close on this path cannot overwrite it as it could
    // errno.
    if (int error = DosWriteAll(fd, bytes.data(), bytes.size())) {
        *failure = "its copy could not be written: " + ErrorText(error);
        close(fd);
        return false;
    }
    // A close can report a write error that was delayed until now, so the copy counts as written
    // only after it succeeds.
    if (close(fd) != 0) {
        *failure = "its copy could not be written: " + ErrorText(errno);
        return false;
    }
    return true;
}

TableSource Failed(std::string line) {
    TableSource source;
    source.state = DISASSEMBLY_FAILED;
    source.failure = std::move(line);
    return source;
}

} // namespace

std::string ProgressLine(int done, int total) {
    return "Disassembling the tables with iasl: " + std::to_string(done) + " of " +
           std::to_string(total);
}

// A found path gives an empty line, meaning there is nothing to tell. The default case takes
// LOCATE_BAD_PATH and any value not listed.
std::string LocateLine(int result, const std::string &path) {
    switch (result) {
    case LOCATE_FOUND:
        return "";
    case LOCATE_NOT_IN_TEXT:
        return path + " is not defined in the tables' text: AML created it at run time";
    case LOCATE_PENDING:
        return path + ": the tables are still being disassembled";
    case LOCATE_NO_SOURCE:
        return path + ": no disassembly of the tables is available";
    case LOCATE_PREDEFINED:
        return path + " is made by the interpreter itself: no table defines it";
    case LOCATE_INCOMPLETE:
        return path + " is not defined in the tables that could be disassembled";
    default:
        return path + " is not an ACPI path";
    }
}

SourceCache::SourceCache(std::string iasl, uint32_t timeLimit)
    : iasl_(std::move(iasl)), timeLimit_(timeLimit) {}

// Runs before any member is destroyed, so the worker never outlives the state it uses.
SourceCache::~SourceCache() {
    Shutdown();
}

// The order matters: stop_ comes first so that Run and the iasl run it waits for can end, and the
// join comes before lock_ is taken, because Run needs that lock to publish and finish. The folder
// goes after the join, when the worker no longer uses it. A second call finds nothing to join and
// removes a folder that is already gone, which is harmless.
void SourceCache::Shutdown() {
    stop_ = true;
    // A thread cannot join itself, so a call made from the worker, for instance inside the
    // progress callback, skips the join.
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
    Unregister(this);
    std::lock_guard<std::mutex> guard(lock_);
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // A joined Run has already set finished_; this wakes the waiters when Shutdown was called on
    // the worker itself.
    if (started_ && !finished_) {
        finished_ = true;
        done_.notify_all();
    }
}

// Works once per cache: started_ stays set even after a refusal, so a later call returns false and
// changes nothing. The lock is held to the end, so a worker that is already running cannot publish
// before Start returns.
bool SourceCache::Start(std::vector<SourceTable> tables,
                        std::function<void(int done, int total)> progress) {
    std::unique_lock<std::mutex> guard(lock_);
    if (started_) return false;
    started_ = true;
    tables_ = std::move(tables);
    progress_ = std::move(progress);
    // Both result lists get their full size here, so every table index is valid for the readers
    // before its result arrives.
    sources_.assign(tables_.size(), TableSource());
    definitions_.assign(tables_.size(), {});

    // Expects lock_ to be held. Every table gets the same failure, and finished_ is set so that
    // Wait returns although no worker runs.
    auto refuse = [&](const std::string &line) {
        startFailure_ = line;
        for (TableSource &source : sources_)
            source = Failed(line);
        finished_ = true;
        done_.notify_all();
        return false;
    };
    // The copies' names: the signature, numbered where there are several.
    std::unordered_map<std::string, int> counts, seen;
    std::vector<std::string> stems;
    // Only letters and digits survive, so a signature cannot bring a slash or a space into a file
    // name. DSDT, SSDT, SSDT give the stems dsdt, ssdt, ssdt, and the next loop turns them into
    // dsdt, ssdt1, ssdt2.
    for (const SourceTable &table : tables_) {
        std::string stem;
        for (char c : table.signature)
            if (std::isalnum(static_cast<unsigned char>(c)))
                stem += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (stem.empty()) stem = "table";
        stems.push_back(stem);
        counts[stem]++;
    }
    for (size_t i = 0; i < tables_.size(); i++) {
        std::string name = stems[i];
        if (counts[stems[i]] > 1) name += std::to_string(++seen[stems[i]]);
        fileNames_.push_back(name);
    }
    std::string found;
    // Checked before the folder is made, so this refusal leaves nothing to remove.
    if (!DosSearchPath(iasl_.c_str(), &found))
        return refuse(ProgramName(iasl_) +
                      " was not found: the tables' source cannot be shown (iasl comes with "
                      "acpica-tools)");
    // An empty TMPDIR is treated like an unset one. mkdtemp replaces the X's inside the string
    // itself, so folder_ takes the pattern only after the call has succeeded.
    const char *base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orbisk-source-XXXXXX";
    if (!mkdtemp(pattern.data()))
        return refuse("No private folder for the disassembly of the tables: " + ErrorText(errno));
    folder_ = pattern;
    // Registered before the thread exists, so the folder is removed at exit even if the thread
    // cannot start. This takes the registry's lock while holding lock_; no path here takes the two
    // in the opposite order.
    Register(this);

    try {
        worker_ = std::thread(&SourceCache::Run, this);
    } catch (const std::system_error &error) {
        return refuse(std::string("The disassembly of the tables could not start: ") +
                      error.what());
    }
    return true;
}

// Takes no lock, since the worker calls it and both lists stay unchanged once the thread runs. The
// second SSDT with the table ID "Cpu0" reads "SSDT2 (Cpu0)".
std::string SourceCache::TableLabel(int index) const {
    if (index < 0 || index >= static_cast<int>(tables_.size())) return "";
    const SourceTable &table = tables_[index];
    std::string label = fileNames_[index];
    for (char &c : label)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string id = Trimmed(table.oemTableId.c_str()); // the header pads with NULs or spaces
    return id.empty() ? label : label + " (" + id + ")";
}

// Runs iasl once and waits for it, without holding lock_, so readers are not blocked meanwhile.
// The externals are table indexes, the stem names the output file, and the outcome lets Run tell a
// refusal by iasl from a run that did not end normally.
TableSource SourceCache::Disassemble(int index, const std::vector<int> &externals,
                                     const std::string &stem, int *outcome) {
    if (outcome) *outcome = RUN_NOT_STARTED;
    const SourceTable &table = tables_[index];
    std::string label = TableLabel(index);
    if (table.bytes.size() < 36)
        return Failed(label + " could not be disassembled: it is shorter than a table header (" +
                      std::to_string(table.bytes.size()) + " bytes)");
    // The names are relative because iasl runs inside folder_. Table 0 with externals 1 and 2
    // gives: -p dsdt -e ssdt1.dat ssdt2.dat -d dsdt.dat.
    std::vector<std::string> arguments = {"-p", stem};
    if (!externals.empty()) {
        arguments.push_back("-e");
        for (int other : externals)
            arguments.push_back(fileNames_[other] + ".dat");
    }
    arguments.push_back("-d");
    arguments.push_back(fileNames_[index] + ".dat");
    ProgramResult run;
    DosRunProgram(iasl_.c_str(), arguments, folder_.c_str(), timeLimit_, &run, &stop_);
    if (outcome) *outcome = run.outcome;
    std::string file = folder_ + "/" + stem + ".dsl";
    TableSource source;
    // Exit code 0 is not enough: the output file must also be readable and hold text, otherwise
    // the table counts as failed.
    if (run.outcome == RUN_EXITED && run.exitCode == 0 && ReadFile(file, &source.text) &&
        !source.text.empty()) {
        source.state = DISASSEMBLY_DONE;
        return source;
    }
    std::string reason = IaslReason(run.output);
    std::string why =
        run.failure.empty() ? ProgramName(iasl_) + " wrote no disassembly" : run.failure;
    // iasl's own words lead when it ended by itself and said something; the general reason follows
    // in brackets.
    if (run.outcome == RUN_EXITED && !reason.empty()) why = reason + " (" + why + ")";
    return Failed(label + " could not be disassembled: " + why);
}

// Indexing the text happens before the lock is taken, so readers don't wait for it. Text,
// definitions and path index then change under one lock, so a place found in byPath_ always points
// into a filled definitions_ entry.
void SourceCache::Publish(int index, TableSource source) {
    std::vector<AslDefinition> definitions;
    if (source.state == DISASSEMBLY_DONE && IsAml(tables_[index]))
        definitions = IndexAslText(source.text);
    std::lock_guard<std::mutex> guard(lock_);
    // Must come before the move below, which empties the list these paths are read from.
    for (size_t d = 0; d < definitions.size(); d++)
        byPath_[definitions[d].path].push_back({index, static_cast<int>(d)});
    definitions_[index] = std::move(definitions);
    sources_[index] = std::move(source);
}

void SourceCache::Run() {
    const int total = static_cast<int>(tables_.size());
    // Progress is reported without lock_, so the callback may call the readers.
    if (progress_ && !stop_) progress_(0, total);
    std::vector<int> aml;
    std::vector<bool> written(tables_.size(), false);
    // All copies are written before the first run, since a table's run names the other tables'
    // files as externals. A table whose copy failed is published at once and stays out of aml.
    for (int i = 0; i < total; i++) {
        std::string failure;
        written[i] = WriteCopy(folder_ + "/" + fileNames_[i] + ".dat", tables_[i].bytes, &failure);
        if (!written[i])
            Publish(i, Failed(TableLabel(i) + " could not be disassembled: " + failure));
        else if (IsAml(tables_[i]))
            aml.push_back(i);
    }

    // First every other DSDT and SSDT as externals. When iasl refuses that
    // (two of them define the same object, as alternatives of one device
    // do), each table alone tells what it defines, and each table gets the
    // others that define nothing it or an earlier chosen one defines.
    bool checked = false;
    std::vector<TableSource> alone(tables_.size());
    std::vector<std::unordered_set<std::string>> defines(tables_.size());
    // Runs at most once and costs one extra iasl run for each AML table. The "alone-" stem keeps
    // its output apart from the main one. A stop may leave it half done, so its caller tests stop_
    // before using the results.
    auto check = [&] {
        checked = true;
        for (int j : aml) {
            if (stop_) return;
            alone[j] = Disassemble(j, {}, "alone-" + fileNames_[j]);
            if (alone[j].state == DISASSEMBLY_DONE)
                for (const AslDefinition &definition : IndexAslText(alone[j].text))
                    defines[j].insert(definition.path);
        }
    };
    for (int i = 0; i < total && !stop_; i++) {
        if (!written[i]) {
        } else if (!IsAml(tables_[i])) {
            Publish(i, Disassemble(i, {}, fileNames_[i]));
        } else {
            std::vector<int> others;
            for (int j : aml)
                if (j != i) others.push_back(j);
            TableSource made;
            int outcome = RUN_EXITED;
            if (!checked) made = Disassemble(i, others, fileNames_[i], &outcome);
            // Only iasl's refusal can come from the externals; a hang or a
            // crash would come again.
            if (!checked && (made.state == DISASSEMBLY_DONE || others.empty() || stop_ ||
                             outcome != RUN_EXITED)) {
                Publish(i, std::move(made));
            } else {
                if (!checked) check();
                if (stop_) break;
                // Say table 0 defines A, and the others define B, then B and C, then D. The second
                // of them clashes on B, so the first and third are chosen, and the note says "1 of
                // 3" were left out.
                std::unordered_set<std::string> taken = defines[i];
                std::vector<int> chosen;
                for (int j : others) {
                    // A table that failed alone has an empty set of definitions and would pass the
                    // clash test, so it is skipped here.
                    if (alone[j].state != DISASSEMBLY_DONE) continue;
                    bool clash = false;
                    for (const std::string &path : defines[j])
                        if (taken.count(path)) {
                            clash = true;
                            break;
                        }
                    if (clash) continue;
                    chosen.push_back(j);
                    taken.insert(defines[j].begin(), defines[j].end());
                }
                // The result without externals is the fallback: it stays if the run with the
                // chosen tables fails, and that failure goes into the note.
                made = alone[i];
                if (alone[i].state == DISASSEMBLY_DONE && !chosen.empty()) {
                    TableSource with = Disassemble(i, chosen, fileNames_[i]);
                    if (with.state == DISASSEMBLY_DONE) {
                        made = std::move(with);
                        if (chosen.size() < others.size())
                            made.note = std::to_string(others.size() - chosen.size()) + " of " +
                                        std::to_string(others.size()) +
                                        " other tables left out of the externals: they define "
                                        "the same objects";
                    } else {
                        made.note =
                            "Disassembled without the other tables as externals: " + with.failure;
                    }
                } else if (made.state == DISASSEMBLY_DONE && !others.empty()) {
                    made.note = "Disassembled without the other tables as externals";
                }
                Publish(i, std::move(made));
            }
        }
        // Counts failed tables too, so an unstopped run reaches the total. That last report comes
        // before finished_ is set.
        if (progress_ && !stop_) progress_(i + 1, total);
    }
    std::lock_guard<std::mutex> guard(lock_);
    // After a stop, the tables not reached are still waiting; they are marked failed so that no
    // reader waits for them forever.
    for (TableSource &source : sources_)
        if (source.state == DISASSEMBLY_WAITING) source = Failed("The disassembly was stopped");
    finished_ = true;
    done_.notify_all();
}

// Returns at once if Start was never called. Calling it from the progress callback would hang,
// since the worker would be waiting for itself.
void SourceCache::Wait() {
    std::unique_lock<std::mutex> guard(lock_);
    done_.wait(guard, [this] { return !started_ || finished_; });
}

bool SourceCache::Finished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return finished_;
}

std::string SourceCache::StartFailure() const {
    std::lock_guard<std::mutex> guard(lock_);
    return startFailure_;
}

// Zero until Start has filled the list.
int SourceCache::TableCount() const {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(sources_.size());
}

TableSource SourceCache::Table(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(sources_.size())) return Failed("No such table");
    return sources_[index];
}

// Leaves out the text, so asking often does not copy a whole disassembly as Table does.
TableSource SourceCache::Status(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(sources_.size())) return Failed("No such table");
    TableSource status;
    status.state = sources_[index].state;
    status.failure = sources_[index].failure;
    status.note = sources_[index].note;
    return status;
}

std::vector<AslDefinition> SourceCache::Definitions(int index) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(definitions_.size())) return {};
    return definitions_[index];
}

// Cuts the lines out under the lock, without copying the full text first.
std::string SourceCache::Lines(int index, int first, int last) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (index < 0 || index >= static_cast<int>(sources_.size())) return "";
    return TextLines(sources_[index].text, first, last);
}

std::string SourceCache::Folder() const {
    std::lock_guard<std::mutex> guard(lock_);
    return folder_;
}

// Answers from what is published so far, so a path can be found before the run ends. The order of
// the tests sets the answer: a definition in a table beats the predefined names, and those are
// known even while the rest is pending.
int SourceCache::Locate(const std::string &path, SourceSpan *span, uint32_t type) const {
    std::string canonical;
    if (!CanonicalPath(path, "\\", &canonical)) return LOCATE_BAD_PATH;
    std::lock_guard<std::mutex> guard(lock_);
    if (!started_ || !startFailure_.empty()) return LOCATE_NO_SOURCE;
    auto found = byPath_.find(canonical);
    if (found != byPath_.end()) {
        // Tables with definitions are published in index order, so the front place is in the
        // earliest table. With a type given, the first place that makes that type replaces it; if
        // none does, the front one stays.
        std::pair<int, int> chosen = found->second.front();
        if (type != ACPI_TYPE_ANY)
            for (const std::pair<int, int> &place : found->second)
                if (DefinitionMakesType(definitions_[place.first][place.second], type)) {
                    chosen = place;
                    break;
                }
        if (span) *span = {chosen.first, definitions_[chosen.first][chosen.second]};
        return LOCATE_FOUND;
    }
    for (const char *name : kPredefined)
        if (canonical == name) return LOCATE_PREDEFINED;
    if (!finished_) return LOCATE_PENDING;
    // Absence from the text is claimed only if every DSDT and SSDT was disassembled, since a
    // failed one might define the path.
    for (size_t i = 0; i < sources_.size(); i++)
        if (IsAml(tables_[i]) && sources_[i].state != DISASSEMBLY_DONE) return LOCATE_INCOMPLETE;
    return LOCATE_NOT_IN_TEXT;
}
