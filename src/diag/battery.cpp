// The battery report: static information (_BIF) and current status (_BST) of
// every control-method battery in the store.
#include "src/diag/diag.h"
#include "src/eval/eval.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

#define MAX_BATTERIES 16

// Indexed by the power unit of _BIF; capacities print the unit with "h" behind it.
const char *const UnitTexts[] = {"mW", "mA"};
const char *const UnknownUnit = "Unknown";

// _BIF: nine integers, then four strings held by reference.
#define BIF_INTEGERS 9
#define BIF_STRINGS 4
#define BIF_SIZE (BIF_INTEGERS * 4 + BIF_STRINGS * STRING_REFERENCE_SIZE)
const int BifConversions[BIF_INTEGERS + BIF_STRINGS] = {
    CONVERT_INT32,       CONVERT_INT32,       CONVERT_INT32,       CONVERT_INT32,
    CONVERT_INT32,       CONVERT_INT32,       CONVERT_INT32,       CONVERT_INT32,
    CONVERT_INT32,       CONVERT_STRING_COPY, CONVERT_STRING_COPY, CONVERT_STRING_COPY,
    CONVERT_STRING_COPY,
};

struct BatteryInfo {
    int32_t powerUnit;
    int32_t designCapacity;
    int32_t lastFullChargeCapacity;
    int32_t batteryTechnology;
    int32_t designVoltage;
    int32_t designCapacityOfWarning;
    int32_t designCapacityOfLow;
    int32_t granularity1;
    int32_t granularity2;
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

// The package gives the strings packed behind the integers; lift them out.
void ReadBif(const unsigned char *area, BatteryInfo &bif) {
    memcpy(&bif, area, BIF_INTEGERS * 4);
    char *strings[BIF_STRINGS];
    memcpy(strings, area + BIF_INTEGERS * 4, sizeof strings);
    bif.modelNumber = strings[0];
    bif.serialNumber = strings[1];
    bif.batteryType = strings[2];
    bif.oemInformation = strings[3];
}

void FreeBif(BatteryInfo &bif) {
    free(bif.modelNumber);
    free(bif.serialNumber);
    free(bif.batteryType);
    free(bif.oemInformation);
    bif.modelNumber = bif.serialNumber = bif.batteryType = bif.oemInformation = nullptr;
}

void PrintBif(const BatteryInfo &bif, const char *unit) {
    printf("PowerUnit = %s (%i)\n", unit, bif.powerUnit);
    printf("DesignCapacity = %i %sh\t", bif.designCapacity, unit);
    printf("LastFullChargeCapacity = %i %sh\n", bif.lastFullChargeCapacity, unit);
    if (bif.batteryTechnology == 0)
        printf("BatteryTechnology = Primary(non-rechargeable) (%i)\n", bif.batteryTechnology);
    else
        printf("BatteryTechnology = Secondary(rechargeable) (%i)\n", bif.batteryTechnology);
    printf("DesignVoltage = %i mV\n", bif.designVoltage);
    printf("DesignCapacity_of_Warning = %i %sh\t", bif.designCapacityOfWarning, unit);
    printf("DesignCapacity_of_Low = %i %sh\n", bif.designCapacityOfLow, unit);
    printf("BatteryCapacityGranularity1 = %i %sh\t", bif.granularity1, unit);
    printf("BatteryCapacityGranularity2 = %i %sh\n", bif.granularity2, unit);
    printf("ModelNumber = %s\t", Text(bif.modelNumber));
    printf("SerialNumber = %s\n", Text(bif.serialNumber));
    printf("BatteryType = %s\t", Text(bif.batteryType));
    printf("OEMInformation = %s\n", Text(bif.oemInformation));
}

void ReportBattery(NamespaceStore &store, NamespaceRecord &battery) {
    NamespaceRecord *bifRecord = FindChild(store, battery, "_BIF");
    if (!bifRecord) {
        printf("Method _BIF not found!!!\n");
        return;
    }
    alignas(char *) unsigned char bifArea[BIF_SIZE];
    memset(bifArea, 0, sizeof bifArea);
    int rc = RunANoneMethod(bifRecord, bifArea, sizeof bifArea, BifConversions,
                            BIF_INTEGERS + BIF_STRINGS);
    BatteryInfo bif;
    ReadBif(bifArea, bif);
    // Without a readable _BIF the unit of the status lines is not known.
    const char *unit = UnknownUnit;
    if (rc != 0) {
        printf("RunANoneMethod rc=%i\n", rc);
    } else {
        if (bif.powerUnit == 0 || bif.powerUnit == 1) unit = UnitTexts[bif.powerUnit];
        PrintBif(bif, unit);
    }
    FreeBif(bif);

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
