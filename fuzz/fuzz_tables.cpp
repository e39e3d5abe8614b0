// Real-table machines on any bytes: the input's first byte chooses what the
// rest is, then the tables are loaded, the namespace walked and every object
// described (HIDs, values, resources) as a live scan does, and the machine
// dropped. Any crash, hang, leak or sanitizer report is a find.
//   0: the AML of a DSDT (header made for it, checksum right)
//   1: the AML of an SSDT loaded beside a small fixed DSDT whose scopes it can extend
//   2: a table source file as it stands (a binary table or acpidump text)
#include "fuzz/fuzz_file.h"
#include "platform/kovra/kovra_sim.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "src/namespace/namespace.h"

#include <cstring>
#include <vector>

namespace {

// Name (INT1, 0x12345678), a SystemMemory field, and \_SB.PCI0 (_HID, _CRS,
// _STA) with a child LPCB (_ADR).
const uint8_t kBaseDsdt[] = {
    0x08, 0x49, 0x4E, 0x54, 0x31, 0x0C, 0x78, 0x56, 0x34, 0x12, 0x5B, 0x80, 0x47, 0x4E, 0x56, 0x53,
    0x00, 0x0C, 0x00, 0x00, 0x10, 0x00, 0x0A, 0x10, 0x5B, 0x81, 0x0B, 0x47, 0x4E, 0x56, 0x53, 0x00,
    0x46, 0x4C, 0x44, 0x30, 0x08, 0x10, 0x45, 0x04, 0x5F, 0x53, 0x42, 0x5F, 0x5B, 0x82, 0x3D, 0x50,
    0x43, 0x49, 0x30, 0x08, 0x5F, 0x48, 0x49, 0x44, 0x0C, 0x41, 0xD0, 0x0A, 0x08, 0x08, 0x5F, 0x43,
    0x52, 0x53, 0x11, 0x0D, 0x0A, 0x0A, 0x47, 0x01, 0xF8, 0x0C, 0xF8, 0x0C, 0x01, 0x08, 0x79, 0x00,
    0x14, 0x09, 0x5F, 0x53, 0x54, 0x41, 0x00, 0xA4, 0x0A, 0x0F, 0x5B, 0x82, 0x0F, 0x4C, 0x50, 0x43,
    0x42, 0x08, 0x5F, 0x41, 0x44, 0x52, 0x0C, 0x00, 0x00, 0x1F, 0x00,
};

kovra::TableImage MakeTable(const char *signature, const char *oemTableId, const uint8_t *aml,
                            size_t size) {
    kovra::TableImage table;
    memcpy(table.signature, signature, 4);
    memcpy(table.oemTableId, oemTableId, strnlen(oemTableId, 8));
    table.bytes.assign(36, 0);
    memcpy(&table.bytes[0], signature, 4);
    table.bytes[8] = 2; // 64-bit integers
    memcpy(&table.bytes[10], "ORBISK", 6);
    memcpy(&table.bytes[16], oemTableId, strnlen(oemTableId, 8));
    table.bytes.insert(table.bytes.end(), aml, aml + size);
    uint32_t length = static_cast<uint32_t>(table.bytes.size());
    memcpy(&table.bytes[4], &length, 4);
    uint8_t sum = 0;
    for (uint8_t byte : table.bytes)
        sum = static_cast<uint8_t>(sum + byte);
    table.bytes[9] = static_cast<uint8_t>(-sum);
    table.origin = "fuzz input";
    return table;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t *aml = data + 1;
    size_t amlSize = size - 1;

    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    std::string cause;
    switch (data[0] % 3) {
    case 0:
        tables.push_back(MakeTable("DSDT", "FUZZ", aml, amlSize));
        break;
    case 1:
        tables.push_back(MakeTable("DSDT", "FUZZBASE", kBaseDsdt, sizeof kBaseDsdt));
        tables.push_back(MakeTable("SSDT", "FUZZ", aml, amlSize));
        break;
    default:
        if (!kovra::ReadTableSource(FuzzFile(aml, amlSize), "/", tables, notes, cause)) return 0;
        break;
    }

    std::unique_ptr<kovra::Machine> machine = kovra::BuildTablesMachine(tables, notes, cause);
    if (machine == nullptr) return 0;
    kovra::Install(std::move(machine));
    // What a live start asks before its walk: the session and the timer.
    SessionRecord session{};
    if (OpenSession(&session) == AE_OK) CloseSession(&session);
    uint32_t bits = 0, ticks = 0;
    AcpiGetTimerResolution(&bits);
    AcpiGetTimer(&ticks);

    NamespaceStore &store = TheStore();
    ResetStore(&store);
    ACPI_DEVICE_INFO root{};
    root.Type = ROOT_TYPE;
    memcpy(root.Name, "ROOT", 4);
    AddRecord(&store, &root, 0, 0);
    ScanNamespace(); // the walk describes every object it stores
    ResetStore(&store);
    kovra::Install(std::make_unique<kovra::Machine>());
    return 0;
}
