/*
 * Checks that the main window turns the namespace store into the right container records, icons,
 * views and menus. Most tests follow one path: fill the machine or the store, call
 * CreateMainWindow, then read the result back through container messages, Walk and ShownRecord.
 * The window is built from what the store holds at that moment, so records and flags have to be in
 * place before the call. BuildMachine and ExpectedIcons form a pair keyed by object path, and a
 * new object in one needs a row in the other. Tests that destroy the window themselves also clear
 * hwndFrame, which they share with the fixture.
 */
#include "window_fixture.h"

#include "src/eval/eval.h"
#include "console_capture.h"

#include <QWidget>

#include <algorithm>
#include <map>

namespace {

// A small machine with an object of every kind the icons tell apart.
void BuildMachine(kovra::Machine &m) {
    // A parent handle of 0 puts the object directly under the root, which is why this one is found
    // as "\_SB_" in the icon table. The handle returned by each call is the parent for the objects
    // below it.
    ACPI_HANDLE sb = m.AddScope(0, "_SB_");
    ACPI_HANDLE pci = m.AddDevice(sb, "PCI0");
    m.AddString(pci, "_HID", "PNP0A03");
    ACPI_HANDLE bat = m.AddDevice(pci, "BAT0");
    m.AddString(bat, "_HID", "PNP0C0A");
    ACPI_HANDLE button = m.AddDevice(pci, "PWRB");
    m.AddString(button, "_HID", "PNP0C0C");
    ACPI_HANDLE fan = m.AddDevice(pci, "FAN0");
    m.AddString(fan, "_HID", "PNP0C0B");
    ACPI_HANDLE ac = m.AddDevice(pci, "ACAD");
    m.AddString(ac, "_HID", "ACPI0003");
    ACPI_HANDLE big = m.AddDevice(pci, "BIGN");
    m.AddString(big, "_HID", "PNP1000");
    // Same name as the button under PCI0 but with the ID used by FAN0. Together with SLPB, which
    // has the button's ID under another name, it shows that the button icon 23015 needs both the
    // name and the ID.
    ACPI_HANDLE fanNamedButton = m.AddDevice(sb, "PWRB");
    m.AddString(fanNamedButton, "_HID", "PNP0C0B");
    ACPI_HANDLE lid = m.AddDevice(sb, "LID0");
    m.AddString(lid, "_HID", "PNP0C0D");
    ACPI_HANDLE batteryNamedButton = m.AddDevice(lid, "PWRB");
    m.AddString(batteryNamedButton, "_HID", "PNP0C0A");
    ACPI_HANDLE otherButton = m.AddDevice(sb, "SLPB");
    m.AddString(otherButton, "_HID", "PNP0C0C");
    ACPI_HANDLE mouse = m.AddDevice(sb, "PS2M");
    m.AddString(mouse, "_HID", "PNP0F13");
    // No _HID at all: the device must fall back to 22998, the same icon as an ID that gives no
    // usable class.
    m.AddDevice(sb, "NOID");
    ACPI_HANDLE pr = m.AddScope(0, "_PR_");
    m.AddProcessor(pr, "CPU0", 0, 0x810, 6);
    m.AddScope(0, "_SI_");
    ACPI_HANDLE tz = m.AddScope(0, "_TZ_");
    m.AddThermalZone(tz, "TZ00");
    m.AddInteger(0, "INT0", 42);
    m.AddString(0, "STR0", "text");
    m.AddBuffer(0, "BUF0", {1, 2, 3});
    m.AddPackage(0, "PKG0", {kovra::Value::Int(1)});
    m.AddObject(0, "EVT0", ACPI_TYPE_EVENT);
    m.AddMethodReturning(0, "MTH0", 0, kovra::Value::Int(0));
    m.AddObject(0, "MTX0", ACPI_TYPE_MUTEX);
    m.AddObject(0, "OPR0", ACPI_TYPE_REGION);
    m.AddObject(0, "PWR0", ACPI_TYPE_POWER);
    m.AddObject(0, "FLD0", ACPI_TYPE_LOCAL_REGION_FIELD);
    m.AddObject(0, "FU00", ACPI_TYPE_FIELD_UNIT);
    m.AddObject(0, "BF00", ACPI_TYPE_BUFFER_FIELD);
}

// The icon each object of that machine must show.
const std::map<std::string, ULONG> ExpectedIcons = {
    {"\\", 22997},          // the root: the program's icon
    {"\\_SB_", 640},        // scope
    {"\\_SB_.PCI0", 23039}, // PNP0A03: class 10
    {"\\_SB_.PCI0.BAT0", 23027},
    {"\\_SB_.PCI0.PWRB", 23015},
    {"\\_SB_.PCI0.FAN0", 23016},
    {"\\_SB_.PCI0.ACAD", 22998}, // not a PNP ID
    {"\\_SB_.PCI0.BIGN", 22998}, // PNP number 0x1000 or more
    {"\\_SB_.PWRB", 23041},      // a fan's ID under the power button's name: class 12
    {"\\_SB_.LID0", 23041},
    {"\\_SB_.LID0.PWRB", 23027}, // a battery whatever its name
    {"\\_SB_.SLPB", 23041},      // the power button's ID under another name
    {"\\_SB_.PS2M", 23044},      // class 15
    {"\\_SB_.NOID", 22998},
    {"\\_PR_", 22999},
    {"\\_PR_.CPU0", 22999},
    {"\\_SI_", 23004},
    {"\\_TZ_", 640},
    {"\\_TZ_.TZ00", 23000},
    {"\\INT0", 23007},
    {"\\STR0", 23008},
    {"\\BUF0", 23005},
    {"\\PKG0", 23001},
    {"\\EVT0", 23009},
    {"\\MTH0", 23003},
    {"\\MTX0", 23006},
    {"\\OPR0", 23012},
    {"\\PWR0", 23002},
    {"\\FLD0", 23013},
    {"\\FU00", 642},
    {"\\BF00", 642},
};

// Gives the key under which ExpectedIcons lists a record. The root is answered here without
// BuildObjectPath, because its key is the bare backslash and not a path made of names.
std::string PathOf(const NamespaceRecord *record) {
    if (record->type == ROOT_TYPE) return "\\";
    char path[PATH_SIZE] = {};
    BuildObjectPath(record, path);
    return path;
}

TEST_F(WindowTest, OneRecordPerStoreRecordInStoreOrderUnderItsParent) {
    BuildMachine(*machine);
    Scan();
    NamespaceStore &store = TheStore();
    // Ties the two tables together: an object added to BuildMachine without a row in
    // ExpectedIcons, or the reverse, fails here before any window exists.
    ASSERT_EQ(store.count, static_cast<int>(ExpectedIcons.size()));
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);

