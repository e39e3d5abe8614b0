// ReadCommentFile on any text, against a small store.
#include "fuzz/fuzz_file.h"
#include "src/namespace/namespace.h"

#include <cstring>

namespace {
void AddNamed(NamespaceStore &store, uint32_t type, const char *name, int level) {
    ACPI_DEVICE_INFO info{};
    info.Type = type;
    memcpy(info.Name, name, 4);
    AddRecord(&store, &info, level, store.count + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    NamespaceStore &store = TheStore();
    AddNamed(store, ROOT_TYPE, "ROOT", 0);
    AddNamed(store, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
    AddNamed(store, ACPI_TYPE_DEVICE, "PCI0", 2);
    AddNamed(store, ACPI_TYPE_METHOD, "_STA", 3);
    AddNamed(store, ACPI_TYPE_DEVICE, "LPCB", 3);
    ReadCommentFile(&store, FuzzFile(data, size));
    ResetStore(&store);
    return 0;
}
