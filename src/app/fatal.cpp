/*
 * Turns a non-zero AcpiMain result into the text that OrbiskMain prints and shows in a box. The
 * read-only file error is tried first, then the table, then a general line with the code in hex.
 */
#include "src/app/startup.h"

#include <cstdio>

namespace {

// The fatal messages by AcpiMain result; 2 has its own text only in read-only mode.
struct FatalText {
    int result;
    const char *text;
};
const FatalText FatalTable[] = {
    {3, "Fatal: Error open ACPI\n"},      {4, "Fatal: Wrong ACPI version\n"},
    {5, "Fatal: No ACPI driver found\n"}, {6, "Fatal: wrong ACPI version\n"},
    {7, "Fatal: PMTimer test failed\n"},
};

} // namespace

void FormatFatalMessage(int result, int readOnlyMode, const char *snapshotFile, char *message,
                        int size) {
    if (result == 2 && readOnlyMode) {
        snprintf(message, size, "Fatal: Error reading file %s in Read-Only mode\n", snapshotFile);
        return;
    }
    for (const FatalText &entry : FatalTable) {
        if (entry.result == result) {
            snprintf(message, size, "%s", entry.text);
            return;
        }
    }
    // Result 2 outside read-only mode ends here as "Error 2"; a negative result prints as its
    // unsigned pattern, so -1 reads ffffffff.
    snprintf(message, size, "Fatal: Error %x from AcpiMain()\n", static_cast<unsigned>(result));
}
