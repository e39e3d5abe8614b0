// The predefined objects whose values have fields, each field named and given
// its unit, as ACPI 6.5 defines them.
#include "src/inspect/predefined.h"

#include <iterator>

namespace {

// Constant tables that tell the decoder how to read each predefined object. Lists of named values
// feed the field lists, these feed the table of objects, and the decoder searches that table by
// name. Nearly everything goes by position: a field's place in its list is the index of the
// package element it describes, so an inserted or moved entry shifts the meaning of those after
// it. The lists are private to this file; the tables of objects, location bits and UUIDs are
// exported, each with its count.
#define CHOICES(list) list, static_cast<uint8_t>(std::size(list))
// Both macros expand to two initializers, the array and its length, so they fit only where a
// structure has a pointer followed by its count. The length is cast to uint8_t, which limits a
// list to 255 entries.
#define FIELDS(list) list, static_cast<uint8_t>(std::size(list))

// clang-format off
constexpr Choice kPowerUnits[] = {{0, "mWh, mW"}, {1, "mAh, mA"}};
// Exact values: any number other than 0 and 1 is shown as "reserved".
constexpr Choice kTechnologies[] = {{0, "primary, not rechargeable"}, {1, "secondary, rechargeable"}};
// Masks, not numbers, since states can combine: 5 is read as discharging and critical.
constexpr Choice kBatteryStates[] = {{0x1, "discharging"}, {0x2, "charging"}, {0x4, "critical"},
                                     {0x8, "charge limiting"}};
// Matched as a whole although the values look like bits, so 0x11 would be "reserved" and not a mix
// of two names.
constexpr Choice kSwapping[] = {{0x00, "not swappable"}, {0x01, "cold swappable"},
                                {0x10, "hot swappable"}};
// Masks again: 0x0F gives the first four names, and 0x1F adds "battery present", which has a
// meaning only for batteries.
constexpr Choice kStatusBits[] = {{0x01, "present"}, {0x02, "enabled"}, {0x04, "shown in UI"},
                                  {0x08, "functioning"}, {0x10, "battery present"}};
// Says who coordinates a change among dependent processors: the operating system on all of them,
// the operating system on any one, or the hardware.
constexpr Choice kCoordination[] = {{0xFC, "SW_ALL"}, {0xFD, "SW_ANY"}, {0xFE, "HW_ALL"}};
// Starts at 1, so a type of 0 is shown as "reserved".
constexpr Choice kCStates[] = {{1, "C1"}, {2, "C2"}, {3, "C3"}};
// Pins count from 0 in routing entries: a 2 is INTC.
constexpr Choice kPins[] = {{0, "INTA"}, {1, "INTB"}, {2, "INTC"}, {3, "INTD"}};
// The gap between 0x0A and 0xFF needs no entries, because the lookup shows a missing value as
// "reserved".
constexpr Choice kUsbTypes[] = {
    {0x00, "Type A"}, {0x01, "Mini-AB"}, {0x02, "ExpressCard"},
    {0x03, "USB 3 Standard-A"}, {0x04, "USB 3 Standard-B"}, {0x05, "USB 3 Micro-B"},
    {0x06, "USB 3 Micro-AB"}, {0x07, "USB 3 Power-B"}, {0x08, "Type C, USB 2 only"},
    {0x09, "Type C, USB 2 and SS with switch"}, {0x0A, "Type C, USB 2 and SS without switch"},
    {0xFF, "proprietary connector"}};
// The field is three bits wide, so 7 is the one value that has no name here.
constexpr Choice kPanels[] = {{0, "top"}, {1, "bottom"}, {2, "left"}, {3, "right"},
                              {4, "front"}, {5, "back"}, {6, "unknown"}};
// A two bit field; 3 has no name and is shown as "reserved".
constexpr Choice kVertical[] = {{0, "upper"}, {1, "center"}, {2, "lower"}};
constexpr Choice kHorizontal[] = {{0, "left"}, {1, "center"}, {2, "right"}};
// Of the sixteen values a four bit field can hold, 9 to 15 stay "reserved".
constexpr Choice kShapes[] = {{0, "round"}, {1, "oval"}, {2, "square"},
                              {3, "vertical rectangle"}, {4, "horizontal rectangle"},
                              {5, "vertical trapezoid"}, {6, "horizontal trapezoid"},
                              {7, "unknown"}, {8, "chamfered"}};

// The 13 elements of _BIF. The unit comes first and so governs the capacities below it;
// BatteryPowerUnit also counts on finding it at index 0.
constexpr FieldLayout kBif[] = {
    {"Power Unit", FIELD_POWER_UNIT, CHOICES(kPowerUnits)},
    {"Design Capacity", FIELD_ENERGY},
    {"Last Full Charge Capacity", FIELD_ENERGY},
    {"Battery Technology", FIELD_CHOICE, CHOICES(kTechnologies)},
    {"Design Voltage", FIELD_MILLIVOLTS},
    {"Design Capacity of Warning", FIELD_ENERGY},
    {"Design Capacity of Low", FIELD_ENERGY},
    {"Battery Capacity Granularity 1", FIELD_ENERGY},
    {"Battery Capacity Granularity 2", FIELD_ENERGY},
    {"Model Number", FIELD_STRING},
    {"Serial Number", FIELD_STRING},
    {"Battery Type", FIELD_STRING},
    {"OEM Information", FIELD_STRING},
};

// As _BIF with a revision in front, which moves the unit to index 1, where BatteryPowerUnit looks
// for it. The swapping capability has to stay last, since only fields at the end can be optional.
constexpr FieldLayout kBix[] = {
    {"Revision", FIELD_NUMBER},
    {"Power Unit", FIELD_POWER_UNIT, CHOICES(kPowerUnits)},
    {"Design Capacity", FIELD_ENERGY},
    {"Last Full Charge Capacity", FIELD_ENERGY},
    {"Battery Technology", FIELD_CHOICE, CHOICES(kTechnologies)},
    {"Design Voltage", FIELD_MILLIVOLTS},
    {"Design Capacity of Warning", FIELD_ENERGY},
    {"Design Capacity of Low", FIELD_ENERGY},
    {"Cycle Count", FIELD_COUNT},
    {"Measurement Accuracy", FIELD_ACCURACY},
    {"Max Sampling Time", FIELD_MILLISECONDS},
    {"Min Sampling Time", FIELD_MILLISECONDS},
    {"Max Averaging Interval", FIELD_MILLISECONDS},
    {"Min Averaging Interval", FIELD_MILLISECONDS},
    {"Battery Capacity Granularity 1", FIELD_ENERGY},
    {"Battery Capacity Granularity 2", FIELD_ENERGY},
    {"Model Number", FIELD_STRING},
    {"Serial Number", FIELD_STRING},
    {"Battery Type", FIELD_STRING},
    {"OEM Information", FIELD_STRING},
    {"Battery Swapping Capability", FIELD_CHOICE, CHOICES(kSwapping)},
};

// The rate and capacity have no unit within this value, so the decoder uses the one its caller
// puts in the context; with -1 there, the text names both units.
constexpr FieldLayout kBst[] = {
    {"Battery State", FIELD_FLAGS, CHOICES(kBatteryStates)},
    {"Battery Present Rate", FIELD_RATE},
    {"Battery Remaining Capacity", FIELD_ENERGY},
    {"Battery Present Voltage", FIELD_MILLIVOLTS},
};

// Describes one row, that is one performance state. Control and status are values for registers,
// so they are shown in hexadecimal only.
constexpr FieldLayout kPss[] = {
    {"Core Frequency", FIELD_MEGAHERTZ},
    {"Power", FIELD_MILLIWATTS},
    {"Latency", FIELD_MICROSECONDS},
    {"Bus Master Latency", FIELD_MICROSECONDS},
    {"Control", FIELD_HEX},
    {"Status", FIELD_HEX},
};

// Each element is a buffer with a resource template, which the decoder disassembles to show the
// register.
constexpr FieldLayout kPct[] = {
    {"Performance Control Register", FIELD_REGISTER},
    {"Performance Status Register", FIELD_REGISTER},
};

// A single integer that counts the rows of _PSS from 0, just as the decoder numbers them: 2 means
// the row printed as [2].
constexpr FieldLayout kPpc[] = {{"Highest performance P-state available (_PSS index)", FIELD_NUMBER}};

// One row for each throttling state, without a separate bus master latency as in kPss.
constexpr FieldLayout kTss[] = {
    {"Frequency Percentage", FIELD_PERCENT},
    {"Power", FIELD_MILLIWATTS},
    {"Latency", FIELD_MICROSECONDS},
    {"Control", FIELD_HEX},
    {"Status", FIELD_HEX},
};

// Points into the rows of _TSS in the way kPpc points into those of _PSS.
constexpr FieldLayout kTpc[] = {{"Highest performance T-state available (_TSS index)", FIELD_NUMBER}};

// One row only. The count that leads the _CST package isn't listed, because SHAPE_COUNTED_ROWS
// takes it off first: row [0] is element 1 of the package.
constexpr FieldLayout kCst[] = {
    {"Register", FIELD_REGISTER},
    {"Type", FIELD_CHOICE, CHOICES(kCStates)},
    {"Latency", FIELD_MICROSECONDS},
    {"Power", FIELD_MILLIWATTS},
};

// Shared by _PSD and _TSD, so a change here affects both. "Number of Entries" is the row's own
// first element; the decoder prints it but doesn't compare it with the row's length.
constexpr FieldLayout kDependency[] = {
    {"Number of Entries", FIELD_NUMBER},
    {"Revision", FIELD_NUMBER},
    {"Domain", FIELD_NUMBER},
    {"Coordination Type", FIELD_CHOICE, CHOICES(kCoordination)},
    {"Number of Processors", FIELD_NUMBER},
};

// The fields of kDependency and one more, which ties the dependency to an entry of _CST.
constexpr FieldLayout kCsd[] = {
    {"Number of Entries", FIELD_NUMBER},
    {"Revision", FIELD_NUMBER},
    {"Domain", FIELD_NUMBER},
    {"Coordination Type", FIELD_CHOICE, CHOICES(kCoordination)},
    {"Number of Processors", FIELD_NUMBER},
    {"Index (_CST entry)", FIELD_NUMBER},
};

// The decoder relies on two positions: a FIELD_PCI_ADDRESS in first place marks a routing table,
// and the link device is taken from index 2. If either moves, the links' resources are no longer
// listed.
constexpr FieldLayout kPrt[] = {
    {"Address", FIELD_PCI_ADDRESS},
    {"Pin", FIELD_CHOICE, CHOICES(kPins)},
    {"Source", FIELD_LINK},
    {"Source Index", FIELD_NUMBER},
};

// The reserved elements are listed so that a full package of four isn't reported as having extra
// elements.
constexpr FieldLayout kUpc[] = {
    {"Connectable", FIELD_BOOLEAN},
    {"Type", FIELD_CHOICE, CHOICES(kUsbTypes)},
    {"Reserved", FIELD_HEX},
    {"Reserved", FIELD_HEX},
};

// Shared by the six sleep states. Their entries require one field, so a package that ends early
// gets no note.
constexpr FieldLayout kSleep[] = {
    {"PM1a_CNT.SLP_TYP", FIELD_NUMBER},
    {"PM1b_CNT.SLP_TYP", FIELD_NUMBER},
    {"Reserved", FIELD_HEX},
    {"Reserved", FIELD_HEX},
};

// Shared by all temperature objects. The raw value is in tenths of a kelvin, so 3732 is shown as
// 100.0 degrees Celsius.
constexpr FieldLayout kTemperature[] = {{"Temperature", FIELD_TEMPERATURE}};
// One integer whose bits are named; a bit without a name in kStatusBits is shown by its number.
constexpr FieldLayout kStatus[] = {{"Status", FIELD_FLAGS, CHOICES(kStatusBits)}};

} // namespace

