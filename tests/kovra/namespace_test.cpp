// The simulated namespace: builder, lookup, walk, names and information blocks.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace kovra;

namespace {

// \_SB_ { PCI0 { _HID, _ADR, LPCB { EC0_ } }, LID0 } , \_TZ_ { TZ0_ }
class SmallMachine : public testing::Test {
  protected:
    // Builds the tree in a machine of its own, keeps a raw pointer and then gives the machine to
    // Install. The pointer stays good after the move because only ownership changes hands, so
    // tests can inject faults through m until another Install.
    void SetUp() override {
        auto machine = std::make_unique<Machine>();
        m = machine.get();
        sb = m->AddScope(ACPI_ROOT_OBJECT, "_SB_");
        pci = m->AddDevice(sb, "PCI0");
        hid = m->AddInteger(pci, "_HID", 0x080AD041);
        adr = m->AddInteger(pci, "_ADR", 0);
        lpc = m->AddDevice(pci, "LPCB");
        ec = m->AddDevice(lpc, "EC0_");
        lid = m->AddDevice(sb, "LID0");
        // Parent 0 stands for the root here just as ACPI_ROOT_OBJECT does for _SB_; the walk below
        // finds both at level 1. The three-letter name is padded to _TZ_.
        tz = m->AddScope(0, "_TZ");
        tz0 = m->AddThermalZone(tz, "TZ0_");
        Install(std::move(machine));
    }
    // Drops the machine with its handles and injected faults, so a later test starts from an empty
    // one.
    void TearDown() override { Install(std::make_unique<Machine>()); }

