// The main client window: the namespace container, its records, icons and views.
#include "src/ui/ui.h"

#include "src/about_texts.h"
#include "src/namespace/namespace.h"
#include "src/ui/inspector.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace {

#define DESCRIPTION_SIZE 4096
#define MAX_CONTAINER_RECORDS 65535 // the container counts its records in 16 bits

// Slots of MainWindowData::typeIcons and the pointer resource behind each.
enum TypeIconSlot {
    IconDefault,
    IconRoot,
    IconInteger,
    IconString,
    IconBuffer,
    IconPackage,
    IconDevice,
    IconEvent,
    IconMutex,
    IconRegion,
    IconRegionField,
    IconPower,
    IconMethod,
    IconProcessor,
    IconScope,
    IconSystemIndicator,
    IconThermal,
};
const ULONG TypeIconResources[TYPE_ICON_COUNT] = {
    642,   // default
    22997, // root: the program's icon
    23007, // integer
    23008, // string
    23005, // buffer
    23001, // package
    22998, // device
    23009, // event
    23006, // mutex
    23012, // operation region
    23013, // region field
    23002, // power resource
    23003, // method
    22999, // processor
    640,   // scope
    23004, // system-indicator scope \_SI_
    23000, // thermal zone
};

#define PNP_CLASS_ICON_FIRST 23029 // class 0; class n is this plus n

enum SpecialIconSlot { IconPowerButton, IconFan, IconBattery, IconUnknownType };
const ULONG SpecialIconResources[SPECIAL_ICON_COUNT] = {
    23015, // power button
    23016, // fan
    23027, // battery
    23056, // object type outside the known range
};

// The icon of each object type. Types 0, 5, 14 to 16 and 18 to 26 take the
// default icon; types above 27 the unknown-type icon.
struct TypeIconRow {
    uint32_t type;
    TypeIconSlot slot;
};
const TypeIconRow TypeIconTable[] = {
    {ROOT_TYPE, IconRoot},
    {ACPI_TYPE_INTEGER, IconInteger},
    {ACPI_TYPE_STRING, IconString},
    {ACPI_TYPE_BUFFER, IconBuffer},
    {ACPI_TYPE_PACKAGE, IconPackage},
    {ACPI_TYPE_DEVICE, IconDevice},
    {ACPI_TYPE_EVENT, IconEvent},
    {ACPI_TYPE_METHOD, IconMethod},
    {ACPI_TYPE_MUTEX, IconMutex},
    {ACPI_TYPE_REGION, IconRegion},
    {ACPI_TYPE_POWER, IconPower},
    {ACPI_TYPE_PROCESSOR, IconProcessor},
    {ACPI_TYPE_THERMAL, IconThermal},
    {ACPI_TYPE_LOCAL_REGION_FIELD, IconRegionField},
    {ACPI_TYPE_LOCAL_SCOPE, IconScope},
};

// Scopes with an icon of their own, by name.
struct ScopeIconRow {
    char name[5];
    TypeIconSlot slot;
};
const ScopeIconRow ScopeIconTable[] = {
    {"_SI_", IconSystemIndicator},
    {"_PR_", IconProcessor},
};

// Devices with an icon of their own, by hardware ID; later rows win.
struct DeviceIconRow {
    char hardwareId[8];
    char name[5];  // the device name the row needs, or ""
    int nameMatch; // 1: the name must equal `name`; 0: it must differ from it
    SpecialIconSlot slot;
};
const DeviceIconRow DeviceIconTable[] = {
    {"PNP0C0C", "PWRB", 1, IconPowerButton},
    {"PNP0C0B", "PWRB", 0, IconFan},
    {"PNP0C0A", "", 0, IconBattery},
};

// The hardware ID as a terminated text; the block does not promise a terminator.
void HardwareIdText(const NamespaceRecord *record, char text[ACPI_DEVICE_ID_LENGTH + 1]) {
    memcpy(text, record->info.HardwareId, ACPI_DEVICE_ID_LENGTH);
    text[ACPI_DEVICE_ID_LENGTH] = '\0';
}