    // The root is the only top-level record.
    PRECORDCORE first = Query(nullptr, CMA_FIRST);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Query(first, CMA_NEXT), nullptr);

    // Position i in the walk is compared with position i in the store, so the loop checks order as
    // well as content. The size check has to be an assertion, since shown[i] would otherwise be
    // read past its end.
    std::vector<Shown> shown = Walk();
    ASSERT_EQ(static_cast<int>(shown.size()), store.count);
    for (int i = 0; i < store.count; ++i) {
        const NamespaceRecord &entry = store.records[i];
        ContainerRecord *record = shown[i].record;
        SCOPED_TRACE(PathOf(&entry));
        EXPECT_EQ(record->storeIndex, i);
        EXPECT_EQ(ShownRecord(i), record);
        if (i == 0) {
            EXPECT_EQ(shown[i].parent, nullptr);
        } else {
            // Asserted, not just expected, because the next line reads through the pointer.
            // Comparing store indexes proves that the record hangs under the same parent as in the
            // store.
            ASSERT_NE(shown[i].parent, nullptr);
            EXPECT_EQ(shown[i].parent->storeIndex, entry.parentIndex);
        }
        EXPECT_EQ(record->core.cb, sizeof(RECORDCORE));
        EXPECT_EQ(record->sourceEmphasis, 0u);
        // The mask leaves out other attribute bits, so only the expansion state is compared: the
        // root starts open and the records below it start collapsed. The next check asks the
        // container itself, in case the flags and the real state differ.
        EXPECT_EQ(record->core.flRecordAttr & (CRA_EXPANDED | CRA_COLLAPSED),
                  i == 0 ? CRA_EXPANDED : CRA_COLLAPSED);
        EXPECT_EQ(PmIsRecordExpanded(Data()->hwndCnr, &record->core), i == 0);
        // Two copies of the description, one for each view.
        ASSERT_NE(record->core.pszIcon, nullptr);
        ASSERT_NE(record->core.pszTree, nullptr);
        EXPECT_NE(record->core.pszIcon, record->core.pszTree);
        EXPECT_STREQ(record->core.pszIcon, entry.description);
        EXPECT_STREQ(record->core.pszTree, entry.description);
        EXPECT_EQ(record->core.pszText, nullptr);
        EXPECT_EQ(record->core.pszName, nullptr);
        EXPECT_EQ(record->core.hptrMiniIcon, record->core.hptrIcon);
        // Compares pointers, not text. Both copies read the same, so only the address tells that
        // the tree view uses pszTree.
        EXPECT_EQ(PmRecordShownText(Data()->hwndCnr, &record->core), record->core.pszTree);
    }
}

