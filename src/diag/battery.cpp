// The battery report: static information (_BIF, or _BIX) and current status
// (_BST) of every control-method battery in the store.
#include "src/diag/diag.h"
#include "src/eval/eval.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define MAX_BATTERIES 16

// Indexed by the power unit; capacities print the unit with "h" behind it.
const char *const UnitTexts[] = {"mW", "mA"};
const char *const UnknownUnit = "Unknown";

// The integer fields of the static information, as the report prints them.
enum InfoField {
    POWER_UNIT,
    DESIGN_CAPACITY,
    LAST_FULL_CHARGE_CAPACITY,
    BATTERY_TECHNOLOGY,
    DESIGN_VOLTAGE,
    DESIGN_CAPACITY_OF_WARNING,
    DESIGN_CAPACITY_OF_LOW,
    GRANULARITY_1,
    GRANULARITY_2,
    CYCLE_COUNT,
    INFO_FIELDS
};
#define NOT_GIVEN (-1)

// Both packages give their integers first, then four strings held by reference.
#define INFO_STRINGS 4
#define MAX_INFO_INTEGERS 16
#define MAX_INFO_SIZE (MAX_INFO_INTEGERS * 4 + INFO_STRINGS * STRING_REFERENCE_SIZE)

// A static-information package: its name, its integer count and where each
// field sits among its integers.
struct InfoLayout {
    const char *name;
    int integers;
    int at[INFO_FIELDS];
};

// _BIF first; a battery without one is read through _BIX (ACPI 4.0 and
// later), whose revision, accuracy, sampling and averaging fields the report
// does not show (nor the swapping capability of revision 1, past the strings).
constexpr InfoLayout InfoLayouts[] = {
    {"_BIF", 9, {0, 1, 2, 3, 4, 5, 6, 7, 8, NOT_GIVEN}},
    {"_BIX", 16, {1, 2, 3, 4, 5, 6, 7, 14, 15, 8}},
};
static_assert(InfoLayouts[0].integers <= MAX_INFO_INTEGERS &&
              InfoLayouts[1].integers <= MAX_INFO_INTEGERS);

struct BatteryInfo {
    int32_t fields[INFO_FIELDS];
    char *modelNumber; // new copies, freed after the report; null when not supplied
    char *serialNumber;
    char *batteryType;
    char *oemInformation;
};

// _BST: state, present rate, remaining capacity, present voltage.
const int BstConversions[4] = {CONVERT_INT32, CONVERT_INT32, CONVERT_INT32, CONVERT_INT32};

#define BATTERY_DISCHARGING 0x01
#define BATTERY_CHARGING 0x02
#define BATTERY_CRITICAL 0x04

bool IsBattery(const NamespaceRecord &record) {
    if (!(record.info.Valid & ACPI_VALID_HID)) return false;
    const char *id = record.info.HardwareId;
    return strnlen(id, ACPI_DEVICE_ID_LENGTH) == 7 && memcmp(id, "PNP0C0A", 7) == 0;
}

NamespaceRecord *FindChild(NamespaceStore &store, const NamespaceRecord &parent, const char *name) {
    for (int32_t i = 0; i < parent.childCount; ++i) {
        int32_t index = parent.children[i];
        if (index < 0 || index >= store.count) continue;
        if (memcmp(store.records[index].info.Name, name, 4) == 0) return &store.records[index];
    }
    return nullptr;
}

const char *Text(const char *copy) {
    return copy ? copy : "";
}

// Evaluates the package into a cleared area and lifts the fields out; the
// strings are packed behind the integers. Gives RunANoneMethod's code.
int ReadInfo(NamespaceRecord *record, const InfoLayout &layout, BatteryInfo &info) {
    int conversions[MAX_INFO_INTEGERS + INFO_STRINGS];
    for (int i = 0; i < layout.integers + INFO_STRINGS; ++i)
        conversions[i] = i < layout.integers ? CONVERT_INT32 : CONVERT_STRING_COPY;
    int size = layout.integers * 4 + INFO_STRINGS * STRING_REFERENCE_SIZE;
    alignas(char *) unsigned char area[MAX_INFO_SIZE];
    memset(area, 0, sizeof area);
    int rc = RunANoneMethod(record, area, size, conversions, layout.integers + INFO_STRINGS);

    int32_t integers[MAX_INFO_INTEGERS];
    memcpy(integers, area, layout.integers * 4);
    for (int f = 0; f < INFO_FIELDS; ++f)
        info.fields[f] = layout.at[f] == NOT_GIVEN ? 0 : integers[layout.at[f]];
    char *strings[INFO_STRINGS];
    memcpy(strings, area + layout.integers * 4, sizeof strings);
    info.modelNumber = strings[0];
    info.serialNumber = strings[1];
    info.batteryType = strings[2];
    info.oemInformation = strings[3];
    return rc;
}