// The class digit of a "PNPxxxx" hardware ID, or -1. "PNP0A03" is class 10;
// "PNP1000" and "PNPZZZZ" have none.
int PnpClass(const char *hardwareId) {
    if (strncmp(hardwareId, "PNP", 3) != 0) return -1;
    uint32_t value = 0;
    int digits = 0;
    for (const char *p = hardwareId + 3; *p != '\0'; ++p, ++digits) {
        char c = *p;
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) break;
        value = value * 16 + static_cast<uint32_t>(digit);
    }
    if (digits == 0 || value > 0x0FFF) return -1;
    return static_cast<int>(value >> 8);
}

ULONG DeviceIconResource(const NamespaceRecord *record) {
    char hardwareId[ACPI_DEVICE_ID_LENGTH + 1];
    HardwareIdText(record, hardwareId);
    ULONG icon = TypeIconResources[IconDevice];
    int pnpClass = PnpClass(hardwareId);
    if (pnpClass >= 0) icon = PNP_CLASS_ICON_FIRST + pnpClass;
    if (!(record->info.Valid & ACPI_VALID_HID)) return icon;
    for (const DeviceIconRow &row : DeviceIconTable) {
        if (strcmp(hardwareId, row.hardwareId) != 0) continue;
        if (row.name[0] != '\0') {
            bool same = memcmp(record->info.Name, row.name, 4) == 0;
            if (same != (row.nameMatch == 1)) continue;
        }
        icon = SpecialIconResources[row.slot];
    }
    return icon;
}

// The loaded pointer for a resource number.
HPOINTER IconHandle(const MainWindowData *data, ULONG resource) {
    for (int i = 0; i < TYPE_ICON_COUNT; ++i)
        if (TypeIconResources[i] == resource) return data->typeIcons[i];
    if (resource >= PNP_CLASS_ICON_FIRST && resource < PNP_CLASS_ICON_FIRST + PNP_CLASS_ICON_COUNT)
        return data->pnpClassIcons[resource - PNP_CLASS_ICON_FIRST];
    for (int i = 0; i < SPECIAL_ICON_COUNT; ++i)
        if (SpecialIconResources[i] == resource) return data->specialIcons[i];
    return data->typeIcons[IconDefault];
}

void ReportFailure(const char *text) {
    WinAlarm(HWND_DESKTOP, WA_ERROR);
    WinMessageBox(HWND_DESKTOP, HWND_DESKTOP, text, "Error", 0, MB_OK | MB_ICONEXCLAMATION);
}

void SetView(HWND hwndCnr, ULONG command) {
    CNRINFO info;
    memset(&info, 0, sizeof(info));
    info.cb = sizeof(info);
    switch (command) {
    case CMD_VIEW_TREE:
        info.flWindowAttr = CV_TREE | CV_ICON | CV_MINI | CA_TREELINE;
        break;
    case CMD_VIEW_ICON:
        info.flWindowAttr = CV_ICON | CV_MINI;
        break;
    case CMD_VIEW_DETAIL:
        info.flWindowAttr = CV_DETAIL | CA_DETAILSVIEWTITLES;
        break;
    }
    WinSendMsg(hwndCnr, CM_SETCNRINFO, MPFROMP(&info), MPFROMLONG(CMA_FLWINDOWATTR));
    if (command == CMD_VIEW_ICON) WinSendMsg(hwndCnr, CM_ARRANGE, 0, 0);
}

// The main window's table from store index to the container record that shows
// it; the store knows nothing of the window. Filled with the container, emptied
// as its records go.
std::vector<ContainerRecord *> shownRecords;

