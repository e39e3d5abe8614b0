// The resource-template decoder on any bytes, and every record it gives kept
// and rendered as the program does: printed whole on the console, copied into
// a record's resource list, and the list rendered into a description.
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"
#include "src/namespace/store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    std::vector<std::vector<uint8_t>> records;
    kovra::DecodeResourceTemplate(data, size, records);
    NamespaceRecord holder{};
    for (auto &record : records) {
        // Every record holds at least its type and length, and says its own length.
        if (record.size() < ACPI_RESOURCE_HEADER_SIZE) abort();
        auto *descriptor = reinterpret_cast<ACPI_RESOURCE *>(record.data());
        if (descriptor->Length != record.size()) abort();
        PrintResource(descriptor, reinterpret_cast<void *>(1));
        AppendResource(&holder, descriptor);
    }
    char text[4096] = "";
    RenderResourceList(holder.resources, holder.resourceCount, text, sizeof text - 1);
    if (strlen(text) >= sizeof text - 1) abort();
    free(holder.resources);
    return 0;
}