void FreeInfo(BatteryInfo &info) {
    free(info.modelNumber);
    free(info.serialNumber);
    free(info.batteryType);
    free(info.oemInformation);
    info.modelNumber = info.serialNumber = info.batteryType = info.oemInformation = nullptr;
}

void PrintInfo(const BatteryInfo &info, const InfoLayout &layout, const char *unit) {
    const int32_t *f = info.fields;
    printf("PowerUnit = %s (%i)\n", unit, f[POWER_UNIT]);
    printf("DesignCapacity = %i %sh\t", f[DESIGN_CAPACITY], unit);
    printf("LastFullChargeCapacity = %i %sh\n", f[LAST_FULL_CHARGE_CAPACITY], unit);
    if (f[BATTERY_TECHNOLOGY] == 0)
        printf("BatteryTechnology = Primary(non-rechargeable) (%i)\n", f[BATTERY_TECHNOLOGY]);
    else
        printf("BatteryTechnology = Secondary(rechargeable) (%i)\n", f[BATTERY_TECHNOLOGY]);
    printf("DesignVoltage = %i mV\n", f[DESIGN_VOLTAGE]);
    printf("DesignCapacity_of_Warning = %i %sh\t", f[DESIGN_CAPACITY_OF_WARNING], unit);
    printf("DesignCapacity_of_Low = %i %sh\n", f[DESIGN_CAPACITY_OF_LOW], unit);
    printf("BatteryCapacityGranularity1 = %i %sh\t", f[GRANULARITY_1], unit);
    printf("BatteryCapacityGranularity2 = %i %sh\n", f[GRANULARITY_2], unit);
    printf("ModelNumber = %s\t", Text(info.modelNumber));
    printf("SerialNumber = %s\n", Text(info.serialNumber));
    printf("BatteryType = %s\t", Text(info.batteryType));
    printf("OEMInformation = %s\n", Text(info.oemInformation));
    if (layout.at[CYCLE_COUNT] != NOT_GIVEN) printf("CycleCount = %i\n", f[CYCLE_COUNT]);
}

void ReportBattery(NamespaceStore &store, NamespaceRecord &battery) {
    const InfoLayout *layout = nullptr;
    NamespaceRecord *infoRecord = nullptr;
    for (const InfoLayout &candidate : InfoLayouts) {
        infoRecord = FindChild(store, battery, candidate.name);
        if (infoRecord) {
            layout = &candidate;
            break;
        }
    }
    if (!infoRecord) {
        printf("Method _BIF not found!!!\n");
        return;
    }
    BatteryInfo info;
    int rc = ReadInfo(infoRecord, *layout, info);
    // Without readable static information the unit of the status lines is not known.
    const char *unit = UnknownUnit;
    if (rc != 0) {
        printf("RunANoneMethod rc=%i\n", rc);
    } else {
        int32_t powerUnit = info.fields[POWER_UNIT];
        if (powerUnit == 0 || powerUnit == 1) unit = UnitTexts[powerUnit];
        PrintInfo(info, *layout, unit);
    }
    FreeInfo(info);

    NamespaceRecord *bstRecord = FindChild(store, battery, "_BST");
    if (!bstRecord) {
        printf("Method _BST not found!!!\n");
        return;
    }
    int32_t bst[4] = {0, 0, 0, 0};
    rc = RunANoneMethod(bstRecord, bst, sizeof bst, BstConversions, 4);
    if (rc != 0) {
        printf("RunANoneMethod rc=%i\n", rc);
        return;
    }
    int32_t state = bst[0];
    if (state & BATTERY_DISCHARGING)
        printf("Battery is discharging.");
    else if (state & BATTERY_CHARGING)
        printf("Battery is charging.");
    if (state & BATTERY_CRITICAL) printf("Battery  is in the critical energy state");
    printf("\nPresentRate = %i %s\n", bst[1], unit);
    printf("RemainingCapacity = %i %sh\n", bst[2], unit);
    printf("PresentVoltage = %i mV\n", bst[3]);
}

} // namespace

int BatteryTest() {
    NamespaceStore &store = TheStore();
    if (store.count == 0) return 1;
    // A loaded snapshot's handles name nothing on this machine.
    if (store.readOnly) {
        printf("Battery Test needs a live start: the namespace was loaded from a file\n");
        return 3;
    }
    printf("Battery Test\n");

    int32_t batteries[MAX_BATTERIES];
    int count = 0;
    for (int32_t i = 0; i < store.count && count < MAX_BATTERIES; ++i)
        if (IsBattery(store.records[i])) batteries[count++] = i;

    if (count == 0) {
        printf("No Battery found!\n");
        return 2;
    }
    if (count == 1)
        printf("Battery found\n");
    else
        printf("%i Batteries found\n", count);

    for (int k = 0; k < count; ++k) {
        if (count > 1) printf("Battery %i\n", k);
        ReportBattery(store, store.records[batteries[k]]);
    }
    return 0;
}
