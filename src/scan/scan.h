// Session start, version check and the initial scan.
#pragma once

#include <cstdint>

uint32_t StartAcpi();
int CheckPmTimer();
int AcpiMain(int readOnlyMode, const char *snapshotFile, const char *runLogFile,
             const char *evaluationLogFile, const char *commentFile);