// One container record per store record, in store order, under its parent's record.
void FillContainer(HWND hwndCnr, const MainWindowData *data) {
    NamespaceStore *store = &TheStore();
    shownRecords.clear();
    int count = store->count;
    if (count == 0) return;
    int shown = count > MAX_CONTAINER_RECORDS ? MAX_CONTAINER_RECORDS : count;

    auto *record = static_cast<ContainerRecord *>(PVOIDFROMMR(
        WinSendMsg(hwndCnr, CM_ALLOCRECORD,
                   MPFROMLONG(sizeof(ContainerRecord) - sizeof(RECORDCORE)), MPFROMSHORT(shown))));
    if (record == nullptr) shown = 0;
    if (shown < count)
        printf("The window shows %i of %i namespace records; %i are left out.\n", shown, count,
               count - shown);

    static char text[DESCRIPTION_SIZE];
    std::vector<ContainerRecord *> records;
    records.reserve(static_cast<size_t>(shown));
    for (int i = 0; i < shown && record != nullptr; ++i) {
        NamespaceRecord *entry = &store->records[i];
        auto *next = reinterpret_cast<ContainerRecord *>(record->core.preccNextRecord);

        text[0] = '\0';
        DescribeObject(entry, text, DESCRIPTION_SIZE - 1);
        record->core.cb = sizeof(RECORDCORE);
        record->core.pszIcon = strdup(text);
        record->core.pszTree = strdup(text);
        record->core.flRecordAttr = CRA_COLLAPSED;
        if (entry->type == ROOT_TYPE) record->core.flRecordAttr = CRA_EXPANDED;
        record->core.hptrIcon = IconHandle(data, IconResourceFor(entry));
        record->core.hptrMiniIcon = record->core.hptrIcon;
        record->sourceEmphasis = 0;
        record->storeIndex = entry->index;
        records.push_back(record);
        record = next;
    }
    shown = static_cast<int>(records.size());

    // The records go in a parent's children at a time: each parent's
    // children are chained in store order and inserted with one message.
    // The store puts every parent before its children and the root is its
    // own parent, so a parent is always in the container before its
    // children; a record without a parent before it is a top-level record.
    const int topLevel = shown; // the chain of the top-level records
    std::vector<int> first(static_cast<size_t>(shown) + 1, -1);
    std::vector<int> last(static_cast<size_t>(shown) + 1, -1);
    std::vector<ULONG> children(static_cast<size_t>(shown) + 1, 0);
    for (int i = 0; i < shown; ++i) {
        int parent = store->records[i].parentIndex;
        if (parent < 0 || parent >= i) parent = topLevel;
        records[i]->core.preccNextRecord = nullptr;
        if (first[parent] < 0)
            first[parent] = i;
        else
            records[last[parent]]->core.preccNextRecord = &records[i]->core;
        last[parent] = i;
        ++children[parent];
    }
    auto insertChildren = [&](int parent) {
        if (first[parent] < 0) return;
        RECORDINSERT insert;
        memset(&insert, 0, sizeof(insert));
        insert.cb = sizeof(insert);
        insert.pRecordOrder = reinterpret_cast<PRECORDCORE>(CMA_END);
        insert.pRecordParent = parent == topLevel ? nullptr : &records[parent]->core;
        insert.zOrder = CMA_TOP;
        insert.fInvalidateRecord = TRUE;
        insert.cRecordsInsert = children[parent];
        WinSendMsg(hwndCnr, CM_INSERTRECORD, MPFROMP(&records[first[parent]]->core),
                   MPFROMP(&insert));
    };
    insertChildren(topLevel);
    for (int i = 0; i < shown; ++i)
        insertChildren(i);
    shownRecords = std::move(records); // records[i] shows store record i
}

