// PackageMethod's parameter parser on any text, against a method that echoes.
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"

#include <cstring>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    NamespaceStore &store = TheStore();
    static ACPI_HANDLE method = [] {
        auto machine = std::make_unique<kovra::Machine>();
        ACPI_HANDLE h = machine->AddMethodReturning(0, "MTHD", 1, kovra::Value::Int(1));
        kovra::Install(std::move(machine));
        return h;
    }();
    if (store.count == 0) {
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        AddRecord(&store, &root, 0, 0);
        ACPI_DEVICE_INFO info{};
        info.Type = ACPI_TYPE_METHOD;
        memcpy(info.Name, "MTHD", 4);
        AddRecord(&store, &info, 1, method);
    }
    // The parameter field holds at most 255 characters.
    std::string input(reinterpret_cast<const char *>(data), size > 255 ? 255 : size);
    input = input.c_str();
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back(0);
    static char text[10240];
    memset(text, 0, sizeof text);
    PackageMethod(&store.records[1], buffer.data(), text, 10239);
    return 0;
}
