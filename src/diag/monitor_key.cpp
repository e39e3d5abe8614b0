#include "platform/os2/os2.h"
#include "src/diag/diag.h"

// A terminal's extended key is a code with further codes behind it (ESC [ A,
// or ESC [ 1 5 ~ for F5); they all belong to the one key that ends a monitor.
// Bounded, since an ended standard input stays waiting for ever.
#define MAX_KEY_CODES 8

void ReadMonitorKey() {
    KbdReadKey();
    for (int codes = 1; codes < MAX_KEY_CODES && KbdKeyWaiting(); ++codes)
        KbdReadKey();
}
