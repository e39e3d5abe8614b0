// The thermal-zone monitor: the first zone's cooling lists and settings, then
// its temperature on one console line until a key is pressed.
#include "platform/os2/os2.h"
#include "src/diag/diag.h"
#include "src/eval/eval.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

std::atomic_flag thermalMonitorRunning;

namespace {

// A child matches a row when its name begins with the row's prefix, so _AC
// stands for _AC0 to _AC9.
struct ThermalName {
    const char *prefix;
    const char *caption;
};
const ThermalName ThermalNameTable[] = {
    {"_AC", "Active cooling temperature threshold"},
    {"_CRT", "Critical shutdown threshold"},
    {"_HOT", "Hot Temperature"},
    {"_PSV", "Passive cooling temperature threshold"},
    {"_RTV", "Relative Temperature Values"},
    {"_TC1", "Thermal Constant 1"},
    {"_TC2", "Thermal Constant 2"},
    {"_TSP", "Thermal Sampling Period"},
    {"_TST", "Temperature Sensor Threshold"},
    {"_TZP", "Thermal Zone Polling"},
};

// A cooling list: the first four package elements, each taken as a handle.
#define COOLING_LIST_SIZE 4
const int CoolingListConversions[COOLING_LIST_SIZE] = {CONVERT_INT32_KEEP, CONVERT_INT32_KEEP,
                                                       CONVERT_INT32_KEEP, CONVERT_INT32_KEEP};
const int ValueConversion[1] = {CONVERT_INT32};

#define DESCRIPTION_SIZE 4096

NamespaceRecord *FindByHandle(NamespaceStore &store, ACPI_HANDLE handle) {
    for (int32_t i = 0; i < store.count; ++i)
        if (store.records[i].handle == handle) return &store.records[i];
    return nullptr;
}

// Name each listed device by its stored description. A failed evaluation
// leaves the handles at zero, so it lists nothing.
void PrintCoolingList(NamespaceStore &store, NamespaceRecord &list, const char *kind) {
    char name[5];
    RecordName(&list, name);
    printf("%s %s List:\n", name, kind);
    uint32_t handles[COOLING_LIST_SIZE] = {0, 0, 0, 0};
    RunANoneMethod(&list, handles, sizeof handles, CoolingListConversions, COOLING_LIST_SIZE);
    for (uint32_t handle : handles) {
        if (handle == 0) continue;
        NamespaceRecord *device = FindByHandle(store, handle);
        if (!device) continue;
        // The window thread may replace the description meanwhile: print a copy.
        char description[DESCRIPTION_SIZE];
        CopyDescription(device, description, sizeof description);
        printf("  %s\n", description);
    }
}

void PrintSettings(NamespaceRecord &child) {
    char name[5];
    RecordName(&child, name);
    for (const ThermalName &row : ThermalNameTable) {
        if (strncmp(name, row.prefix, strlen(row.prefix)) != 0) continue;
        printf("%s %s: ", name, row.caption);
        int32_t value = 0;
        int rc = RunANoneMethod(&child, &value, sizeof value, ValueConversion, 1);
        if (rc != 0) {
            printf("RunANoneMethod rc=%i\n", rc);
            return;
        }
        printf("%i\n", value);
        fflush(stdout);
    }
}

} // namespace

void ThermalMonitor() {
    NamespaceStore &store = TheStore();
    NamespaceRecord *temperature = nullptr;
    for (int32_t i = 0; i < store.count && !temperature; ++i)
        if (memcmp(store.records[i].info.Name, "_TMP", 4) == 0) temperature = &store.records[i];
    if (!temperature) {
        printf("No _TMP object!\n");
        return;
    }
    if (thermalMonitorRunning.test_and_set()) return;

    // A loaded snapshot's handles name nothing on this machine.
    if (store.readOnly) {
        printf("Thermal test needs a live start: the namespace was loaded from a file\n");
        thermalMonitorRunning.clear();
        return;
    }

    NamespaceRecord &zone = store.records[temperature->parentIndex];
    printf("ThermalTest\n");
    for (int32_t i = 0; i < zone.childCount; ++i) {
        int32_t index = zone.children[i];
        if (index < 0 || index >= store.count) continue;
        NamespaceRecord &child = store.records[index];
        const char *name = child.info.Name;
        if (memcmp(name, "_AL", 3) == 0 && child.type == ACPI_TYPE_PACKAGE)
            PrintCoolingList(store, child, "Active");
        if (memcmp(name, "_PSL", 4) == 0 && child.type == ACPI_TYPE_PACKAGE)
            PrintCoolingList(store, child, "Passive");
        PrintSettings(child);
    }
    printf("Press any key to return\n");

    for (;;) {
        int32_t value = 0;
        int rc = RunANoneMethod(temperature, &value, sizeof value, ValueConversion, 1);
        if (rc != 0) {
            printf("RunANoneMethod rc=%i\n", rc);
            break;
        }
        printf("T=%i\r", value);
        fflush(stdout);
        if (KbdKeyWaiting()) {
            ReadMonitorKey();
            break;
        }
        DosSleep(100);
    }
    printf("\n");
    fflush(stdout);
    thermalMonitorRunning.clear();
}
