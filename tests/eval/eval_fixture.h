// A small machine, a store whose records name its objects, captured standard
// output and an evaluation log in a temporary file.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "src/eval/eval.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

class EvalTest : public testing::Test {
  protected:
    void SetUp() override {
        ResetStore(&TheStore());
        auto machine = std::make_unique<kovra::Machine>();
        m = machine.get();
        kovra::Install(std::move(machine));
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        AddRecord(&TheStore(), &root, 0, 0);
    }
    void TearDown() override {
        if (capturing) TakeConsoleCapture();
        ResetStore(&TheStore());
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    // A record for a machine object, added below the last record one level up.
    int Add(ACPI_HANDLE handle, int level) {
        ACPI_DEVICE_INFO info{};
        ACPI_BUFFER buffer{sizeof info, &info};
        EXPECT_EQ(AcpiGetObjectInfo(handle, &buffer), AE_OK);
        EXPECT_EQ(AddRecord(&TheStore(), &info, level, handle), 0);
        return TheStore().count - 1;
    }
    // A record that the machine does not know (its evaluations fail).
    int AddUnknown(const char *name, uint32_t type, int level, ACPI_HANDLE handle) {
        ACPI_DEVICE_INFO info{};
        info.Type = type;
        memcpy(info.Name, name, 4);
        AddRecord(&TheStore(), &info, level, handle);
        return TheStore().count - 1;
    }
    NamespaceRecord *Rec(int index) { return &TheStore().records[index]; }

    void Capture() {
        StartConsoleCapture();
        capturing = true;
    }
    std::string Captured() {
        capturing = false;
        return TakeConsoleCapture();
    }

    void OpenLog() { TheStore().logStream = tmpfile(); }
    std::string LogText() {
        FILE *log = TheStore().logStream;
        fflush(log);
        long end = ftell(log);
        std::string text(static_cast<size_t>(end), '\0');
        rewind(log);
        size_t got = fread(text.data(), 1, text.size(), log);
        text.resize(got);
        fseek(log, 0, SEEK_END);
        return text;
    }

    kovra::Machine *m = nullptr;
    bool capturing = false;
};

// The status part of a line: "0x%x %d - %s" for a library status.
inline std::string StatusPart(ACPI_STATUS status) {
    char text[160];
    snprintf(text, sizeof text, "0x%x %d - %s", status, static_cast<int>(status),
             StatusText(status));
    return text;
}

// Package head addresses are whatever the element array has.
inline std::string Addr(const void *elements) {
    char text[32];
    snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(elements)));
    return text;
}
