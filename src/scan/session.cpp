// The checks before a live scan: the ACPI components' versions and the
// power-management timer.
#include "src/scan/scan.h"

#include "platform/kovra/kovra32.h"
#include "platform/os2/os2.h"
#include "src/namespace/namespace.h"

#include <cstdio>

namespace {

#define MINIMUM_MAJOR 1
#define MINIMUM_MINOR 14
#define PM_TIMER_HZ 3579545.0

#define ANSI_ALARM "\033[1;31;40m\a"
#define ANSI_NORMAL "\033[0;37;40m"

// One ACPI component: where its version sits in the session record and the
// two result bits it sets.
struct Component {
    const char *name;
    int majorWord;
    int minorWord;
    uint32_t missingBit; // major version 0
    uint32_t oldBit;     // version 1.x below 1.14
};
const Component Components[] = {
    {"KOVRA.PSD", SESSION_PSD_MAJOR, SESSION_PSD_MINOR, 2, 4},
    {"KOVRAHW.ADD", SESSION_ADD_MAJOR, SESSION_ADD_MINOR, 8, 16},
    {"KOVRA32.DLL", SESSION_DLL_MAJOR, SESSION_DLL_MINOR, 32, 64},
};

void WriteTimerStatus(FILE *stream, ACPI_STATUS status) {
    fprintf(stream, "AcpiGetTimer: Status 0x%x %d - %s\n", status, static_cast<int>(status),
            StatusText(status));
}

} // namespace

uint32_t StartAcpi() {
    FILE *log = RunLog();
    SessionRecord record{};
    for (int word = SESSION_PSD_MAJOR; word <= SESSION_DLL_MINOR; ++word)
        record.word[word] = 0;
    ACPI_STATUS rc = OpenSession(&record);
    const uint32_t *w = record.word;

    fprintf(log,
            "KOVRA.PSD Version: %d.%d KOVRAHW.ADD Version: %d.%d KOVRA32.DLL Version: %d.%d "
            ".IRQ%d used\n",
            w[SESSION_PSD_MAJOR], w[SESSION_PSD_MINOR], w[SESSION_ADD_MAJOR], w[SESSION_ADD_MINOR],
            w[SESSION_DLL_MAJOR], w[SESSION_DLL_MINOR], w[SESSION_IRQ]);
    fprintf(log, "Start addr PSD:%x Start Adr driver:%x\n", w[SESSION_PSD_START],
            w[SESSION_ADD_START]);

    if (rc == KOVRA_WRONG_VERSION) {
        fputs("Error start acpi: Wrong Version\n", log);
        fputs("Error start acpi: Wrong Version\n", stdout);
        // A missing component's line shows in bright red, with a bell.
        for (const Component &c : Components) {
            bool missing = w[c.majorWord] == 0;
            if (missing) fputs(ANSI_ALARM, stdout);
            printf("%s Version: %d.%d", c.name, w[c.majorWord], w[c.minorWord]);
            if (missing) fputs(ANSI_NORMAL, stdout);
            fputs("\n", stdout);
        }
        return 0x100;
    }
    if (rc == KOVRA_DRIVER_NOT_LOADED) {
        fputs("Error start acpi: driver not loaded\n", log);
        fputs("Error start acpi: driver not loaded\n", stdout);
        return 0x110;
    }
    if (rc != AE_OK) {
        // The session did not open; there is nothing to close.
        fprintf(log, "Error start acpi rc=%d 0x%x\n", static_cast<int>(rc), rc);
        printf("Error start acpi rc=0x%x %d  - %s\n", rc, static_cast<int>(rc), StatusText(rc));
        return 1;
    }

    fflush(log);
    uint32_t bits = 0;
    for (const Component &c : Components) {
        uint32_t found = 0;
        if (w[c.majorWord] == 0)
            found = c.missingBit;
        else if (w[c.majorWord] == MINIMUM_MAJOR && w[c.minorWord] < MINIMUM_MINOR)
            found = c.oldBit;
        if (found)
            fprintf(log, "Error: %s Version should be %d.%d or above\n", c.name, MINIMUM_MAJOR,
                    MINIMUM_MINOR);
        bits |= found;
    }
    CloseSession(&record);
    return bits;
}

int CheckPmTimer() {
    FILE *log = RunLog();
    uint32_t bits = 0;
    ACPI_STATUS status = AcpiGetTimerResolution(&bits);
    fprintf(log, "AcpiGetTimerResolution: Status 0x%x %d - %s\n", status, static_cast<int>(status),
            StatusText(status));
    fprintf(log, "Timer's resolution %d bit\n", bits);
    if (status != AE_OK) {
        printf("AcpiGetTimerResolution: Status 0x%x %d - %s\n", status, static_cast<int>(status),
               StatusText(status));
        return 1;
    }

    // Nothing between the two readings but the sleep.
    uint32_t t0 = 0, t1 = 0;
    ACPI_STATUS first = AcpiGetTimer(&t0);
    DosSleep(100);
    ACPI_STATUS second = AcpiGetTimer(&t1);

    WriteTimerStatus(log, first);
    fprintf(log, "Start ticks - %d\n Call DosSleep(100)...\n", static_cast<int>(t0));
    WriteTimerStatus(log, second);
    fprintf(log, "End ticks - %d\n", static_cast<int>(t1));

    // A wrapped reading counts from the counter's top value, not its modulus:
    // on 24 bits 0xFFFFF0 then 0x10 gives 0x1F.
    uint32_t elapsed = 0;
    if (t0 < t1)
        elapsed = t1 - t0;
    else if (t0 > t1 && bits == 24)
        elapsed = (0xFFFFFFu - t0 + t1) & 0xFFFFFFu;
    else if (t0 > t1)
        elapsed = 0xFFFFFFFFu - t0 + t1;
    fprintf(log, "Time elapsed - %f mks\n", static_cast<double>(elapsed) * 1000000.0 / PM_TIMER_HZ);
    fflush(log);
    return 0;
}