MRESULT CreateWindow(HWND hwnd) {
    auto *data = static_cast<MainWindowData *>(windowDataAllocator(1, sizeof(MainWindowData)));
    if (data == nullptr) {
        ReportFailure("No memory is available");
        return MRFROMLONG(TRUE);
    }
    WinSetWindowPtr(hwnd, QWL_USER, data);

    for (int i = 0; i < PNP_CLASS_ICON_COUNT; ++i)
        data->pnpClassIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, PNP_CLASS_ICON_FIRST + i);

    data->hwndCnr =
        WinCreateWindow(hwnd, WC_CONTAINER, "", WS_VISIBLE | CCS_EXTENDSEL | CCS_MINIICONS, 0, 0, 0,
                        0, hwnd, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    if (data->hwndCnr == NULLHANDLE) {
        for (HPOINTER icon : data->pnpClassIcons)
            WinDestroyPointer(icon);
        WinSetWindowPtr(hwnd, QWL_USER, nullptr);
        free(data);
        ReportFailure("Cannot create container");
        return MRFROMLONG(TRUE);
    }

    for (int i = 0; i < TYPE_ICON_COUNT; ++i)
        data->typeIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, TypeIconResources[i]);
    for (int i = 0; i < SPECIAL_ICON_COUNT; ++i)
        data->specialIcons[i] = WinLoadPointer(HWND_DESKTOP, NULLHANDLE, SpecialIconResources[i]);

    // The context menu's view and sort submenus stay disabled for the life of the window.
    data->hwndPopup = WinLoadMenu(hwnd, NULLHANDLE, ID_CONTEXT_MENU);
    WinEnableMenuItem(data->hwndPopup, CMD_VIEWS, FALSE);
    WinEnableMenuItem(data->hwndPopup, CMD_SORT, FALSE);

    FillContainer(data->hwndCnr, data);

    if (TheStore().throttlingCapable == 0) {
        HWND hwndMenu = WinWindowFromID(WinQueryWindow(hwnd, QW_PARENT), FID_MENU);
        WinEnableMenuItem(hwndMenu, CMD_THROTTLING_TEST, FALSE);
    }
    if (InspectMenuWanted()) {
        data->inspectMenu = 1;
        AddInspectMenu(WinQueryWindow(hwnd, QW_PARENT));
    }

    WinSendMsg(hwnd, WM_COMMAND, MPFROMSHORT(CMD_VIEW_TREE), 0);
    return MRFROMLONG(FALSE);
}

void DestroyWindow(HWND hwnd) {
    auto *data = static_cast<MainWindowData *>(WinQueryWindowPtr(hwnd, QWL_USER));
    if (data == nullptr) return; // its creation failed: nothing to release
    CloseInspectors();
    FreeRecordTexts(data->hwndCnr);
    WinDestroyWindow(data->hwndCnr);
    std::vector<ContainerRecord *>().swap(shownRecords);
    for (HPOINTER icon : data->typeIcons)
        WinDestroyPointer(icon);
    for (HPOINTER icon : data->pnpClassIcons)
        WinDestroyPointer(icon);
    for (HPOINTER icon : data->specialIcons)
        WinDestroyPointer(icon);
    WinSetWindowPtr(hwnd, QWL_USER, nullptr);
    free(data);
}

} // namespace

void *(*windowDataAllocator)(size_t count, size_t size) = calloc;

ULONG IconResourceFor(const NamespaceRecord *record) {
    uint32_t type = record->type;
    if (type == ACPI_TYPE_DEVICE) return DeviceIconResource(record);
    if (type == ACPI_TYPE_LOCAL_SCOPE) {
        for (const ScopeIconRow &row : ScopeIconTable)
            if (memcmp(record->info.Name, row.name, 4) == 0) return TypeIconResources[row.slot];
    }
    for (const TypeIconRow &row : TypeIconTable)
        if (row.type == type) return TypeIconResources[row.slot];
    if (type > ACPI_TYPE_LOCAL_SCOPE) return SpecialIconResources[IconUnknownType];
    return TypeIconResources[IconDefault];
}

ContainerRecord *ShownRecord(int32_t storeIndex) {
    if (storeIndex < 0 || storeIndex >= static_cast<int32_t>(shownRecords.size())) return nullptr;
    return shownRecords[static_cast<size_t>(storeIndex)];
}