TEST_F(WindowTest, IconsByObjectKindAndDevice) {
    BuildMachine(*machine);
    Scan();
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    for (const Shown &s : Walk()) {
        const NamespaceRecord *entry = &TheStore().records[s.record->storeIndex];
        std::string path = PathOf(entry);
        auto expected = ExpectedIcons.find(path);
        // Stops at a path that has no row, because the next line would otherwise dereference
        // end().
        ASSERT_NE(expected, ExpectedIcons.end()) << path;
        EXPECT_EQ(PmPointerResourceId(s.record->core.hptrIcon), expected->second) << path;
        // The record's icon handle may be right while the container draws another one, so the icon
        // on display is compared as well.
        EXPECT_EQ(PmRecordShownIcon(Data()->hwndCnr, &s.record->core), s.record->core.hptrIcon)
            << path;
    }
}

// Icon choice for records the machine above does not reach.
TEST(IconResourceTest, EdgeCasesOfTypeAndHardwareId) {
    struct Case {
        uint32_t type;
        const char *name;
        const char *hardwareId;
        uint32_t valid;
        ULONG icon;
    };
    // The class icons expected here and above fit 23029 plus the class, which is the high byte of
    // the hexadecimal PNP number. PNP0FFF has class 0x0F, so 23029 + 15 = 23044, and PNP0000 gives
    // 23029 itself. With eight characters PNP0C0A0 reads as 0xC0A0, which is not below 0x1000, so
    // it gets 22998.
    const Case cases[] = {
        {ACPI_TYPE_ANY, "ANY0", "", 0, 642},
        {ACPI_TYPE_DDB_HANDLE, "DDB0", "", 0, 642},
        {ACPI_TYPE_LOCAL_BANK_FIELD, "BNK0", "", 0, 642},
        {ACPI_TYPE_LOCAL_RESOURCE_FIELD, "RSF0", "", 0, 642},
        {28, "ODD0", "", 0, 23056},
        {0x1234, "ODD1", "", 0, 23056},
        // Identifier tests need a valid hardware ID; the class digit does not.
        {ACPI_TYPE_DEVICE, "PWRB", "PNP0C0C", 0, 23041},
        {ACPI_TYPE_DEVICE, "BAT1", "PNP0C0A", 0, 23041},
        {ACPI_TYPE_DEVICE, "FAN1", "PNP0C0B", ACPI_VALID_HID, 23016},
        {ACPI_TYPE_DEVICE, "PWRB", "PNP0C0B", ACPI_VALID_HID, 23041},
        {ACPI_TYPE_DEVICE, "DEV0", "PNP0000", ACPI_VALID_HID, 23029},
        {ACPI_TYPE_DEVICE, "DEV1", "PNP0FFF", ACPI_VALID_HID, 23044},
        {ACPI_TYPE_DEVICE, "DEV2", "PNP", ACPI_VALID_HID, 22998},
        {ACPI_TYPE_DEVICE, "DEV3", "PNPZZZZ", ACPI_VALID_HID, 22998},
        {ACPI_TYPE_DEVICE, "DEV4", "pnp0c0a", ACPI_VALID_HID, 22998},
        {ACPI_TYPE_DEVICE, "DEV5", "PNP0C0A0", ACPI_VALID_HID, 22998},
        // The whole 9-byte field filled, with no terminator.
        {ACPI_TYPE_DEVICE, "DEV6", "PNP0C0AXY", ACPI_VALID_HID, 23041},
        {ACPI_TYPE_LOCAL_SCOPE, "_SI_", "", 0, 23004},
        {ACPI_TYPE_LOCAL_SCOPE, "_PR_", "", 0, 22999},
        {ACPI_TYPE_LOCAL_SCOPE, "_SB_", "", 0, 640},
        // The scope names count only for scopes.
        {ACPI_TYPE_DEVICE, "_SI_", "", 0, 22998},
    };
    for (const Case &c : cases) {
        NamespaceRecord record{};
        record.type = c.type;
        record.info.Type = c.type;
        memcpy(record.info.Name, c.name, 4);
        // The copy is bounded by the field, not by a terminator. Shorter IDs end in the zero bytes
        // of the cleared record, while "PNP0C0AXY" fills all 9 bytes, so code that reads the field
        // as a plain C string would run past it.
        memcpy(record.info.HardwareId, c.hardwareId,
               std::min(strlen(c.hardwareId), sizeof(record.info.HardwareId)));
        record.info.Valid = c.valid;
        EXPECT_EQ(IconResourceFor(&record), c.icon) << c.name << " " << c.hardwareId;
    }
}

