// The windows of the firmware's source: text windows of the inspector's kind,
// the source view, Find and the Tables window (inspect_menu.h declares how
// the Inspect menu opens them).
#pragma once

#include "src/source/source.h"
#include "src/store/store.h"
#include "src/ui/inspect_menu.h"

#include <functional>
#include <string>

// A window of its own with a text read-only, selectable and copyable, in a
// fixed-pitch font, titled `title` (code page 866), sized to its text within
// the screen. Gives the frame.
HWND OpenTextWindow(HWND owner, const char *title, const std::string &text);
// The same, its text from `refresh`, asked now and every 250 ms until it
// gives true (the text is final); a text while work goes on, such as a
// progress line, shows meanwhile.
HWND OpenLiveTextWindow(HWND owner, const char *title,
                        std::function<bool(std::string *text)> refresh);
// The fixed-pitch font every window of the firmware's text shows it in.
void SetFixedPitchFont(HWND window);
// A field's font metrics, with a plain fallback when its font gives none.
FONTMETRICS FieldMetrics(HWND field);
// Sizes `frame` to show `text` in `field` whole, with `below` pixels of other
// controls under the field, within nine tenths of the screen.
void SizeFrameToText(HWND frame, HWND field, const std::string &text, LONG below);
// The multi-line field that shows a text window's text.
HWND TextWindowField(HWND hwndFrame);
// The text window opened last, while it is open.
HWND LastTextWindow();

// The line that says why the session's source view cannot start ("iasl is
// not installed ..." or the cache's own cause), or "" while it can.
std::string SourceStartFailure(const SourceCache &cache);
// The disassembly's progress line for the session.
std::string SessionProgressLine();
// The record's path as the store builds it; the root's is "\\".
std::string RecordPath(const NamespaceRecord *record);

// The source view's text for a record: the table and line its definition
// stands at, then its ASL. False while the tables are still being
// disassembled (the text is the progress line then).
bool SourceViewText(const NamespaceRecord *record, std::string *text);

// Gives the record of store index `storeIndex` the container's cursor and
// selection, its parents expanded and scrolled into view. False when the
// container shows no record for it.
bool RevealRecord(HWND hwndCnr, int32_t storeIndex);

// The Find dialog while it is open: its line, its note and "Find next" (DID_OK).
extern HWND hwndFindDlg;
#define ID_FIND_TEXT 23131
#define ID_FIND_NOTE 23132
// The Tables window while it is open: the list of tables, the load's notes,
// and "Disassembly" (DID_OK) for the table with the list's cursor.
extern HWND hwndTablesDlg;
#define ID_TABLES_LIST 23135
#define ID_TABLES_NOTES 23136
// One line of the Tables window: signature, OEM ID, OEM table ID, revision,
// length, checksum, objects, source; and the heading above them.
std::string TablesWindowLine(int index);
std::string TablesWindowHeading();
