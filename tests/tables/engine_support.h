// Shared by the tables machine's tests: table files as images, acpidump text
// split into binary tables by acpixtract, the machine's namespace as paths
// and types read through the library's own operations.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "platform/kovra/tables/kovra_tables.h"
#include "tables/acpiexec.h"

#include "namespace/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace engine_test {

// A table file as the source reader gives it: header checked by the caller.
inline kovra::TableImage ImageOf(const std::string &file) {
    kovra::TableImage image;
    image.bytes = ReadBytes(file);
    image.origin = std::filesystem::path(file).filename().string();
    if (image.bytes.size() >= 24) {
        std::memcpy(image.signature, image.bytes.data(), 4);
        std::memcpy(image.oemTableId, image.bytes.data() + 16, 8);
    }
    uint8_t sum = 0;
    for (uint8_t byte : image.bytes)
        sum = static_cast<uint8_t>(sum + byte);
    image.checksumOk = sum == 0;
    return image;
}

inline std::vector<kovra::TableImage> ImagesOf(const std::vector<std::string> &files) {
    std::vector<kovra::TableImage> images;
    for (const std::string &file : files)
        images.push_back(ImageOf(file));
    return images;
}

// The number in "ssdt12.dat" (0 for "ssdt.dat"), for natural order.
inline long TableNumber(const std::string &file) {
    long number = 0;
    for (char c : std::filesystem::path(file).filename().string())
        if (c >= '0' && c <= '9') number = number * 10 + (c - '0');
    return number;
}

// The tables a source names, read as Orbisk reads them (none if it cannot).
inline std::vector<kovra::TableImage> SourceImages(const std::string &source) {
    std::vector<kovra::TableImage> images;
    std::vector<std::string> notes;
    std::string cause;
    if (!kovra::ReadTableSource(source, "/", images, notes, cause)) {
        ADD_FAILURE() << source << ": " << cause;
        images.clear();
    }
    return images;
}

// Runs `acpixtract -a dump` in `dir` (no shell), for acpiexec. The AML tables it wrote:
// the DSDT first, then the SSDTs in their natural order.
inline std::vector<std::string> ExtractDump(const std::string &dump, const TempDir &dir) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("acpixtract", "acpixtract", "-a", dump.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return {};
    std::vector<std::string> ssdts;
    std::string dsdt;
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
        std::string name = entry.path().filename().string();
        if (name == "dsdt.dat") dsdt = entry.path().string();
        if (name.rfind("ssdt", 0) == 0) ssdts.push_back(entry.path().string());
    }
    std::sort(ssdts.begin(), ssdts.end(), [](const std::string &a, const std::string &b) {
        return TableNumber(a) < TableNumber(b);
    });
    if (dsdt.empty()) return {};
    ssdts.insert(ssdts.begin(), dsdt);
    return ssdts;
}

// One namespace object as the walk meets it.
struct Walked {
    std::string path;
    uint32_t type = 0;
    ACPI_HANDLE handle = 0;
};

inline std::string FullPath(ACPI_HANDLE handle) {
    char text[512];
    ACPI_BUFFER buffer{sizeof text, text};
    if (AcpiGetName(handle, ACPI_FULL_PATHNAME, &buffer) != AE_OK) return "?";
    return text;
}

// Every object below the root, in walk order.
inline std::vector<Walked> WalkAll() {
    std::vector<Walked> objects;
    AcpiWalkNameSpace(
        ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, 0xFFFFFFFF,
        [](ACPI_HANDLE object, uint32_t, void *context, void **) -> ACPI_STATUS {
            char info[sizeof(ACPI_DEVICE_INFO)];
            ACPI_BUFFER buffer{sizeof info, info};
            uint32_t type = 0;
            if (AcpiGetObjectInfo(object, &buffer) == AE_OK)
                type = reinterpret_cast<ACPI_DEVICE_INFO *>(info)->Type;
            static_cast<std::vector<Walked> *>(context)->push_back(
                {FullPath(object), type, object});
            return AE_OK;
        },
        &objects, nullptr);
    return objects;
}

