// End to end on the built-in laptop: the store holds its whole namespace.
#include "eval_fixture.h"

namespace {

// Walk callback that turns a visited object into a store record. The walk reports an object before
// the objects below it, which matters because a record goes below the last one stored one level
// up. Returning AE_OK keeps the walk going.
ACPI_STATUS StoreObject(ACPI_HANDLE object, uint32_t level, void *, void **) {
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER buffer{sizeof info, &info};
    AcpiGetObjectInfo(object, &buffer);
    AddRecord(&TheStore(), &info, static_cast<int>(level), object);
    return AE_OK;
}

class Laptop : public EvalTest {
  protected:
    // The base set-up runs first: it empties the store and adds the root record that the walked
    // objects hang from. m is not updated here and does not point at the laptop machine, so these
    // tests reach objects through the store.
    void SetUp() override {
        EvalTest::SetUp();
        kovra::Install(kovra::BuildDefaultMachine());
        AcpiWalkNameSpace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, StoreObject, nullptr,
                          nullptr);
    }
    // Rebuilds the path of one record after another and compares it, skipping the root at index 0.
    // An unknown path fails the test but still returns the root record, so the caller has a valid
    // pointer to go on with.
    NamespaceRecord *Find(const char *wanted) {
        char path[PATH_SIZE];
        for (int i = 1; i < TheStore().count; ++i) {
            BuildObjectPath(Rec(i), path);
            if (strcmp(path, wanted) == 0) return Rec(i);
        }
        ADD_FAILURE() << wanted;
        return Rec(0);
    }
    std::vector<char> text = std::vector<char>(10240, 0);
};

TEST_F(Laptop, RoutingTablesOfTheHostBridgeAndTheRootPort) {
    RunNoneMethod(Find("\\_SB_.PCI0.RP01._PRT"), text.data(), 10239, 0);
    EXPECT_STREQ(text.data(), "\n"
                              " Dev 0x0000 Fun ALL INTA  Route to IRQ16\n"
                              " Dev 0x0000 Fun ALL INTB  Route to IRQ17\n"
                              " Dev 0x0000 Fun ALL INTC  Route to IRQ18\n"
                              " Dev 0x0000 Fun ALL INTD  Route to IRQ19\n");

    // Clears the first table so that none of its text can satisfy the checks on the second.
    std::fill(text.begin(), text.end(), 0);
    RunNoneMethod(Find("\\_SB_.PCI0._PRT"), text.data(), 10239, 0);
    std::string table = text.data();
    EXPECT_EQ(table.substr(0, 6), "\n Dev ");
    EXPECT_NE(table.find(" Route to Dev [LNKA] \n"
                         "used  IRQ-11 Triggered by Level, Polarity Low, Sharable\n"
                         " ENDTAG\n"),
              std::string::npos);
    EXPECT_EQ(table.find("Bad routing entry"), std::string::npos);
}

TEST_F(Laptop, HostBridgeResourcesAndProcessors) {
    Capture();
    ShowObjectInfo(Find("\\_SB_.PCI0._CRS"));
    std::string shown = Captured();
    ASSERT_EQ(shown.substr(0, 16), " Current state:\n");
    size_t at = 16, lines = 0;
    // The scan starts at 16, the length of the heading. PCI0 is at level 2, so a line begins with
    // 2 + 2 blanks and the mark.
    while (at < shown.size()) {
        EXPECT_EQ(shown.substr(at, 5), "    >") << shown.substr(at);
        at = shown.find('\n', at) + 1;
        lines++;
    }
    EXPECT_GT(lines, 3u);
    EXPECT_NE(shown.find("    > ENDTAG\n"), std::string::npos);

    // Cleared first, so the check after the loop proves that rendering the processors set it.
    TheStore().throttlingCapable = 0;
    for (int i = 1; i < TheStore().count; ++i) {
        if (Rec(i)->type != ACPI_TYPE_PROCESSOR) continue;
        std::vector<char> area(4096, 0);
        RunNoneMethod(Rec(i), area.data(), 4096, 1);
        EXPECT_EQ(std::string(area.data()).substr(0, 16), "Processor: Type:");
    }
    EXPECT_EQ(TheStore().throttlingCapable, 1);
}

TEST_F(Laptop, BatteryStatusConverts) {
    uint32_t values[4] = {0, 0, 0, 0};
    int codes[] = {CONVERT_INT32, CONVERT_INT32, CONVERT_INT32, CONVERT_INT32};
    EXPECT_EQ(RunANoneMethod(Find("\\_SB_.BAT0._BST"), values, sizeof values, codes, 4), 0);
}

} // namespace
