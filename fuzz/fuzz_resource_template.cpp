// The resource-template decoder on any bytes, and every record it gives kept
// and rendered as the program does: printed whole on the console, copied into
// a record's resource list, and the list rendered into a description.
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"
#include "src/store/store.h"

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
        // An allocation of exactly the record, so that reading past it is caught.
        auto *descriptor = static_cast<ACPI_RESOURCE *>(malloc(record.size()));
        memcpy(descriptor, record.data(), record.size());
        if (descriptor->Length != record.size()) abort();
        PrintResource(descriptor, reinterpret_cast<void *>(1));
        AppendResource(&holder, descriptor);
        free(descriptor);
    }
    // Each kept entry alone in an allocation of its own size, then the whole list.
    for (int i = 0; i < holder.resourceCount; ++i) {
        auto *entry = static_cast<ResourceEntry *>(malloc(sizeof(ResourceEntry)));
        memcpy(entry, &holder.resources[i], sizeof(ResourceEntry));
        char line[512] = "";
        RenderResourceList(entry, 1, line, sizeof line - 1);
        free(entry);
    }
    char text[4096] = "";
    RenderResourceList(holder.resources, holder.resourceCount, text, sizeof text - 1);
    if (strlen(text) >= sizeof text - 1) abort();
    free(holder.resources);
    return 0;
}
