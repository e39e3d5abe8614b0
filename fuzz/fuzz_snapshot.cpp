// LoadSnapshot on any bytes: a good file loads, a damaged one is refused, and
// a loaded store holds only indices that point at its own records.
#include "fuzz/fuzz_file.h"
#include "src/namespace/namespace.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    NamespaceStore &store = TheStore();
    FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    if (LoadSnapshot(&store, FuzzFile(data, size)) == 0) {
        for (int i = 0; i < store.count; ++i) {
            const NamespaceRecord &r = store.records[i];
            if (r.parentIndex < 0 || r.parentIndex >= store.count) abort();
            for (int k = 0; k < r.childCount; ++k)
                if (r.children[k] < 0 || r.children[k] >= store.count) abort();
        }
    }
    ResetStore(&store);
    return 0;
}