// The store is filled by hand here, because the text must be longer than the limit. The third
// argument of AddRecord is the depth, 0 for the root and 1 for its child, and records have to be
// added parent first.
TEST_F(WindowTest, TextCopiesHoldAtMost4094Characters) {
    // A snapshot's stored text is cut.
    NamespaceStore &store = TheStore();
    ACPI_DEVICE_INFO info{};
    info.Type = ROOT_TYPE;
    memcpy(info.Name, "ROOT", 4);
    AddRecord(&store, &info, 0, 0);
    ReplaceDescription(&store.records[0], "ROOT", 4);
    info.Type = ACPI_TYPE_INTEGER;
    memcpy(info.Name, "LONG", 4);
    AddRecord(&store, &info, 1, 7);
    std::string longText(5000, 'd');
    ReplaceDescription(&store.records[1], longText.c_str(), static_cast<int>(longText.size()));
    // Makes the window take the stored descriptions as they are. The 5000 characters then reach
    // the copying step, which must keep the first 4094 and drop the remaining 906.
    store.readOnly = 1;
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    auto *record = ShownRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(strlen(record->core.pszIcon), 4094u);
    EXPECT_EQ(strlen(record->core.pszTree), 4094u);
    EXPECT_EQ(std::string(record->core.pszTree), longText.substr(0, 4094));
}

// Unlike the stored text above, a description built from a live object is not cut in the middle of
// a piece. The name INT0 takes 4 characters and the comment 4090, which already makes 4094 before
// the value or any separator is added, so the comment has to go as a whole.
TEST_F(WindowTest, ALiveDescriptionLeavesOutAPieceThatDoesNotFit) {
    machine->AddInteger(0, "INT0", 7);
    Scan();
    std::string comment(4090, 'c');
    SetComment(&TheStore().records[1], comment.c_str());
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    auto *record = ShownRecord(1);
    ASSERT_NE(record, nullptr);
    EXPECT_LE(strlen(record->core.pszIcon), 4094u);
    EXPECT_LE(strlen(record->core.pszTree), 4094u);
    // Not even a short run of the comment may remain, which tells leaving it out from cutting it.
    // The name at the front must survive.
    EXPECT_EQ(strstr(record->core.pszTree, "cccc"), nullptr);
    EXPECT_EQ(strncmp(record->core.pszTree, "INT0", 4), 0);
}

