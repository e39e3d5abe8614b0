// The driver side of the tables machine comes from the FADT: interrupt,
// addresses, timer width, throttling through a legacy Processor's block. A
// dump's held global lock does not hold AML up.
#include "tables/engine_support.h"

#include <gtest/gtest.h>

namespace {

using engine_test::Evaluate;

kovra::TableImage EngineDsdt() {
    return engine_test::ImageOf(std::string(ORBISK_ENGINE_AML_DIR) + "/engine_dsdt.aml");
}

void Put(std::vector<uint8_t> &bytes, size_t at, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width; i++)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

kovra::TableImage Table(const char *signature, std::vector<uint8_t> bytes) {
    kovra::TableImage image;
    std::memcpy(bytes.data(), signature, 4);
    std::memcpy(image.signature, signature, 4);
    if (bytes.size() >= 36) Put(bytes, 4, 4, bytes.size());
    image.bytes = std::move(bytes);
    image.origin = std::string(signature) + " of the test";
    return image;
}

struct Fadt {
    uint16_t sci = 11;
    uint32_t pm1a = 0x400, timer = 0x408;
    uint64_t xTimer = 0;
    bool timer32 = true;
    uint8_t dutyOffset = 1, dutyWidth = 3; // bits 1-3, below THT_EN
    size_t length = 244;
};

// A FADT as firmware writes one: its DSDT and FACS pointers point nowhere
// (the sandbox sets them) and its checksum is wrong.
kovra::TableImage Facp(const Fadt &f) {
    std::vector<uint8_t> bytes(f.length, 0);
    bytes[8] = f.length >= 244 ? 3 : 1;
    Put(bytes, 36, 4, 0xDEAD0000);
    Put(bytes, 40, 4, 0xBEEF0000);
    Put(bytes, 46, 2, f.sci);
    Put(bytes, 56, 4, f.pm1a);
    Put(bytes, 64, 4, f.pm1a + 4);
    Put(bytes, 76, 4, f.timer);
    bytes[88] = 4;
    bytes[89] = 2;
    bytes[91] = 4;
    bytes[104] = f.dutyOffset;
    bytes[105] = f.dutyWidth;
    Put(bytes, 112, 4, f.timer32 ? 1u << 8 : 0);
    if (f.length >= 220 && f.xTimer != 0) {
        bytes[208] = 1; // SystemIO
        bytes[209] = 32;
        Put(bytes, 212, 8, f.xTimer);
    }
    return Table("FACP", bytes);
}

SessionRecord Session() {
    SessionRecord record{};
    EXPECT_EQ(OpenSession(&record), AE_OK);
    CloseSession(&record);
    return record;
}

uint32_t TimerBits() {
    uint32_t bits = 0;
    EXPECT_EQ(AcpiGetTimerResolution(&bits), AE_OK);
    return bits;
}

class TablesSession : public ::testing::Test {
  protected:
    void TearDown() override { kovra::Install(nullptr); }
};

TEST_F(TablesSession, InterruptAddressesAndTimerComeFromTheFadt) {
    ASSERT_TRUE(engine_test::Install({EngineDsdt(), Facp({})}));
    SessionRecord record = Session();
    EXPECT_EQ(record.word[SESSION_IRQ], 11u);
    EXPECT_EQ(record.word[SESSION_PSD_START], 0x400u);
    EXPECT_EQ(record.word[SESSION_ADD_START], 0x408u);
    EXPECT_EQ(record.word[SESSION_PSD_MAJOR], 1u);
    EXPECT_EQ(record.word[SESSION_PSD_MINOR], 21u);
    EXPECT_EQ(TimerBits(), 32u);

    // The extended timer block wins; a 24-bit timer stays within 24 bits.
    Fadt narrow;
    narrow.timer32 = false;
    narrow.xTimer = 0x1808;
    ASSERT_TRUE(engine_test::Install({EngineDsdt(), Facp(narrow)}));
    EXPECT_EQ(Session().word[SESSION_ADD_START], 0x1808u);
    EXPECT_EQ(TimerBits(), 24u);
    uint32_t ticks = 0;
    ASSERT_EQ(AcpiGetTimer(&ticks), AE_OK);
    EXPECT_LT(ticks, 1u << 24);

    // No FADT at all, or one too short to be one: the sandbox's own.
    for (const std::vector<kovra::TableImage> &tables :
         {std::vector<kovra::TableImage>{EngineDsdt()},
          std::vector<kovra::TableImage>{EngineDsdt(), Table("FACP", std::vector<uint8_t>(60))}}) {
        ASSERT_TRUE(engine_test::Install(tables));
        record = Session();
        EXPECT_EQ(record.word[SESSION_IRQ], 9u);
        EXPECT_EQ(record.word[SESSION_ADD_START], 0x1808u);
        EXPECT_EQ(TimerBits(), 24u);
        EXPECT_EQ(Evaluate("\\MINC").text, "0x1"); // and the DSDT runs
    }
}

TEST_F(TablesSession, ThrottlingUsesTheProcessorBlockAndTheDutyWidth) {
    ASSERT_TRUE(engine_test::Install({EngineDsdt(), Facp({})}));
    SessionRecord record{};
    uint32_t percent = 99;
    uint8_t width = 0;
    ASSERT_EQ(GetThrottling(&record, 1, &percent, &width), AE_OK);
    EXPECT_EQ(percent, 0u);
    EXPECT_EQ(width, 3);
    EXPECT_EQ(Evaluate("\\PCNT").text, "0x0");
    EXPECT_EQ(SetThrottling(&record, 1, 50), AE_OK);
    ASSERT_EQ(GetThrottling(&record, 1, &percent, &width), AE_OK);
    EXPECT_EQ(percent, 50u);
    EXPECT_EQ(Evaluate("\\PCNT").text, "0x18"); // THT_EN, duty 4 of 8 at bit 1
    EXPECT_EQ(SetThrottling(&record, 1, 0), AE_OK);
    EXPECT_EQ(Evaluate("\\PCNT").text, "0x0");
    EXPECT_EQ(GetThrottling(&record, 0, &percent, &width), AE_NOT_FOUND); // no such processor

    Fadt noDuty;
    noDuty.dutyWidth = 0;
    ASSERT_TRUE(engine_test::Install({EngineDsdt(), Facp(noDuty)}));
    EXPECT_EQ(SetThrottling(&record, 1, 50), AE_SUPPORT);
}

// A dump taken while firmware held the global lock: AML takes it at once.
TEST_F(TablesSession, AHeldGlobalLockInTheDumpIsCleared) {
    std::vector<uint8_t> facs(64, 0);
    Put(facs, 4, 4, 64);
    Put(facs, 16, 4, 0x3); // owned, pending
    ASSERT_TRUE(engine_test::Install({EngineDsdt(), Facp({}), Table("FACS", facs)}));
    EXPECT_EQ(Evaluate("\\MGLK").text, "0x0");
}

} // namespace
