// The Tables window: one line per loaded table and the load's notes; a
// chosen table's whole disassembly opens in a text window.
#include "src/source/source.h"
#include "src/ui/source_windows.h"

#include <cstdio>
#include <cstring>
#include <vector>

#define ID_TABLES_DIALOG 23133
#define ID_TABLES_SHOW DID_OK
// Escape in a dialog sends WM_COMMAND with DID_CANCEL, so it closes the window by the same path as
// the button.
#define ID_TABLES_CLOSE DID_CANCEL
#define ID_TABLES_HEADING 23134

// Set by OpenTablesWindow and put back to NULLHANDLE on closing; a value left behind would make
// the next opening show a destroyed window.
HWND hwndTablesDlg = NULLHANDLE;

namespace {

// Positions are in dialog units from the bottom left: the list reaches from 92 to 194, and the
// heading sits just above it at 196.
const DLGTITEM TablesDialogItems[] = {
    // class, text, id, x, y, cx, cy, style
    {WC_STATIC, "", ID_TABLES_HEADING, 8, 196, 384, 8, WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_CONTAINER, "", ID_TABLES_LIST, 8, 92, 384, 102,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | CCS_SINGLESEL | CCS_READONLY},
    {WC_STATIC, "Notes of the load:", -1, 8, 80, 120, 8,
     WS_VISIBLE | SS_TEXT | DT_LEFT | DT_VCENTER},
    {WC_MLE, "", ID_TABLES_NOTES, 8, 26, 384, 52,
     WS_VISIBLE | WS_TABSTOP | MLS_READONLY | MLS_BORDER | MLS_VSCROLL | MLS_HSCROLL},
    {WC_BUTTON, "~Disassembly", ID_TABLES_SHOW, 8, 6, 64, 14,
     WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_PUSHBUTTON},
    {WC_BUTTON, "Close", ID_TABLES_CLOSE, 78, 6, 56, 14, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON},
};

const DLGTEMPLATE TablesDialogTemplate = {
    FCF_TITLEBAR | FCF_SYSMENU | FCF_DLGBORDER,
    "Tables",
    40,
    40,
    400,
    210,
    TablesDialogItems,
    sizeof TablesDialogItems / sizeof TablesDialogItems[0],
};

// One container record per table; the lines live as long as the window.
struct TableRecord {
    // Must stay first: the container hands out RECORDCORE pointers, and they are cast straight to
    // TableRecord.
    RECORDCORE core;
    // The index into SessionTables(), which is also the table number the source cache is asked
    // with.
    int32_t table;
};
// The records point at the characters of these strings, so the vector must not change while the
// list shows them.
std::vector<std::string> shownLines;

// Text from the tables themselves: control bytes and non-ASCII become '?'.
std::string Printable(const std::string &text) {
    // Each such byte is replaced by one '?', so the length stays the same and the columns of the
    // list keep their places.
    std::string out = text;
    for (char &c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
    return out;
}

// The heading and the table lines share this one format, so their columns agree in the fixed-pitch
// font. The widths are minimums: a longer value is not cut but pushes the rest of its line to the
// right.
std::string Row(const char *signature, const char *oemId, const char *oemTableId,
                const char *revision, const char *length, const char *checksum, const char *objects,
                const char *origin) {
    char line[512];
    // A line longer than 511 characters is cut to fit, with its terminator.
    snprintf(line, sizeof line, "%-5s %-6s  %-8s  %4s %9s  %-8s %7s  %s", signature, oemId,
             oemTableId, revision, length, checksum, objects, origin);
    return line;
}

void FillList(HWND hwndDlg) {
    HWND list = WinWindowFromID(hwndDlg, ID_TABLES_LIST);
    CNRINFO info{};
    info.cb = sizeof info;
    // The tree view with text takes its labels from pszTree, and the records have no children, so
    // it reads as a plain list.
    info.flWindowAttr = CV_TREE | CV_TEXT;
    WinSendMsg(list, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    SetFixedPitchFont(list);
    SetFixedPitchFont(WinWindowFromID(hwndDlg, ID_TABLES_HEADING));
    WinSetDlgItemText(hwndDlg, ID_TABLES_HEADING, TablesWindowHeading().c_str());

    const int count = static_cast<int>(SessionTables().size());
    // All lines are in place before a record takes the address of one; adding more later could
    // move the strings and leave earlier records pointing at freed memory.
    shownLines.clear();
    for (int i = 0; i < count; i++)
        shownLines.push_back(TablesWindowLine(i));
    // The size passed is only what TableRecord adds to RECORDCORE. The answer is a chain of
    // `count` records linked by preccNextRecord; a null answer leaves the list empty.
    auto *record = static_cast<TableRecord *>(PVOIDFROMMR(
        WinSendMsg(list, CM_ALLOCRECORD, MPFROMLONG(sizeof(TableRecord) - sizeof(RECORDCORE)),
                   MPFROMSHORT(count))));
    TableRecord *first = record;
    for (int i = 0; record != nullptr; i++) {
        record->core.pszTree = record->core.pszIcon = shownLines[static_cast<size_t>(i)].data();
        record->core.flRecordAttr = CRA_COLLAPSED;
        record->table = i;
        record = reinterpret_cast<TableRecord *>(record->core.preccNextRecord);
    }
    if (first != nullptr) {
        // One insert takes the whole chain, starting from its first record and counted by
        // cRecordsInsert; CMA_END keeps the order of the tables.
        RECORDINSERT insert{};
        insert.cb = sizeof insert;
        insert.pRecordOrder = reinterpret_cast<PRECORDCORE>(CMA_END);
        insert.zOrder = CMA_TOP;
        insert.fInvalidateRecord = TRUE;
        insert.cRecordsInsert = static_cast<ULONG>(count);
        WinSendMsg(list, CM_INSERTRECORD, MPFROMP(&first->core), MPFROMP(&insert));
        // The first table starts with the cursor, so the Disassembly button has a table to show
        // before the user picks one.
        WinSendMsg(list, CM_SETRECORDEMPHASIS, MPFROMP(&first->core),
                   MPFROM2SHORT(TRUE, CRA_CURSORED | CRA_SELECTED));
    }

    std::string notes;
    for (const std::string &note : SessionNotes())
        notes += Printable(note) + "\n";
    if (notes.empty()) notes = "None\n";
    WinSetDlgItemText(hwndDlg, ID_TABLES_NOTES, notes.c_str());
}

// The whole disassembly of a table, once the session's cache has it.
bool DisassemblyText(int table, std::string *text) {
    // Runs at each refresh of the text window. Only a table still waiting gives false and is asked
    // about again; no tables, a failed start and a failed table are all final.
    SourceCache *cache = SessionSource();
    if (cache == nullptr) {
        *text = "No tables are loaded\n";
        return true;
    }
    std::string failure = SourceStartFailure(*cache);
    if (!failure.empty()) {
        *text = failure + "\n";
        return true;
    }
    TableSource source = cache->Status(table);
    if (source.state == DISASSEMBLY_WAITING) {
        *text = SessionProgressLine() + "\n";
        return false;
    }
    if (source.state == DISASSEMBLY_FAILED) {
        *text = source.failure + "\n";
        return true;
    }
    *text = cache->Table(table).text;
    // The note goes in as an ASL comment, ahead of the disassembled text.
    if (!source.note.empty()) *text = "/* " + source.note + " */\n" + *text;
    return true;
}

void ShowTable(HWND owner, int table) {
    // Also catches the -1 that ChosenTable gives when no record has the cursor, so the button then
    // does nothing.
    if (table < 0 || table >= static_cast<int>(SessionTables().size())) return;
    const SessionTable &shown = SessionTables()[static_cast<size_t>(table)];
    std::string title = Printable(shown.signature);
    if (!shown.oemTableId.empty()) title += " " + Printable(shown.oemTableId);
    // Only the index is captured, so each refresh asks the session for the table's current state.
    OpenLiveTextWindow(owner, title.c_str(),
                       [table](std::string *text) { return DisassemblyText(table, text); });
}

int ChosenTable(HWND hwndDlg) {
    // Asks for the record with the cursor, not the selected one.
    auto *record = static_cast<TableRecord *>(
        PVOIDFROMMR(WinSendDlgItemMsg(hwndDlg, ID_TABLES_LIST, CM_QUERYRECORDEMPHASIS,
                                      MPFROMP(CMA_FIRST), MPFROMSHORT(CRA_CURSORED))));
    return record ? record->table : -1;
}

MRESULT EXPENTRY TablesDlgProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WM_INITDLG:
        FillList(hwnd);
        // FALSE says the focus was not moved here, so the dialog sets it itself.
        return MRFROMLONG(FALSE);
    case WM_CONTROL:
        if (SHORT1FROMMP(mp1) == ID_TABLES_LIST && SHORT2FROMMP(mp1) == CN_ENTER) {
            auto *enter = static_cast<NOTIFYRECORDENTER *>(PVOIDFROMMP(mp2));
            // Enter or a double click on empty space comes without a record and opens nothing.
            if (enter && enter->pRecord)
                ShowTable(hwnd, reinterpret_cast<TableRecord *>(enter->pRecord)->table);
        }
        return 0;
    case WM_COMMAND:
        switch (SHORT1FROMMP(mp1)) {
        case ID_TABLES_SHOW:
            ShowTable(hwnd, ChosenTable(hwnd));
            break;
        case ID_TABLES_CLOSE:
            // The window goes first and the lines last, since the container's records point into
            // shownLines until they are destroyed.
            WinDestroyWindow(hwnd);
            hwndTablesDlg = NULLHANDLE;
            shownLines.clear();
            break;
        }
        return 0;
    }
    return WinDefDlgProc(hwnd, msg, mp1, mp2);
}

} // namespace

