// LoadSnapshot on any bytes: a good file loads, a damaged one is refused. A
// loaded store holds only indices that point at its own records, and every
// record can be described and named as the read-only window does.
#include "fuzz/fuzz_file.h"
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    NamespaceStore &store = TheStore();
    if (LoadSnapshot(&store, FuzzFile(data, size)) == 0) {
        store.readOnly = 1;
        for (int i = 0; i < store.count; ++i) {
            NamespaceRecord &r = store.records[i];
            if (r.parentIndex < 0 || r.parentIndex >= store.count) abort();
            if (r.childCount > 0 && !r.children) abort();
            for (int k = 0; k < r.childCount; ++k)
                if (r.children[k] < 0 || r.children[k] >= store.count) abort();
            if (r.descriptionLength > 0 &&
                (!r.description ||
                 strlen(r.description) > static_cast<size_t>(r.descriptionLength)))
                abort();
            char text[4096];
            DescribeObject(&r, text, sizeof text - 1);
            if (strlen(text) >= sizeof text - 1) abort();
            char path[PATH_SIZE];
            BuildObjectPath(&r, path);
            if (strlen(path) >= PATH_SIZE) abort();
        }
    }
    ResetStore(&store);
    return 0;
}