    Machine *m = nullptr;
    ACPI_HANDLE sb, pci, hid, adr, lpc, ec, lid, tz, tz0;
};

// One callback of a walk. The defaulted comparison lets whole walks be compared as vectors, order
// and level included.
struct Visit {
    ACPI_HANDLE handle;
    uint32_t level;
    bool operator==(const Visit &) const = default;
};

// The context handed to Record. With the default answer of AE_OK a recorder just logs, whatever
// answerFor holds.
struct Recorder {
    std::vector<Visit> visits;
    ACPI_HANDLE answerFor = 0; // give `answer` for this handle
    ACPI_STATUS answer = AE_OK;
};

// Logs the object before answering, so the object whose answer stops a walk is counted too.
ACPI_STATUS Record(ACPI_HANDLE object, uint32_t level, void *context, void **) {
    auto *recorder = static_cast<Recorder *>(context);
    recorder->visits.push_back({object, level});
    return object == recorder->answerFor ? recorder->answer : AE_OK;
}

TEST_F(SmallMachine, WalkIsDepthFirstParentsFirstInInsertionOrder) {
    Recorder recorder;
    ASSERT_EQ(AcpiWalkNameSpace(0, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, Record, &recorder, nullptr),
              AE_OK);
    // PCI0's whole subtree comes before its sibling LID0, and EC0_ at level 4 directly follows its
    // parent LPCB at level 3.
    std::vector<Visit> expected = {{sb, 1}, {pci, 2}, {hid, 3}, {adr, 3}, {lpc, 3},
                                   {ec, 4}, {lid, 2}, {tz, 1},  {tz0, 2}};
    EXPECT_EQ(recorder.visits, expected);
}

TEST_F(SmallMachine, WalkControlAnswersDepthLimitTypeFilterAndFault) {
    struct Case {
        const char *what;
        ACPI_STATUS answer;
        ACPI_STATUS expectedStatus;
        size_t expectedVisits;
    };
    // The answer is given for PCI0, the second object visited.
    const Case cases[] = {
        {"skip subtree", AE_CTRL_DEPTH, AE_OK, 5},  // sb pci lid tz tz0
        {"terminate", AE_CTRL_TERMINATE, AE_OK, 2}, // stops with success
        {"error", AE_NOT_EXIST, AE_NOT_EXIST, 2},   // stops and is returned
    };
    for (const Case &c : cases) {
        Recorder recorder;
        recorder.answerFor = pci;
        recorder.answer = c.answer;
        // AE_CTRL_DEPTH drops the four objects below PCI0, leaving 9 - 4 = 5 visits.
        // AE_CTRL_TERMINATE also ends the walk early but is turned into AE_OK, while an error
        // comes back unchanged.
        EXPECT_EQ(
            AcpiWalkNameSpace(0, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, Record, &recorder, nullptr),
            c.expectedStatus)
            << c.what;
        EXPECT_EQ(recorder.visits.size(), c.expectedVisits) << c.what;
    }

    // Depth 2 still includes level 2, so only _HID, _ADR, LPCB and EC0_ are left out.
    Recorder shallow;
    AcpiWalkNameSpace(0, ACPI_ROOT_OBJECT, 2, Record, &shallow, nullptr);
    EXPECT_EQ(shallow.visits, (std::vector<Visit>{{sb, 1}, {pci, 2}, {lid, 2}, {tz, 1}, {tz0, 2}}));

    Recorder devices; // the filter picks devices but still looks below scopes
    AcpiWalkNameSpace(ACPI_TYPE_DEVICE, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, Record, &devices,
                      nullptr);
    EXPECT_EQ(devices.visits, (std::vector<Visit>{{pci, 2}, {lpc, 3}, {ec, 4}, {lid, 2}}));

    // The start object itself gets no callback: PCI0 is missing and its children are level 1.
    Recorder below; // levels count from the start object
    AcpiWalkNameSpace(0, pci, ACPI_UINT32_MAX, Record, &below, nullptr);
    EXPECT_EQ(below.visits, (std::vector<Visit>{{hid, 1}, {adr, 1}, {lpc, 1}, {ec, 2}}));

    // The injected status is returned only after the walk has visited all nine objects, so a
    // caller can hold a full list and still see a failure.
    m->faults.walkStatus = AE_NO_HARDWARE_RESPONSE;
    Recorder faulted;
    EXPECT_EQ(AcpiWalkNameSpace(0, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, Record, &faulted, nullptr),
              AE_NO_HARDWARE_RESPONSE);
    EXPECT_EQ(faulted.visits.size(), 9u);

    // The fault is still set here, yet the unknown start handle decides the status.
    EXPECT_EQ(AcpiWalkNameSpace(0, 0x1234, ACPI_UINT32_MAX, Record, &faulted, nullptr),
              AE_BAD_PARAMETER);
}

TEST_F(SmallMachine, HandlesAreStableAndLookupFollowsPaths) {
    EXPECT_NE(sb, 0u);
    EXPECT_NE(sb, ACPI_ROOT_OBJECT);
    EXPECT_EQ(m->Find("\\_SB_.PCI0.LPCB.EC0_"), ec);
    EXPECT_EQ(m->Find("\\_SB.PCI0"), pci); // short segments take '_' padding
    EXPECT_EQ(m->Find("LPCB.EC0_", pci), ec);
    // Each ^ climbs one parent: from LPCB to PCI0, then to _SB_, where LID0 is found.
    EXPECT_EQ(m->Find("^^LID0", lpc), lid);
    EXPECT_EQ(m->Find("\\"), ACPI_ROOT_OBJECT);
    // EC0_ is a grandchild of PCI0, below LPCB, so a single segment looked up from PCI0 gives 0.
    EXPECT_EQ(m->Find("EC0_", pci), 0u); // no search outside the named scope
    // A trailing dot leaves an empty segment, and a segment over four characters cannot be a name;
    // both lookups give 0.
    EXPECT_EQ(m->Find("\\_SB_.PCI0."), 0u);
    EXPECT_EQ(m->Find("\\_SB_.TOOLONG"), 0u);
    EXPECT_EQ(m->AddDevice(sb, "PCI0"), 0u);   // a parent holds each name once
    EXPECT_EQ(m->AddDevice(0x77, "XYZ0"), 0u); // unknown parent
}

TEST_F(SmallMachine, GetNameGivesSegmentOrPathAndChecksRoom) {
    char name[8] = {};
    // A single name needs five bytes: four characters and the NUL.
    ACPI_BUFFER buffer = {5, name};
    ASSERT_EQ(AcpiGetName(lpc, ACPI_SINGLE_NAME, &buffer), AE_OK);
    EXPECT_STREQ(name, "LPCB");

    buffer.Length = 4;
    EXPECT_EQ(AcpiGetName(lpc, ACPI_SINGLE_NAME, &buffer), AE_BUFFER_OVERFLOW);
    // On overflow the call writes the needed size into Length, so a caller can allocate and ask
    // again.
    EXPECT_EQ(buffer.Length, 5u);

    char path[32] = {};
    ACPI_BUFFER full = {sizeof path, path};
    ASSERT_EQ(AcpiGetName(ec, ACPI_FULL_PATHNAME, &full), AE_OK);
    EXPECT_STREQ(path, "\\_SB_.PCI0.LPCB.EC0_");

    // The failure belongs to one handle. Length is set to a sufficient 5 so that the injected
    // status is what comes back and not an overflow.
    m->FailName(lid, AE_NO_MEMORY);
    buffer.Length = 5;
    EXPECT_EQ(AcpiGetName(lid, ACPI_SINGLE_NAME, &buffer), AE_NO_MEMORY);
    EXPECT_EQ(AcpiGetName(0x1234, ACPI_SINGLE_NAME, &buffer), AE_BAD_PARAMETER);
}

// Fills the block with 0x5A before the call, so a field the call fails to write cannot pass for a
// 0 or 0xFF the tests expect.
ACPI_DEVICE_INFO Info(ACPI_HANDLE handle, ACPI_STATUS expected = AE_OK) {
    ACPI_DEVICE_INFO info;
    std::memset(&info, 0x5A, sizeof info);
    ACPI_BUFFER buffer = {sizeof info, &info};
    EXPECT_EQ(AcpiGetObjectInfo(handle, &buffer), expected);
    return info;
}

TEST(ObjectInfo, DeviceIdentificationFromChildren) {
    auto machine = std::make_unique<Machine>();
    ACPI_HANDLE sb = machine->AddScope(0, "_SB_");
    ACPI_HANDLE bat = machine->AddDevice(sb, "BAT0");
    // The bytes in memory order are 41 D0 0C 0A. The first two, read as 0x41D0, hold three 5-bit
    // letters, 16, 14 and 16, for P, N and P; the last two are the hex digits, giving PNP0C0A.
    machine->AddInteger(bat, "_HID", 0x0A0CD041); // EISA ID
    machine->AddInteger(bat, "_UID", 1234567890); // decimal, cut to 8 characters
    machine->AddMethodReturning(bat, "_STA", 0, Value::Int(0x1F));
    machine->AddInteger(bat, "_ADR", 0x001F0003ull);
    // _S1D to _S4D fill HighestDstates[0] to [3], so this value lands in slot 2. The absent _S2D
    // and _S4D leave 0xFF in slots 1 and 3.
    machine->AddInteger(bat, "_S3D", 2);
    machine->AddMethodReturning(bat, "_S1D", 0, Value::Int(1));
    machine->AddPackage(bat, "_CID",
                        {Value::Int(0x030AD041), Value::Str("ACPI0003"), Value::Buf({1})});

    ACPI_HANDLE dev = machine->AddDevice(sb, "DEV1");
    machine->AddString(dev, "_HID", "INT0800LONGER");
    machine->AddString(dev, "_UID", "UNIT-A");
    machine->AddString(dev, "_CID", "PNP0C02");

    ACPI_HANDLE bare = machine->AddDevice(sb, "BARE");
    ACPI_HANDLE failing = machine->AddDevice(sb, "FAIL");
    machine->AddFailingMethod(failing, "_STA", 0, AE_AML_NO_RETURN_VALUE);
    machine->AddInteger(failing, "_HID", 0x0C0CD041);
    ACPI_HANDLE data = machine->AddInteger(bat, "BCAP", 5);
    // Taken before the move, because FailInfo is called after Install has taken the machine.
    Machine *m = machine.get();
    Install(std::move(machine));

    ACPI_DEVICE_INFO info = Info(bat);
    EXPECT_EQ(info.Type, (uint32_t)ACPI_TYPE_DEVICE);
    // Name is four characters, so it is read by length and not as a C string.
    EXPECT_EQ(std::string(info.Name, 4), "BAT0");
    EXPECT_EQ(info.Valid, (uint32_t)(ACPI_VALID_HID | ACPI_VALID_UID | ACPI_VALID_CID |
                                     ACPI_VALID_ADR | ACPI_VALID_STA | ACPI_VALID_SXDS));
    EXPECT_STREQ(info.HardwareId, "PNP0C0A");
    EXPECT_STREQ(info.UniqueId, "12345678");
    EXPECT_EQ(info.CurrentStatus, 0x1Fu);
    EXPECT_EQ(info.Address, 0x001F0003ull);
    const uint8_t dstates[4] = {1, 0xFF, 2, 0xFF};
    EXPECT_EQ(std::memcmp(info.HighestDstates, dstates, 4), 0);
    ASSERT_EQ(info.CompatibilityIdCount, 2u); // the buffer is no ID
    EXPECT_STREQ(info.CompatibilityId[0], "PNP0A03");
    EXPECT_STREQ(info.CompatibilityId[1], "ACPI0003");

    info = Info(dev);
    EXPECT_EQ(info.Valid, (uint32_t)(ACPI_VALID_HID | ACPI_VALID_UID | ACPI_VALID_CID));
    EXPECT_STREQ(info.HardwareId, "INT0800L");
    EXPECT_STREQ(info.UniqueId, "UNIT-A");
    EXPECT_EQ(info.CompatibilityIdCount, 1u);
    EXPECT_STREQ(info.CompatibilityId[0], "PNP0C02");

    // A device without identification children succeeds with no valid bits, and its D-states read
    // 0xFF, meaning none given.
    info = Info(bare);
    EXPECT_EQ(info.Valid, 0u);
    EXPECT_EQ(std::memcmp(info.HighestDstates, "\xFF\xFF\xFF\xFF", 4), 0);

    info = Info(failing); // a failing _STA costs only its own bit
    EXPECT_EQ(info.Valid, (uint32_t)ACPI_VALID_HID);
    EXPECT_STREQ(info.HardwareId, "PNP0C0C");

    // An object that is not a device still reports its type and name, but none of the optional
    // parts.
    info = Info(data);
    EXPECT_EQ(info.Type, (uint32_t)ACPI_TYPE_INTEGER);
    EXPECT_EQ(std::string(info.Name, 4), "BCAP");
    EXPECT_EQ(info.Valid, 0u);

    // The root has no four-letter name, so a backslash padded with three blanks fills the field.
    info = Info(ACPI_ROOT_OBJECT);
    EXPECT_EQ(info.Type, 0u);
    EXPECT_EQ(std::string(info.Name, 4), "\\   ");

    ACPI_DEVICE_INFO small;
    // One byte too few is refused, and Length then holds the full size needed.
    ACPI_BUFFER shortBuffer = {sizeof small - 1, &small};
    EXPECT_EQ(AcpiGetObjectInfo(bat, &shortBuffer), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(shortBuffer.Length, sizeof small);

    m->FailInfo(bat, AE_ERROR);
    Info(bat, AE_ERROR);
    Info(0x1234, AE_BAD_PARAMETER);
    Install(std::make_unique<Machine>());
}

TEST(StatusAndTypeText, NamesByCode) {
    struct Case {
        ACPI_STATUS code;
        const char *text;
    };
    // The last two rows are codes without a name; they share one fallback text, so callers can
    // print the result for any code.
    const Case statuses[] = {
        {AE_OK, "AE_OK"},
        {AE_NOT_FOUND, "AE_NOT_FOUND"},
        {AE_BUFFER_OVERFLOW, "AE_BUFFER_OVERFLOW"},
        {AE_ABORT_METHOD, "AE_ABORT_METHOD"},
        {AE_BAD_ADDRESS, "AE_BAD_ADDRESS"},
        {AE_BAD_VALUE, "AE_BAD_VALUE"},
        {AE_AML_NO_RETURN_VALUE, "AE_AML_NO_RETURN_VALUE"},
        {AE_AML_CIRCULAR_REFERENCE, "AE_AML_CIRCULAR_REFERENCE"},
        {AE_CTRL_TERMINATE, "AE_CTRL_TERMINATE"},
        {KOVRA_WRONG_VERSION, "KOVRA_WRONG_VERSION"},
        {KOVRA_DRIVER_NOT_LOADED, "KOVRA_DRIVER_NOT_LOADED"},
        {0x0019, "UNKNOWN_STATUS_CODE"},
        {0xFFFFFFFF, "UNKNOWN_STATUS_CODE"},
    };
    for (const Case &c : statuses)
        EXPECT_STREQ(StatusText(c.code), c.text) << std::hex << c.code;

    EXPECT_STREQ(TypeName(0), "Untyped");
    EXPECT_STREQ(TypeName(ACPI_TYPE_DEVICE), "Device");
    EXPECT_STREQ(TypeName(ACPI_TYPE_LOCAL_REGION_FIELD), "RegionField");
    EXPECT_STREQ(TypeName(ACPI_TYPE_LOCAL_SCOPE), "Scope");
    // Type numbers past the known range, just above it or far beyond, give a text and no
    // out-of-range table read.
    EXPECT_STREQ(TypeName(28), "Invalid");
    EXPECT_STREQ(TypeName(0xFFFFFFFF), "Invalid");
}

} // namespace