// Each name has exactly four characters, padded with underscores as in _S0_, because the lookup
// rejects other lengths. The first match wins, so a second entry of the same name would never be
// reached. The integer and row shapes read the first field and need a list that isn't empty; only
// _PLD and _DSD, whose walkers don't use the fields, may have null. A number after FIELDS is the
// required count, and leaving it out makes every field required.
const PredefinedLayout kPredefinedLayouts[] = {
    {"_BIF", "Battery information", SHAPE_FIELDS, FIELDS(kBif)},
    // Revision 0 ends before the swapping capability.
    {"_BIX", "Battery information, extended", SHAPE_FIELDS, FIELDS(kBix), 20},
    {"_BST", "Battery status", SHAPE_FIELDS, FIELDS(kBst)},
    {"_PSS", "Performance states", SHAPE_ROWS, FIELDS(kPss)},
    {"_PCT", "Performance control", SHAPE_FIELDS, FIELDS(kPct)},
    {"_PPC", "Performance present capabilities", SHAPE_INTEGER, FIELDS(kPpc)},
    {"_TSS", "Throttling states", SHAPE_ROWS, FIELDS(kTss)},
    {"_TPC", "Throttling present capabilities", SHAPE_INTEGER, FIELDS(kTpc)},
    {"_CST", "C-states", SHAPE_COUNTED_ROWS, FIELDS(kCst)},
    {"_PSD", "P-state dependency", SHAPE_ROWS, FIELDS(kDependency)},
    {"_TSD", "T-state dependency", SHAPE_ROWS, FIELDS(kDependency)},
    {"_CSD", "C-state dependency", SHAPE_ROWS, FIELDS(kCsd)},
    {"_PRT", "PCI routing table", SHAPE_ROWS, FIELDS(kPrt)},
    {"_UPC", "USB port capabilities", SHAPE_FIELDS, FIELDS(kUpc)},
    {"_PLD", "Physical location of device", SHAPE_PLD, nullptr, 0},
    {"_DSD", "Device specific data", SHAPE_DSD, nullptr, 0},
    // The sleep types; the reserved elements after them are often left out.
    {"_S0_", "Sleep state S0 (working)", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_S1_", "Sleep state S1", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_S2_", "Sleep state S2", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_S3_", "Sleep state S3 (suspend to RAM)", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_S4_", "Sleep state S4 (suspend to disk)", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_S5_", "Sleep state S5 (soft off)", SHAPE_FIELDS, FIELDS(kSleep), 1},
    {"_TMP", "Current temperature", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_CRT", "Critical temperature", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_CR3", "Warm critical temperature", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_HOT", "Hot temperature", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_PSV", "Passive cooling temperature", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC0", "Active cooling temperature 0", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC1", "Active cooling temperature 1", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC2", "Active cooling temperature 2", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC3", "Active cooling temperature 3", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC4", "Active cooling temperature 4", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC5", "Active cooling temperature 5", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC6", "Active cooling temperature 6", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC7", "Active cooling temperature 7", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC8", "Active cooling temperature 8", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_AC9", "Active cooling temperature 9", SHAPE_INTEGER, FIELDS(kTemperature)},
    {"_STA", "Status", SHAPE_INTEGER, FIELDS(kStatus)},
};
// Taken from the array, so a new entry is found without another change.
const size_t kPredefinedLayoutCount = std::size(kPredefinedLayouts);

// First bit, width, then the field. The entries follow each other without gaps from bit 0 to 159,
// each starting where the one before ends: Panel at 67 with 3 bits is followed by Vertical
// Position at 70. No field crosses bit 128, where shorter buffers end. Energy and rate kinds
// wouldn't fit here, since the decoder passes no power unit.
const BitFieldLayout kPldFields[] = {
    {0, 7, {"Revision", FIELD_NUMBER}},
    {7, 1, {"Ignore Color", FIELD_BOOLEAN}},
    {8, 8, {"Red", FIELD_NUMBER}},
    {16, 8, {"Green", FIELD_NUMBER}},
    {24, 8, {"Blue", FIELD_NUMBER}},
    {32, 16, {"Width", FIELD_MILLIMETERS}},
    {48, 16, {"Height", FIELD_MILLIMETERS}},
    {64, 1, {"User Visible", FIELD_BOOLEAN}},
    {65, 1, {"Dock", FIELD_BOOLEAN}},
    {66, 1, {"Lid", FIELD_BOOLEAN}},
    {67, 3, {"Panel", FIELD_CHOICE, CHOICES(kPanels)}},
    {70, 2, {"Vertical Position", FIELD_CHOICE, CHOICES(kVertical)}},
    {72, 2, {"Horizontal Position", FIELD_CHOICE, CHOICES(kHorizontal)}},
    {74, 4, {"Shape", FIELD_CHOICE, CHOICES(kShapes)}},
    {78, 1, {"Group Orientation", FIELD_NUMBER}},
    {79, 8, {"Group Token", FIELD_NUMBER}},
    {87, 8, {"Group Position", FIELD_NUMBER}},
    {95, 1, {"Bay", FIELD_BOOLEAN}},
    {96, 1, {"Ejectable", FIELD_BOOLEAN}},
    {97, 1, {"OSPM Ejection Required", FIELD_BOOLEAN}},
    {98, 8, {"Cabinet Number", FIELD_NUMBER}},
    {106, 8, {"Card Cage Number", FIELD_NUMBER}},
    {114, 1, {"Reference", FIELD_BOOLEAN}},
    {115, 4, {"Rotation", FIELD_ROTATION}},
    {119, 5, {"Order", FIELD_NUMBER}},
    {124, 4, {"Reserved", FIELD_HEX}},
    {128, 16, {"Vertical Offset", FIELD_MILLIMETERS}},
    {144, 16, {"Horizontal Offset", FIELD_MILLIMETERS}},
};
const size_t kPldFieldCount = std::size(kPldFields);

// The text must be in lower case with hyphens, because the decoder formats a buffer's bytes that
// way and compares the strings exactly. Data under a UUID listed here is read as key and value
// pairs; under any other it is printed whole.
const DsdUuid kDsdUuids[] = {
    {"daffd814-6eba-4d8c-8a91-bc9bbf4aa301", "Device properties", true},
    {"dbb8e3e6-5886-4ba6-8795-1319f52a966b", "Hierarchical data extension", true},
    {"edb12dd0-363d-4085-a3d2-49522ca160c4", "Buffer properties", true},
};
// Limits the decoder's search, which goes through the whole table, so the order of the entries
// doesn't matter as long as no UUID is repeated.
const size_t kDsdUuidCount = std::size(kDsdUuids);
// clang-format on
