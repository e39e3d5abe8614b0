// The session's tables and their one disassembly cache.
#include "src/source/source.h"

#include "platform/os2/os2.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

// The tables and the cache made from them sit together, so replacing the set can drop both at
// once. done is shared with the worker's callback; total is fixed when the cache starts.
struct Session {
    std::vector<SessionTable> tables;
    std::vector<std::string> notes;
    std::string iasl = "iasl";
    uint32_t timeLimit = 30000;
    // Kept to the program's end, whose exit removes its folder; a new set
    // of tables replaces it.
    std::unique_ptr<SourceCache> cache;
    // What the cache's worker says of its progress.
    std::shared_ptr<std::atomic<int>> done = std::make_shared<std::atomic<int>>(0);
    int total = 0;
};

// Allocated once and not deleted, so no static destructor takes it apart at exit.
Session &TheSession() {
    static Session *session = new Session;
    return *session;
}

// Reads a little-endian number: bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300. Bytes past the
// table's end count as zero. width must not exceed 4, or the shift would pass the 32 bits of
// value.
uint32_t HeaderField(const std::vector<uint8_t> &bytes, size_t at, size_t width) {
    uint32_t value = 0;
    for (size_t i = 0; i < width && at + i < bytes.size(); i++)
        value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
    return value;
}

std::string HeaderText(const std::vector<uint8_t> &bytes, size_t at, size_t width) {
    // Also keeps the subtraction below from wrapping around when the table ends before the field.
    if (at >= bytes.size()) return "";
    width = std::min(width, bytes.size() - at);
    std::string text(reinterpret_cast<const char *>(bytes.data()) + at, width);
    // A field without a zero byte is kept at full width, since find then gives npos.
    return text.substr(0, text.find('\0'));
}

} // namespace

SessionTable DescribeTable(std::vector<uint8_t> bytes, std::string origin, bool checksumOk,
                           int objects) {
    SessionTable table;
    table.signature = HeaderText(bytes, 0, 4);
    table.length = HeaderField(bytes, 4, 4);
    table.revision = static_cast<int>(HeaderField(bytes, 8, 1));
    table.oemId = HeaderText(bytes, 10, 6);
    table.oemTableId = HeaderText(bytes, 16, 8);
    table.checksumOk = checksumOk;
    table.objects = objects;
    table.origin = std::move(origin);
    // Moved last, because the header reads above need the bytes.
    table.bytes = std::move(bytes);
    return table;
}

void SetSessionTables(std::vector<SessionTable> tables, std::vector<std::string> notes) {
    Session &session = TheSession();
    // The next SessionSource call then builds a cache from the new tables, so its indexes match
    // SessionTables again.
    session.cache.reset();
    session.tables = std::move(tables);
    session.notes = std::move(notes);
}

const std::vector<SessionTable> &SessionTables() {
    return TheSession().tables;
}

const std::vector<std::string> &SessionNotes() {
    return TheSession().notes;
}

void SetSessionDisassembler(std::string iasl, uint32_t timeLimit) {
    TheSession().iasl = std::move(iasl);
    TheSession().timeLimit = timeLimit;
}

SourceCache *SessionSource() {
    Session &session = TheSession();
    if (session.tables.empty()) return nullptr;
    if (!session.cache) {
        session.cache = std::make_unique<SourceCache>(session.iasl, session.timeLimit);
        std::vector<SourceTable> tables;
        // Copied in order: the session keeps its own tables, and a cache index stays a session
        // index.
        for (const SessionTable &table : session.tables)
            tables.push_back({table.signature, table.oemTableId, table.bytes});
        // A fresh counter per cache: a callback of an earlier one still holds the old counter and
        // cannot disturb this count.
        session.done = std::make_shared<std::atomic<int>>(0);
        session.total = static_cast<int>(tables.size());
        std::shared_ptr<std::atomic<int>> done = session.done;
        // The callback owns a share of the counter and does not touch the session from the worker
        // thread. The cache stays even if Start refuses, so callers can still ask it for
        // StartFailure.
        session.cache->Start(std::move(tables), [done](int finished, int) { *done = finished; });
    }
    return session.cache.get();
}

void SessionSourceProgress(int *done, int *total) {
    Session &session = TheSession();
    bool started = session.cache != nullptr;
    *done = started ? session.done->load() : 0;
    *total = started ? session.total : 0;
}

std::string DisassemblerLine() {
    std::string found;
    // A true result means the program was found; the path itself is not needed.
    if (DosSearchPath(TheSession().iasl.c_str(), &found)) return "";
    return "iasl is not installed: the source view is off; the rest of Orbisk works";
}
