// ReadCommentFile on any text, against a small store with two objects of one
// name, so that short names, paths and types all have something to find.
#include "fuzz/fuzz_file.h"
#include "src/namespace/namespace.h"

#include <cstdlib>
#include <cstring>

namespace {
void AddNamed(NamespaceStore &store, uint32_t type, const char *name, int level) {
    ACPI_DEVICE_INFO info{};
    info.Type = type;
    memcpy(info.Name, name, strnlen(name, 4));
    AddRecord(&store, &info, level, static_cast<ACPI_HANDLE>(store.count + 1));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    NamespaceStore &store = TheStore();
    AddNamed(store, ROOT_TYPE, "ROOT", 0);
    AddNamed(store, ACPI_TYPE_LOCAL_SCOPE, "_SB_", 1);
    AddNamed(store, ACPI_TYPE_DEVICE, "PCI0", 2);
    AddNamed(store, ACPI_TYPE_METHOD, "_STA", 3);
    AddNamed(store, ACPI_TYPE_DEVICE, "LPCB", 3);
    AddNamed(store, ACPI_TYPE_METHOD, "_STA", 4);
    AddNamed(store, ACPI_TYPE_INTEGER, "AB", 2);
    ReadCommentFile(&store, FuzzFile(data, size));
    // A comment is one line of at most 255 characters.
    for (int i = 0; i < store.count; ++i)
        if (store.records[i].comment && strlen(store.records[i].comment) > 255) abort();
    ResetStore(&store);
    return 0;
}