// Asks the container for its current attributes instead of trusting what the window code last set.
// The structure starts zeroed, so a query that fills nothing gives 0 and fails the comparisons.
ULONG WindowAttributes(HWND hwndCnr) {
    CNRINFO info{};
    WinSendMsg(hwndCnr, CM_QUERYCNRINFO, MPFROMP(&info), MPFROMSHORT(sizeof(info)));
    return info.flWindowAttr;
}

TEST_F(WindowTest, TheTreeViewIsSetAtCreationAndTheViewCommandsSwitch) {
    BuildMachine(*machine);
    Scan();
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    HWND hwndCnr = Data()->hwndCnr;
    EXPECT_EQ(WindowAttributes(hwndCnr), CV_TREE | CV_ICON | CV_MINI | CA_TREELINE);
    PRECORDCORE root = Query(nullptr, CMA_FIRST);

    // WinSendMsg returns only after the command has been handled, so the attributes can be read on
    // the next line. The comparisons are exact: a leftover CV_TREE or CA_TREELINE from the earlier
    // view would fail them.
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(CMD_VIEW_ICON), 0);
    EXPECT_EQ(WindowAttributes(hwndCnr), CV_ICON | CV_MINI);
    // The root pointer fetched before the switch is still used here, so changing the view must
    // keep the same records. Which of the two text copies is shown tells the views apart.
    EXPECT_EQ(PmRecordShownText(hwndCnr, root), root->pszIcon);
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(CMD_VIEW_DETAIL), 0);
    EXPECT_EQ(WindowAttributes(hwndCnr), CV_DETAIL | CA_DETAILSVIEWTITLES);
    WinSendMsg(hwndClient, WM_COMMAND, MPFROMSHORT(CMD_VIEW_TREE), 0);
    EXPECT_EQ(WindowAttributes(hwndCnr), CV_TREE | CV_ICON | CV_MINI | CA_TREELINE);
    EXPECT_EQ(PmRecordShownText(hwndCnr, root), root->pszTree);
}

// Without a scan the store has no records, not even a root. The window must still open, already in
// tree view, with nothing to query.
TEST_F(WindowTest, AnEmptyStoreGivesAnEmptyTree) {
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    EXPECT_EQ(Query(nullptr, CMA_FIRST), nullptr);
    EXPECT_EQ(WindowAttributes(Data()->hwndCnr), CV_TREE | CV_ICON | CV_MINI | CA_TREELINE);
}

TEST_F(WindowTest, TheContainerFillsTheClient) {
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    // The first pair is the old size and the second the new one. The container must take 321 by
    // 123, and the unrelated old size would expose a handler that reads the wrong parameter.
    WinSendMsg(hwndClient, WM_SIZE, MPFROM2SHORT(100, 80), MPFROM2SHORT(321, 123));
    EXPECT_EQ(WinWindowFromID(hwndClient, ID_CONTAINER), Data()->hwndCnr);
    QWidget *container = PmWidget(Data()->hwndCnr);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->width(), 321);
    EXPECT_EQ(container->height(), 123);
}

// The menu bar and the context menu, item by item.
struct MenuRow {
    USHORT id;
    // Compared character by character, including the tilde that marks the mnemonic and any
    // trailing spaces.
    const char *text;
    bool disabled;
};
// The throttling item is not listed, because its state depends on the store; it has its own test
// below.
const MenuRow MenuBarRows[] = {
    {CMD_CONTINUE, "~Continue", true},
    {CMD_READ, "~Read", true},
    {CMD_SAVE_AS, "~Save as...", true},
    {CMD_RUN_TEST, "~Run test", true},
    {CMD_EXIT, "~Exit", false},
    {CMD_BATTERY_INFO, "~Battery Info", false},
    {CMD_TIMER_TEST, "~Timer test", false},
    {CMD_THERMAL_TEST, "Th~ermal test", false},
    {CMD_HELP_INDEX, "Help ~index", false},
    {CMD_GENERAL_HELP, "~General help", false},
    {CMD_USING_HELP, "~Using help", false},
    {CMD_KEYS_HELP, "~Keys help", false},
    {CMD_PRODUCT_INFO, "~Product information...", false},
};
const MenuRow ContextRows[] = {
    {CMD_VIEWS, "~Views   ", true},      {CMD_VIEW_ICON, "~Icon", false},
    {CMD_VIEW_DETAIL, "~Detail", false}, {CMD_VIEW_TREE, "~Tree", false},
    {CMD_SORT, "~Sort", true},           {CMD_SORT_BY_WHAT, "By ~what ?", false},
    {CMD_EXECUTE, "~Execute", false},    {CMD_GET_OBJECT_INFO, "~Get Object Info", false},
};