void FreeRecordTexts(HWND hwndCnr) {
    // Depth first in item order; the stack holds the records whose children are being walked.
    std::vector<PRECORDCORE> parents;
    auto *record = static_cast<PRECORDCORE>(PVOIDFROMMR(
        WinSendMsg(hwndCnr, CM_QUERYRECORD, 0, MPFROM2SHORT(CMA_FIRST, CMA_ITEMORDER))));
    while (record != nullptr) {
        free(record->pszIcon);
        free(record->pszTree);
        record->pszIcon = nullptr;
        record->pszTree = nullptr;
        int32_t index = reinterpret_cast<ContainerRecord *>(record)->storeIndex;
        if (index >= 0 && index < static_cast<int32_t>(shownRecords.size()))
            shownRecords[static_cast<size_t>(index)] = nullptr;

        auto *child = static_cast<PRECORDCORE>(
            PVOIDFROMMR(WinSendMsg(hwndCnr, CM_QUERYRECORD, MPFROMP(record),
                                   MPFROM2SHORT(CMA_FIRSTCHILD, CMA_ITEMORDER))));
        if (child != nullptr) {
            parents.push_back(record);
            record = child;
            continue;
        }
        for (;;) {
            auto *next = static_cast<PRECORDCORE>(PVOIDFROMMR(WinSendMsg(
                hwndCnr, CM_QUERYRECORD, MPFROMP(record), MPFROM2SHORT(CMA_NEXT, CMA_ITEMORDER))));
            if (next != nullptr) {
                record = next;
                break;
            }
            if (parents.empty()) {
                record = nullptr;
                break;
            }
            record = parents.back();
            parents.pop_back();
        }
    }
}

void PaintWindowColour(HWND hwnd) {
    RECTL update;
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &update);
    WinFillRect(hps, &update, SYSCLR_WINDOW);
    WinEndPaint(hps);
}

MRESULT EXPENTRY MainWindowProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    auto *data = static_cast<MainWindowData *>(WinQueryWindowPtr(hwnd, QWL_USER));
    switch (msg) {
    case WM_CREATE:
        return CreateWindow(hwnd);

    case WM_SIZE:
        if (data != nullptr && data->hwndCnr != NULLHANDLE)
            WinSetWindowPos(data->hwndCnr, NULLHANDLE, 0, 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2),
                            SWP_MOVE | SWP_SIZE);
        return 0;

    case WM_PAINT:
        PaintWindowColour(hwnd);
        return 0;

    case WM_DESTROY:
        DestroyWindow(hwnd);
        return 0;

    case WM_COMMAND: {
        ULONG command = SHORT1FROMMP(mp1);
        if (command == CMD_VIEW_TREE || command == CMD_VIEW_ICON || command == CMD_VIEW_DETAIL) {
            if (data != nullptr) SetView(data->hwndCnr, command);
            return 0;
        }
        if (data != nullptr) return MainWindowCommand(hwnd, data, msg, mp1, mp2);
        break;
    }

    case WM_CONTROL:
    case WM_MENUEND:
        if (data != nullptr) return MainWindowCommand(hwnd, data, msg, mp1, mp2);
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

void SetTitleAndSwitchEntry(HWND hwndFrame) {
    WinSetWindowText(hwndFrame, PROGRAM_TITLE);
    SWCNTRL entry;
    memset(&entry, 0, sizeof(entry));
    entry.hwnd = hwndFrame;
    entry.hwndIcon = NULLHANDLE;
    entry.hprog = NULLHANDLE;
    entry.uchVisibility = SWL_VISIBLE;
    entry.fbJump = SWL_JUMPABLE;
    snprintf(entry.szSwtitle, sizeof(entry.szSwtitle), "%s", PROGRAM_TITLE);
    entry.bProgType = PROG_PM;
    WinAddSwitchEntry(&entry);
}
