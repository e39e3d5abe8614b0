// Bringing a record of the main window's tree into view: its parents
// expanded, the cursor and the selection on it, scrolled to.
#include "src/ui/source_windows.h"
#include "src/ui/ui.h"

#include <vector>

namespace {

// Gives the record that stands in `relation` to this one. Asked for CMA_PARENT, a top-level record
// has none and the answer is null, which ends the climb in RevealRecord.
PRECORDCORE Related(HWND hwndCnr, PRECORDCORE record, USHORT relation) {
    return static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYRECORD, MPFROMP(record),
                                                           MPFROM2SHORT(relation, CMA_ITEMORDER))));
}

// Every record that has this emphasis loses it.
void ClearEmphasis(HWND hwndCnr, ULONG emphasis) {
    // The records are gathered before any of them changes, since each query continues from the
    // record before it and clearing on the way would alter the set being walked.
    std::vector<PRECORDCORE> records;
    for (auto *record = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
             hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(CMA_FIRST), MPFROMSHORT(emphasis))));
         record != nullptr;
         record = static_cast<PRECORDCORE>(PVOIDFROMMR(
             WinSendMsg(hwndCnr, CM_QUERYRECORDEMPHASIS, MPFROMP(record), MPFROMSHORT(emphasis)))))
        records.push_back(record);
    for (PRECORDCORE record : records)
        WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(record), MPFROM2SHORT(FALSE, emphasis));
}

} // namespace

// False only means that nothing is shown for the index. Once the record is selected the answer is
// true, even when its rectangle can't be had and no scrolling follows.
bool RevealRecord(HWND hwndCnr, int32_t storeIndex) {
    ContainerRecord *shown = ShownRecord(storeIndex);
    if (shown == nullptr) return false;
    PRECORDCORE record = &shown->core;
    std::vector<PRECORDCORE> above;
    // The climb meets the nearest parent first: for root > A > B > record, `above` holds B, A,
    // root. The loop below runs backwards, so root opens before A and A before B.
    for (PRECORDCORE parent = Related(hwndCnr, record, CMA_PARENT); parent != nullptr;
         parent = Related(hwndCnr, parent, CMA_PARENT))
        above.push_back(parent);
    for (auto it = above.rbegin(); it != above.rend(); ++it)
        if (!((*it)->flRecordAttr & CRA_EXPANDED))
            WinSendMsg(hwndCnr, CM_EXPANDTREE, MPFROMP(*it), 0);

    ClearEmphasis(hwndCnr, CRA_SELECTED);
    WinSendMsg(hwndCnr, CM_SETRECORDEMPHASIS, MPFROMP(record),
               MPFROM2SHORT(TRUE, CRA_CURSORED | CRA_SELECTED));

    QUERYRECORDRECT query{sizeof(QUERYRECORDRECT), record, FALSE, CMA_TEXT};
    RECTL rect, view;
    if (!LONGFROMMR(WinSendMsg(hwndCnr, CM_QUERYRECORDRECT, MPFROMP(&rect), MPFROMP(&query))) ||
        !LONGFROMMR(WinSendMsg(hwndCnr, CM_QUERYVIEWPORTRECT, MPFROMP(&view),
                               MPFROM2SHORT(CMA_WINDOW, FALSE))))
        return true;
    LONG scroll = 0;
    // Window coordinates grow upwards, so a larger yTop is higher on the screen. With a view from
    // 100 to 400, a record at 450 to 466 gives -66 and one at 60 to 76 gives 40; one within the
    // view gives 0 and nothing moves.
    if (rect.yTop > view.yTop)
        scroll = -(rect.yTop - view.yTop);
    else if (rect.yBottom < view.yBottom)
        scroll = view.yBottom - rect.yBottom;
    if (scroll != 0)
        WinSendMsg(hwndCnr, CM_SCROLLWINDOW, MPFROMSHORT(CMA_VERTICAL), MPFROMLONG(scroll));
    return true;
}
