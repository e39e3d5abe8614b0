// The resource-template decoder on any bytes, and every record it gives
// rendered in both forms.
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"

#include <cstdio>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    std::vector<std::vector<uint8_t>> records;
    kovra::DecodeResourceTemplate(data, size, records);
    std::vector<ResourceEntry> entries;
    for (auto &record : records) {
        if (record.size() < ACPI_RESOURCE_HEADER_SIZE) __builtin_trap();
        ResourceEntry entry{};
        memcpy(entry.bytes, record.data(), record.size() < sizeof entry.bytes ? record.size() : sizeof entry.bytes);
        entries.push_back(entry);
        PrintResource(reinterpret_cast<ACPI_RESOURCE *>(record.data()), reinterpret_cast<void *>(1));
    }
    char text[4096] = "";
    if (!entries.empty()) RenderResourceList(entries.data(), static_cast<int>(entries.size()), text, sizeof text);
    return 0;
}
