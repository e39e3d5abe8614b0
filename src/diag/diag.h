// Console diagnostics: battery report, thermal-zone and timer monitors, throttling.
#pragma once

#include "src/store/store.h"

#include <atomic>

#define MONITOR_STACK_SIZE 640000

int BatteryTest();

// Thread bodies; each runs one monitor until a key is pressed on the console.
void ThermalMonitor();
void TimerMonitor();
// The monitors' running flags (test-and-set, so two quick starts run one monitor).
extern std::atomic_flag thermalMonitorRunning;
extern std::atomic_flag timerMonitorRunning;
// Read the key that ends a monitor, with the further codes of an extended key.
void ReadMonitorKey();

#define THROTTLING_SUMMARY_SIZE 256
// The minimum text area ("Min set is %d") needs at least this much room.
#define THROTTLING_MINIMUM_SIZE 32
int ReadThrottling(NamespaceStore *store, char *summary, char *minimum);
int ApplyThrottling(NamespaceStore *store, int percent);
