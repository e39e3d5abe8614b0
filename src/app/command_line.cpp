#include "src/app/startup.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

// Every option the command line knows; anything else is a file name.
const OptionName OptionTable[] = {
    {"/ro", ArgReadOnly},      {"-ro", ArgReadOnly},                                             //
    {"/noe", ArgNoEvaluation}, {"-noe", ArgNoEvaluation}, {"/?", ArgUsage}, {"/help", ArgUsage}, //
    {"-?", ArgUsage},          {"-help", ArgUsage},
};
const int OptionCount = sizeof(OptionTable) / sizeof(OptionTable[0]);

ArgumentKind ClassifyArgument(const char *argument) {
    for (int i = 0; i < OptionCount; ++i) {
        if (strcasecmp(argument, OptionTable[i].text) == 0) return OptionTable[i].kind;
    }
    return ArgFileName;
}

namespace {

// Take a file name into the settings, or mark it as one that does not fit.
void TakeFileName(const char *name, CommandLine *settings) {
    if (strlen(name) >= FILE_NAME_SIZE) {
        settings->nameTooLong = 1;
        return;
    }
    snprintf(settings->snapshotFile, sizeof(settings->snapshotFile), "%s", name);
}

} // namespace

void ParseCommandLine(int argc, char **argv, CommandLine *settings) {
    memset(settings, 0, sizeof(*settings));
    snprintf(settings->snapshotFile, sizeof(settings->snapshotFile), "%s", "AcpiInfo.dat");

    int count = argc - 1;
    if (count == 1) {
        switch (ClassifyArgument(argv[1])) {
        case ArgReadOnly:
            settings->readOnlyMode = 1;
            break;
        case ArgNoEvaluation:
            settings->noEvaluation = 1;
            break;
        case ArgUsage:
            settings->showUsage = 1;
            break;
        case ArgFileName:
            TakeFileName(argv[1], settings);
            break;
        }
    } else if (count == 2) {
        // "/ro /noe" reads the snapshot file "/noe": the first "/ro" decides.
        if (ClassifyArgument(argv[1]) == ArgReadOnly) {
            settings->readOnlyMode = 1;
            TakeFileName(argv[2], settings);
        } else if (ClassifyArgument(argv[2]) == ArgReadOnly) {
            settings->readOnlyMode = 1;
            TakeFileName(argv[1], settings);
        }
    }
    // Three or more arguments, and two without "/ro", are ignored.
}