TEST_F(WindowTest, MenusCarryEveryItemWithItsState) {
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    HWND hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
    ASSERT_NE(hwndMenu, NULLHANDLE);
    for (const MenuRow &row : MenuBarRows) {
        EXPECT_EQ(MenuText(hwndMenu, row.id), row.text) << row.id;
        // The query is masked to one attribute, so the answer is either MIA_DISABLED or 0 and
        // other attributes of the item cannot disturb it.
        EXPECT_EQ(MenuAttr(hwndMenu, row.id, MIA_DISABLED), row.disabled ? MIA_DISABLED : 0u)
            << row.id;
    }
    // The context menu is reached through the window data, while the menu bar is found by its ID
    // under the frame.
    HWND hwndPopup = Data()->hwndPopup;
    ASSERT_NE(hwndPopup, NULLHANDLE);
    for (const MenuRow &row : ContextRows) {
        EXPECT_EQ(MenuText(hwndPopup, row.id), row.text) << row.id;
        EXPECT_EQ(MenuAttr(hwndPopup, row.id, MIA_DISABLED), row.disabled ? MIA_DISABLED : 0u)
            << row.id;
    }
}

TEST_F(WindowTest, ThrottlingTestIsDisabledUnlessTheStoreCanThrottle) {
    for (int capable : {0, 1}) {
        // Set before the window is created, because the item's state is checked on a fresh window
        // in each pass.
        TheStore().throttlingCapable = capable;
        ASSERT_NE(CreateMainWindow(), NULLHANDLE);
        HWND hwndMenu = WinWindowFromID(hwndFrame, FID_MENU);
        EXPECT_EQ(MenuText(hwndMenu, CMD_THROTTLING_TEST), "T~hrottling test");
        EXPECT_EQ(MenuAttr(hwndMenu, CMD_THROTTLING_TEST, MIA_DISABLED),
                  capable ? 0u : MIA_DISABLED)
            << capable;
        // Each pass needs its own window. Clearing the handle afterwards keeps the destroyed frame
        // from being used again.
        WinDestroyWindow(hwndFrame);
        hwndFrame = NULLHANDLE;
    }
}

TEST_F(WindowTest, HelpItemsOpenNothing) {
    int dialogs = 0;
    PmResponder responder;
    responder.dialog = [&](HWND) { ++dialogs; };
    PmSetResponder(responder);
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    for (USHORT id : {CMD_HELP_INDEX, CMD_GENERAL_HELP, CMD_USING_HELP}) {
        // Choosing the item must succeed, so the test cannot pass merely because nothing was
        // chosen. Pending messages are then run, so that a dialog opened by a queued command would
        // be counted before the final check.
        EXPECT_TRUE(PmChooseMenuItem(hwndFrame, id));
        PmProcessPending();
    }
    EXPECT_EQ(dialogs, 0);
}

TEST_F(WindowTest, TitleAndSwitchEntry) {
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    SetTitleAndSwitchEntry(hwndFrame);
    char title[64] = {};
    WinQueryWindowText(hwndFrame, sizeof(title), title);
    EXPECT_STREQ(title, "Orbisk");
    std::vector<SWCNTRL> entries = PmRecordedSwitchEntries();
    // Exactly one entry must be recorded, and the assertion also guards the indexing below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].hwnd, hwndFrame);
    EXPECT_EQ(entries[0].hwndIcon, NULLHANDLE);
    EXPECT_EQ(entries[0].hprog, NULLHANDLE);
    EXPECT_EQ(entries[0].uchVisibility, static_cast<ULONG>(SWL_VISIBLE));
    EXPECT_EQ(entries[0].fbJump, static_cast<ULONG>(SWL_JUMPABLE));
    EXPECT_STREQ(entries[0].szSwtitle, "Orbisk");
    EXPECT_EQ(entries[0].bProgType, static_cast<ULONG>(PROG_PM));
}

