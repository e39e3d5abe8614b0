// The program entry's choice of machine.
#include "src/app/machine_choice.h"

#include "platform/kovra/install.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "src/source/source.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using kovra::Printable;

// getcwd reports ERANGE when the path does not fit, so the buffer doubles from 4096 bytes and the
// last try is made with 2 MiB. Another error, such as a deleted folder, gives "." at once.
std::string WorkingFolder() {
    std::vector<char> buffer(4096);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE || buffer.size() > (1u << 20)) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// "DSDT SurfPro1 (46122 bytes), SSDT CpuPm (1234 bytes)": the OEM table ID
// without its padding blanks.
std::string TableList(const std::vector<kovra::TableImage> &tables) {
    std::string list;
    for (const kovra::TableImage &table : tables) {
        // A copy, so that trimming the blanks leaves the table's own ID as it was read.
        std::string id = table.oemTableId;
        while (!id.empty() && id.back() == ' ')
            id.pop_back();
        if (!list.empty()) list += ", ";
        list += Printable(table.signature);
        if (!id.empty()) list += " " + Printable(id);
        list += " (" + std::to_string(table.bytes.size()) + " bytes)";
    }
    return list;
}

// Gives 1, the failure code of ChooseMachine, so that a caller can report and return in one
// statement.
int CannotUse(const std::string &source, const std::string &cause) {
    printf("Orbisk: ACPI tables from %s cannot be used: %s\n", Printable(source).c_str(),
           Printable(cause).c_str());
    fflush(stdout);
    return 1;
}

} // namespace

int ChooseMachine(const char *source) {
    if (source == nullptr || source[0] == '\0' || strcmp(source, "builtin") == 0) {
        kovra::InstallDefaultMachine();
        SetSessionTables({}, {});
        return 0;
    }
    const char *liveSetting = getenv("ORBISK_LIVE");
    // Only the exact text "1" turns live reading on; "yes" or "01" leaves it off.
    bool live = liveSetting != nullptr && strcmp(liveSetting, "1") == 0;
    // Checked before a table is read or a machine installed, so a refusal leaves the session as it
    // was.
    if (live && strcmp(source, "system") != 0) {
        printf("Orbisk: ORBISK_LIVE=1 reads this computer's hardware, so it needs "
               "ORBISK_TABLES=system; the tables of %s are not this computer's\n",
               Printable(source).c_str());
        fflush(stdout);
        return 1;
    }
    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    std::string cause;
    if (!kovra::ReadTableSource(source, WorkingFolder(), tables, notes, cause))
        return CannotUse(source, cause);
    printf("Orbisk: ACPI tables from %s: %s\n", Printable(source).c_str(),
           TableList(tables).c_str());
    for (const std::string &note : notes)
        printf("Orbisk: %s\n", Printable(note).c_str());
    // Opened now, while the process may still be root; read as AML asks.
    std::shared_ptr<kovra::LiveSources> sources;
    // Without live reading the pointer stays null, and the install below is handed no sources.
    if (live) {
        std::string line;
        sources = kovra::OpenLiveSources(tables, line);
        printf("Orbisk: %s\n", Printable(line).c_str());
    }
    std::vector<std::string> loadNotes;
    std::vector<int> objects;
    bool installed =
        kovra::InstallTablesMachine(tables, loadNotes, cause, std::move(sources), &objects);
    // Printed before the result is tested, so that a failed install still shows its notes ahead of
    // the cause.
    for (const std::string &note : loadNotes)
        printf("Orbisk: %s\n", Printable(note).c_str());
    if (!installed) return CannotUse(source, cause);
    // The tables, for the source view and the Tables window.
    std::vector<SessionTable> session;
    // Entry i of objects belongs to table i. The list may be shorter: with three tables and two
    // entries, the third table gets -1.
    for (size_t i = 0; i < tables.size(); i++)
        session.push_back(DescribeTable(tables[i].bytes, tables[i].origin, tables[i].checksumOk,
                                        i < objects.size() ? objects[i] : -1));
    // Reading notes come first, then loading notes, the order in which they were printed.
    notes.insert(notes.end(), loadNotes.begin(), loadNotes.end());
    SetSessionTables(std::move(session), std::move(notes));
    std::string missing = DisassemblerLine();
    if (!missing.empty()) printf("Orbisk: %s\n", missing.c_str());
    fflush(stdout);
    return 0;
}

// The argument is a pointer, so this calls the overload above and not itself. An unset
// ORBISK_TABLES gives null, which takes the same built-in branch as a read-only start.
int ChooseMachine(bool readOnly) {
    return ChooseMachine(readOnly ? nullptr : getenv("ORBISK_TABLES"));
}
