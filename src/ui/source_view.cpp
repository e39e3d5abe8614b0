// The source view: the ASL of a record's definition, from the session's
// disassembly of the table that defines it. Nothing is evaluated.
#include "src/eval/eval.h"
#include "src/source/source.h"
#include "src/ui/source_windows.h"

#include <cstring>
#include <sstream>
#include <vector>

namespace {

// Definitions whose blocks hold other objects: inside the shown block, each
// shows as its first line, since it has a source view of its own.
bool HoldsObjects(const AslDefinition &definition) {
    // Matched exactly, case included. A definition with another keyword, such as a Method, stays
    // whole in the block.
    static const char *const kKeywords[] = {"Device", "Processor", "ThermalZone", "PowerResource"};
    for (const char *keyword : kKeywords)
        if (strcmp(definition.keyword, keyword) == 0) return true;
    return false;
}

// The line ends are dropped, and BlockText puts them back. A final newline makes no extra empty
// line, and empty text gives no lines.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Lines first..last of the table's text, the blocks of the definitions
// below `shown` that hold objects cut to their first line.
std::string BlockText(const SourceCache &cache, int table, const AslDefinition &shown) {
    // lines[0] is line outerFirst of the table, so a table line number becomes an index by
    // subtracting outerFirst.
    std::vector<std::string> lines =
        SplitLines(cache.Lines(table, shown.outerFirst, shown.outerLast));
    std::vector<AslDefinition> definitions = cache.Definitions(table);
    int self = -1;
    // Children name their parent by its index in this list, so the shown definition is looked up
    // again by first line and path together. Without a match `self` stays -1 and the block is
    // printed uncut.
    for (size_t d = 0; d < definitions.size() && self < 0; d++)
        if (definitions[d].firstLine == shown.firstLine && definitions[d].path == shown.path)
            self = static_cast<int>(d);
    std::string text;
    int line = shown.outerFirst;
    // Copies the lines from `line` up to and including `through` and leaves `line` just after
    // them. It stops early where the text has fewer lines than the definition claims.
    auto take = [&](int through) {
        for (; line <= through && line - shown.outerFirst < static_cast<int>(lines.size()); line++)
            text += lines[static_cast<size_t>(line - shown.outerFirst)] + "\n";
    };
    for (const AslDefinition &child : definitions) {
        if (self < 0 || child.parent != self || !HoldsObjects(child) || child.firstLine < line ||
            child.lastLine <= child.firstLine + 1)
            continue;
        size_t at = static_cast<size_t>(child.firstLine - shown.outerFirst);
        if (at >= lines.size()) break;
        take(child.firstLine);
        std::string indent = lines[at].substr(0, lines[at].find_first_not_of(' '));
        text += indent + "{ /* " + std::to_string(child.lastLine - child.firstLine) +
                " lines: " + child.path + " */ }\n";
        line = child.lastLine + 1;
    }
    take(shown.outerLast);
    return text;
}

// The one lines of the tables that could not be disassembled.
std::string Failures(const SourceCache &cache) {
    std::string text;
    for (int i = 0; i < cache.TableCount(); i++) {
        TableSource status = cache.Status(i);
        if (status.state == DISASSEMBLY_FAILED) text += status.failure + "\n";
    }
    return text;
}

} // namespace

std::string SourceStartFailure(const SourceCache &cache) {
    if (cache.StartFailure().empty()) return {};
    // The cache decides whether there is a failure at all; the disassembler's line, when it has
    // one, only replaces the cache's wording.
    std::string missing = DisassemblerLine();
    return missing.empty() ? cache.StartFailure() : missing;
}

std::string SessionProgressLine() {
    int done = 0, total = 0;
    SessionSourceProgress(&done, &total);
    return ProgressLine(done, total);
}

std::string RecordPath(const NamespaceRecord *record) {
    // The root keeps this single backslash, and SourceText compares against it to recognize the
    // root.
    char path[PATH_SIZE] = "\\";
    if (record->type != ROOT_TYPE) BuildObjectPath(record, path);
    return path;
}

namespace {

// The source view's text for the object at `path` of that type.
bool SourceText(const std::string &path, uint32_t type, std::string *text) {
    // The result tells OpenLiveTextWindow whether to go on asking: true makes the text final,
    // messages about failures included. Only a pending lookup gives false.
    SourceCache *cache = SessionSource();
    if (cache == nullptr) {
        *text = path + ": no tables are loaded, so there is no source to show\n";
        return true;
    }
    std::string failure = SourceStartFailure(*cache);
    if (!failure.empty()) {
        *text = path + "\n" + failure + "\n";
        return true;
    }
    SourceSpan span;
    // The root is answered as predefined without asking the cache, so it never waits for the
    // disassembly.
    int result = path == "\\" ? LOCATE_PREDEFINED : cache->Locate(path, &span, type);
    if (result == LOCATE_PENDING) {
        *text = path + "\n" + SessionProgressLine() + "\n";
        return false;
    }
    if (result != LOCATE_FOUND) {
        *text = LocateLine(result, path) + "\n";
        if (result == LOCATE_INCOMPLETE) *text += Failures(*cache);
        return true;
    }
    const AslDefinition &found = span.definition;
    std::string where = cache->TableLabel(span.table) + ", line " + std::to_string(found.firstLine);
    if (found.fieldUnit)
        where += ", in the " + std::string(found.keyword) + " at line " +
                 std::to_string(found.outerFirst);
    *text = path + ": " + where + "\n";
    std::string note = cache->Status(span.table).note;
    if (!note.empty()) *text += note + "\n";
    *text += "\n" + BlockText(*cache, span.table, found);
    return true;
}

} // namespace

bool SourceViewText(const NamespaceRecord *record, std::string *text) {
    return SourceText(RecordPath(record), record->type, text);
}

void OpenSourceView(HWND owner, NamespaceRecord *record) {
    if (record == nullptr) return;
    std::string path = RecordPath(record);
    uint32_t type = record->type;
    // The refresh holds copies of the path and the type, not the record pointer, so later calls
    // don't depend on the record still being in place.
    OpenLiveTextWindow(owner, path.c_str(),
                       [path, type](std::string *text) { return SourceText(path, type, text); });
}