// Builds and installs a tables machine; false (with the cause in the
// test's output) when it cannot be built.
inline bool Install(const std::vector<kovra::TableImage> &images,
                    std::vector<std::string> *notesOut = nullptr,
                    std::vector<int> *definedObjects = nullptr) {
    std::vector<std::string> notes;
    std::string cause;
    std::unique_ptr<kovra::Machine> machine =
        kovra::BuildTablesMachine(images, notes, cause, nullptr, definedObjects);
    if (notesOut != nullptr) *notesOut = notes;
    if (!machine) {
        ADD_FAILURE() << "tables machine not built: " << cause;
        return false;
    }
    kovra::Install(std::move(machine));
    return true;
}

// "LNKA Device", as acpiexec names a referenced node.
inline std::string NodeName(ACPI_HANDLE handle) {
    char name[8] = {};
    ACPI_BUFFER nameBuffer{sizeof name, name};
    AcpiGetName(handle, ACPI_SINGLE_NAME, &nameBuffer);
    char info[sizeof(ACPI_DEVICE_INFO)];
    ACPI_BUFFER infoBuffer{sizeof info, info};
    uint32_t type = 0;
    if (AcpiGetObjectInfo(handle, &infoBuffer) == AE_OK)
        type = reinterpret_cast<ACPI_DEVICE_INFO *>(info)->Type;
    return std::string(name) + " " + AcpiexecTypeName(static_cast<int>(type));
}

// A result as acpiexec's harness writes it (AcpiexecValueText): 0x2A,
// "text", {AA BB}, [0x1, "x"], ref PCI0 Device, Processor.
inline std::string ResultText(const ACPI_OBJECT &object) {
    AcpiexecValue value;
    switch (object.Type) {
    case ACPI_TYPE_INTEGER:
        value.kind = "Integer";
        value.integer = object.Integer.Value;
        return AcpiexecValueText(value);
    case ACPI_TYPE_STRING:
        value.kind = "String";
        value.string.assign(object.String.Pointer, object.String.Length);
        return AcpiexecValueText(value);
    case ACPI_TYPE_BUFFER:
        value.kind = "Buffer";
        value.buffer.assign(object.Buffer.Pointer, object.Buffer.Pointer + object.Buffer.Length);
        return AcpiexecValueText(value);
    case ACPI_TYPE_PACKAGE: {
        // Elements go one by one: a reference among them needs the library.
        std::string text = "[";
        for (uint32_t i = 0; i < object.Package.Count; i++)
            text += (i ? ", " : "") + ResultText(object.Package.Elements[i]);
        return text + "]";
    }
    case ACPI_TYPE_PROCESSOR:
        return "Processor";
    case ACPI_TYPE_ANY: { // a named object in a package
        auto handle = static_cast<ACPI_HANDLE>(object.Integer.Value);
        return handle == 0 ? "null" : "ref " + NodeName(handle);
    }
    default:
        return "type " + std::to_string(object.Type);
    }
}

struct Outcome {
    std::string status; // "AE_OK", "AE_TYPE", ...
    std::string text;   // ResultText, or "none"
};

// Evaluates `path` with these arguments, as Orbisk's commands do.
inline Outcome Evaluate(const std::string &path, std::vector<ACPI_OBJECT> args = {}) {
    alignas(ACPI_OBJECT) static thread_local uint8_t area[1 << 16];
    ACPI_OBJECT_LIST list{static_cast<uint32_t>(args.size()), args.data()};
    ACPI_BUFFER result{sizeof area, area};
    ACPI_STATUS status =
        AcpiEvaluateObject(ACPI_ROOT_OBJECT, path.c_str(), args.empty() ? nullptr : &list, &result);
    Outcome outcome{StatusText(status), "none"};
    if (status == AE_OK && result.Length != 0)
        outcome.text = ResultText(*reinterpret_cast<ACPI_OBJECT *>(area));
    return outcome;
}

inline ACPI_OBJECT Int(uint64_t value) {
    ACPI_OBJECT object{};
    object.Integer.Type = ACPI_TYPE_INTEGER;
    object.Integer.Value = value;
    return object;
}

} // namespace engine_test