std::string TablesWindowHeading() {
    return Row("Table", "OEM ID", "Table ID", "Rev", "Length", "Checksum", "Objects", "Source");
}

std::string TablesWindowLine(int index) {
    if (index < 0 || index >= static_cast<int>(SessionTables().size())) return "";
    const SessionTable &table = SessionTables()[static_cast<size_t>(index)];
    // A negative count shows as "-", which keeps it apart from a table with 0 objects.
    std::string objects = table.objects < 0 ? "-" : std::to_string(table.objects);
    // The temporary strings behind these pointers live until the whole call ends, and Row has
    // copied them into its own line by then.
    return Row(Printable(table.signature).c_str(), Printable(table.oemId).c_str(),
               Printable(table.oemTableId).c_str(), std::to_string(table.revision).c_str(),
               std::to_string(table.length).c_str(), table.checksumOk ? "good" : "wrong",
               objects.c_str(), Printable(table.origin).c_str());
}

void OpenTablesWindow(HWND owner) {
    // A second request shows the window that is already open, with the list it was filled with;
    // the lines are not read again.
    if (hwndTablesDlg != NULLHANDLE) {
        WinShowWindow(hwndTablesDlg, TRUE);
        return;
    }
    // The template must be registered before WinLoadDlg looks it up by its id. WM_INITDLG runs
    // inside that call, while hwndTablesDlg is still NULLHANDLE, so FillList works with the handle
    // it is passed.
    PmRegisterDialog(ID_TABLES_DIALOG, &TablesDialogTemplate);
    hwndTablesDlg =
        WinLoadDlg(HWND_DESKTOP, owner, TablesDlgProc, NULLHANDLE, ID_TABLES_DIALOG, nullptr);
}