TEST_F(WindowTest, WindowDataThatCannotBeAllocatedStopsTheCreation) {
    // Stands in for the allocator of the window data and always fails. Creation must then return
    // NULLHANDLE after one error box and an error alarm, not go on with a null pointer.
    windowDataAllocator = [](size_t, size_t) -> void * { return nullptr; };
    EXPECT_EQ(CreateMainWindow(), NULLHANDLE);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "No memory is available");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].style, static_cast<ULONG>(MB_OK | MB_ICONEXCLAMATION));
    std::vector<ULONG> alarms = PmRecordedAlarms();
    // Calling back() on an empty vector is undefined, so the test has to stop here if no alarm was
    // recorded.
    ASSERT_FALSE(alarms.empty());
    EXPECT_EQ(alarms.back(), static_cast<ULONG>(WA_ERROR));
}

TEST_F(WindowTest, DestructionReleasesTheRecordsAndTheirLinks) {
    BuildMachine(*machine);
    Scan();
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    WinDestroyWindow(hwndFrame);
    hwndFrame = NULLHANDLE;
    // The store outlives the window, so its count still bounds the loop. Each index must have lost
    // its link, or a later lookup would return a record that was freed with the container.
    for (int i = 0; i < TheStore().count; ++i)
        EXPECT_EQ(ShownRecord(i), nullptr) << i;
}

TEST_F(WindowTest, MoreRecordsThanTheContainerTakesAreLeftOutAndCounted) {
    NamespaceStore &store = TheStore();
    ACPI_DEVICE_INFO info{};
    info.Type = ROOT_TYPE;
    memcpy(info.Name, "ROOT", 4);
    AddRecord(&store, &info, 0, 0);
    // 256 scopes of 255 mutexes each: 65,537 records with the root.
    ACPI_HANDLE handle = 100;
    // Every record gets its own handle although the names repeat, so the records stay distinct.
    // Depth 2 places the mutexes under the scope added just before them.
    for (int scope = 0; scope < 256; ++scope) {
        info.Type = ACPI_TYPE_LOCAL_SCOPE;
        memcpy(info.Name, "SCP_", 4);
        AddRecord(&store, &info, 1, handle++);
        info.Type = ACPI_TYPE_MUTEX;
        memcpy(info.Name, "MTX_", 4);
        for (int i = 0; i < 255; ++i)
            AddRecord(&store, &info, 2, handle++);
    }
    ASSERT_EQ(store.count, 65537);
    store.readOnly = 1; // descriptions come from the store, nothing is evaluated
    // Capturing has to begin before the window is created, since the message about left-out
    // records is printed during creation.
    StartConsoleCapture();
    ASSERT_NE(CreateMainWindow(), NULLHANDLE);
    EXPECT_EQ(TakeConsoleCapture(),
              "The window shows 65535 of 65537 namespace records; 2 are left out.\n");
    // Indexes 0 to 65534 are the 65535 records that fit, so 65535 and 65536 are the two left out.
    // The three lookups check both sides of that border.
    EXPECT_NE(ShownRecord(65534), nullptr);
    EXPECT_EQ(ShownRecord(65535), nullptr);
    EXPECT_EQ(ShownRecord(65536), nullptr);
    EXPECT_EQ(Walk().size(), 65535u);
    // The last scope lost its last two records.
    auto *lastScope = ShownRecord(65536 - 255);
    ASSERT_NE(lastScope, nullptr);
    int children = 0;
    // Steps from the first child through its siblings. The last scope has index 1 + 255 * 256 =
    // 65281 and its mutexes run from 65282 to 65536; without the last two, 255 - 2 = 253 remain.
    for (PRECORDCORE r = Query(&lastScope->core, CMA_FIRSTCHILD); r; r = Query(r, CMA_NEXT))
        ++children;
    EXPECT_EQ(children, 253);
}

} // namespace
