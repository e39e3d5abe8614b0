// PackageMethod's parameter parser on any text, against a method that gives
// back the package it was passed.
#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"
#include "src/store/store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The dialog's parameter field and result area.
#define PARAMETER_SIZE 256
#define OUTPUT_SIZE 10240

NamespaceRecord *EchoMethod() {
    NamespaceStore &store = TheStore();
    auto machine = std::make_unique<kovra::Machine>();
    ACPI_HANDLE method = machine->AddMethod(0, "MTHD", 1, [](kovra::MethodCall &call) {
        if (call.args.empty())
            call.hasResult = false;
        else
            call.result = call.args[0];
        return AE_OK;
    });
    kovra::Install(std::move(machine));
    ACPI_DEVICE_INFO root{};
    root.Type = ROOT_TYPE;
    memcpy(root.Name, "ROOT", 4);
    AddRecord(&store, &root, 0, 0);
    ACPI_DEVICE_INFO info{};
    info.Type = ACPI_TYPE_METHOD;
    memcpy(info.Name, "MTHD", 4);
    AddRecord(&store, &info, 1, method);
    return &store.records[1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static FILE *devnull = freopen("/dev/null", "w", stdout);
    (void)devnull;
    static NamespaceRecord *method = EchoMethod();
    // The field holds at most 255 characters and ends at the first terminator.
    char input[PARAMETER_SIZE] = {};
    memcpy(input, data, size < PARAMETER_SIZE - 1 ? size : PARAMETER_SIZE - 1);
    static char text[OUTPUT_SIZE];
    memset(text, 0, sizeof text);
    PackageMethod(method, input, text, OUTPUT_SIZE - 1);
    if (strnlen(text, OUTPUT_SIZE) >= OUTPUT_SIZE - 1) abort();
    return 0;
}
