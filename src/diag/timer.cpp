// The timer and uptime monitor: the library's uptime counters turned into time
// since counting began, shown with its drift against the system clock.
#include "platform/kovra/kovra32.h"
#include "platform/os2/os2.h"
#include "src/diag/diag.h"

#include <climits>
#include <cstdint>
#include <cstdio>

std::atomic_flag timerMonitorRunning;

namespace {

#define PM_TIMER_FREQUENCY 3579545.0
#define TIMER_LOG_NAME "AcpiTimer.log"

// Uptime from the counters: every overflow event stands for half the timer's
// range. A 24-bit timer at calls = 3, ticks = 0x900000 has run
// 3 * 0x800000 + 0x100000 ticks: its top bit is already counted in calls.
double UptimeSeconds(uint64_t calls, uint32_t ticks, uint32_t resolution) {
    uint32_t bits = resolution & 0xFF;
    if (bits < 1 || bits > 32) bits = 32; // the timer is 24 or 32 bits wide
    uint64_t half = uint64_t(1) << (bits - 1);
    double elapsed = double(calls) * double(half) + double(ticks & (half - 1));
    return elapsed / PM_TIMER_FREQUENCY;
}

// A drift beyond int (counters that jumped) shows as the nearest int.
int Truncate(double value) {
    if (value >= double(INT_MAX)) return INT_MAX;
    if (value <= double(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

void PrintUptime(double seconds, int drift, int t) {
    long days = long(seconds / 86400);
    double rest = seconds - double(days) * 86400;
    long hours = long(rest / 3600);
    rest -= double(hours) * 3600;
    long minutes = long(rest / 60);
    rest -= double(minutes) * 60;
    long wholeSeconds = long(rest);
    long microseconds = long((rest - double(wholeSeconds)) * 1000000);
    long milliseconds = microseconds / 1000;
    if (days != 0)
        printf("%ld d %ld h %ld m %ld s %3ld ms Dt=%i t=%i \r", days, hours, minutes, wholeSeconds,
               milliseconds, drift, t);
    else
        printf("%ld h %ld m %ld s %3ld ms Dt=%i t=%i \r", hours, minutes, wholeSeconds,
               milliseconds, drift, t);
    fflush(stdout);
}

} // namespace

void TimerMonitor() {
    if (timerMonitorRunning.test_and_set()) return;

    SessionRecord session{};
    ACPI_STATUS rc = OpenSession(&session);
    if (rc != AE_OK) {
        printf("Error open ACPI rc=%d\n", static_cast<int>(rc));
        timerMonitorRunning.clear();
        return;
    }
    KbdHold();
    int cause = 0;
    FILE *log = DosOpenWriteFile(TIMER_LOG_NAME, "w", &cause);
    if (!log)
        printf("Cannot create " TIMER_LOG_NAME ": %s, the timer test runs without it\n",
               DosFileCauseText(cause));
    printf("Press any key to stop test\n");

    uint32_t t0 = ProcessMilliseconds();
    bool first = true;
    double baseline = 0;
    bool keyPressed = false;
    for (;;) {
        uint32_t resolution = 0;
        ACPI_STATUS status = AcpiGetTimerResolution(&resolution);
        if (status != AE_OK) {
            printf("AcpiGetTimerResolution Status=%x\n", status);
            break;
        }
        uint64_t calls = 0;
        uint32_t ticks = 0;
        status = AcpiGetUpTime(&session, &calls, &ticks);
        if (status != AE_OK) {
            // Zero counters would show as a huge drift; say what failed instead.
            printf("AcpiGetUpTime Status=%x\n", status);
            break;
        }
        uint32_t callsHigh = uint32_t(calls >> 32), callsLow = uint32_t(calls);
        if (callsHigh != 0)
            printf("AcpiGetUpTime Calls = %x %x Ticks=%x ", callsHigh, callsLow, ticks);
        else
            printf("AcpiGetUpTime Calls=%i Ticks=%x ", static_cast<int>(callsLow), ticks);

        double seconds = UptimeSeconds(calls, ticks, resolution);
        if (first) {
            baseline = seconds;
            first = false;
        }
        int t = static_cast<int>(ProcessMilliseconds() - t0);
        int drift = Truncate((seconds - baseline) * 1000 - t);
        PrintUptime(seconds, drift, t);
        if (log) {
            fprintf(log, "%.3f %i\n", t / 1000.0, drift);
            fflush(log);
        }

        if (KbdKeyWaiting()) {
            ReadMonitorKey();
            keyPressed = true;
            break;
        }
        DosSleep(100);
    }

    if (log) fclose(log);
    CloseSession(&session);
    if (keyPressed) printf("\n");
    fflush(stdout);
    KbdRelease();
    timerMonitorRunning.clear();
}
