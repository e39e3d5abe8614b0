// A small simulated machine and a store filled from it by hand, record by record.
#pragma once

#include "platform/kovra/kovra_sim.h"
#include "src/namespace/namespace.h"
#include "console_capture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

struct MachineFixture : ::testing::Test {
    NamespaceStore &store = TheStore();
    kovra::Machine *machine = nullptr;

    void SetUp() override {
        ResetStore(&store);
        auto fresh = std::make_unique<kovra::Machine>();
        machine = fresh.get();
        kovra::Install(std::move(fresh));
        SetNoEvaluation(false);
        AddRoot();
    }
    void TearDown() override {
        ResetStore(&store);
        SetNoEvaluation(false);
        kovra::Install(std::make_unique<kovra::Machine>());
    }

    void AddRoot() {
        ACPI_DEVICE_INFO root{};
        root.Type = ROOT_TYPE;
        memcpy(root.Name, "ROOT", 4);
        AddRecord(&store, &root, 0, 0);
        ReplaceDescription(&store.records[0], "ROOT", 4);
    }

    // Store an object of the machine as the walk would: its information block.
    int Store(ACPI_HANDLE handle, int level) {
        ACPI_DEVICE_INFO info{};
        ACPI_BUFFER buffer{sizeof info, &info};
        EXPECT_EQ(AcpiGetObjectInfo(handle, &buffer), AE_OK);
        EXPECT_EQ(AddRecord(&store, &info, level, handle), 0);
        return store.count - 1;
    }

    // The description with the given limit; standard output must stay silent
    // unless the caller collects it.
    std::string Describe(int index, int limit = 4095, std::string *console = nullptr) {
        char text[4096];
        memset(text, 'Z', sizeof text);
        StartConsoleCapture();
        DescribeObject(&store.records[index], text, limit);
        std::string out = TakeConsoleCapture();
        if (console)
            *console = out;
        else
            EXPECT_EQ(out, "");
        return text;
    }

    std::string Stored(int index) {
        const NamespaceRecord &r = store.records[index];
        EXPECT_EQ(r.descriptionLength, r.description ? static_cast<int>(strlen(r.description)) : 0);
        return r.description ? r.description : "";
    }

    static std::string Label(uint32_t type) { return std::string(" [") + TypeName(type) + "] "; }
};
