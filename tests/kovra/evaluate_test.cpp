// AcpiEvaluateObject: what each kind of object gives, and the result layout.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace kovra;

namespace {

// Builds a small namespace, \_SB_.PCI0, for each test to extend, and evaluates into an area the
// fixture owns. Install takes the machine, so m is borrowed.
class Evaluation : public testing::Test {
  protected:
    void SetUp() override {
        auto machine = std::make_unique<Machine>();
        m = machine.get();
        // Parent 0 means the root when adding objects, but evaluation rejects handle 0 and needs
        // ACPI_ROOT_OBJECT instead.
        sb = m->AddScope(0, "_SB_");
        pci = m->AddDevice(sb, "PCI0");
        Install(std::move(machine));
    }
    void TearDown() override { Install(std::make_unique<Machine>()); }

    // Evaluates into a fresh 8-aligned area of `room` bytes.
    ACPI_STATUS Eval(ACPI_HANDLE handle, const char *path, ACPI_OBJECT_LIST *args = nullptr,
                     uint32_t room = 4096) {
        // Whole 64-bit words give the alignment, and the extra one covers a room that is not a
        // multiple of 8. The pattern reveals stray writes. Refilling the area overwrites the last
        // result, so pointers from Result() must not be kept across calls.
        area.assign(room / 8 + 1, 0xA5A5A5A5A5A5A5A5ull);
        // Length goes in as the capacity and comes back as the size used, or as the size needed on
        // overflow.
        buffer = {room, area.data()};
        return AcpiEvaluateObject(handle, path, args, &buffer);
    }
    ACPI_OBJECT &Result() { return *reinterpret_cast<ACPI_OBJECT *>(area.data()); }
    uint8_t *Base() { return reinterpret_cast<uint8_t *>(area.data()); }

    Machine *m = nullptr;
    ACPI_HANDLE sb = 0, pci = 0;
    std::vector<uint64_t> area;
    ACPI_BUFFER buffer{};
};

TEST_F(Evaluation, DataObjectsProcessorsAndFieldsGiveTheirValues) {
    m->AddInteger(pci, "INT1", 0x123456789ABCDEF0ull);
    m->AddProcessor(0, "CPU0", 1, 0x810, 6);
    ACPI_HANDLE field = m->AddField(pci, "FLD0", ACPI_TYPE_LOCAL_REGION_FIELD, 0x3C);
    m->AddField(pci, "BFL0", ACPI_TYPE_BUFFER_FIELD, 7);

    ASSERT_EQ(Eval(pci, "INT1"), AE_OK);
    // An integer needs just one 16-byte ACPI_OBJECT, with nothing stored behind it.
    EXPECT_EQ(buffer.Length, 16u);
    EXPECT_EQ(Result().Type, (uint32_t)ACPI_TYPE_INTEGER);
    EXPECT_EQ(Result().Integer.Value, 0x123456789ABCDEF0ull);

    ASSERT_EQ(Eval(ACPI_ROOT_OBJECT, "\\CPU0"), AE_OK);
    EXPECT_EQ(Result().Type, (uint32_t)ACPI_TYPE_PROCESSOR);
    EXPECT_EQ(Result().Processor.ProcId, 1u);
    EXPECT_EQ(Result().Processor.PblkAddress, 0x810u);
    EXPECT_EQ(Result().Processor.PblkLength, 6u);

    // A null path evaluates the object behind the handle itself.
    ASSERT_EQ(Eval(field, nullptr), AE_OK);
    EXPECT_EQ(Result().Type, (uint32_t)ACPI_TYPE_INTEGER);
    EXPECT_EQ(Result().Integer.Value, 0x3Cu);
    // The next evaluation must see the new value, so a field is read afresh rather than kept from
    // the first call.
    m->SetValue(field, Value::Int(0x3D));
    ASSERT_EQ(Eval(field, ""), AE_OK);
    EXPECT_EQ(Result().Integer.Value, 0x3Du);
    ASSERT_EQ(Eval(sb, "PCI0.BFL0"), AE_OK);
    EXPECT_EQ(Result().Integer.Value, 7u);
}

TEST_F(Evaluation, ObjectsWithoutValueAndBadNames) {
    m->AddObject(pci, "MUT0", ACPI_TYPE_MUTEX);
    m->AddObject(pci, "EVT0", ACPI_TYPE_EVENT);
    m->AddObject(pci, "REG0", ACPI_TYPE_REGION);
    m->AddObject(0, "PWR0", ACPI_TYPE_POWER);
    m->AddThermalZone(0, "TZ00");
    struct Case {
        ACPI_HANDLE handle;
        const char *path;
        ACPI_STATUS status;
    };
    // Three kinds of failure: the object exists but has no value, the name is not found, or the
    // handle itself is invalid. 0x4321 stands for a handle that belongs to no object.
    const Case cases[] = {
        {pci, nullptr, AE_TYPE},
        {sb, nullptr, AE_TYPE},
        {pci, "MUT0", AE_TYPE},
        {pci, "EVT0", AE_TYPE},
        {pci, "REG0", AE_TYPE},
        {ACPI_ROOT_OBJECT, "PWR0", AE_TYPE},
        {ACPI_ROOT_OBJECT, "\\TZ00", AE_TYPE},
        {pci, "NONE", AE_NOT_FOUND},
        {pci, "\\_SB_.NONE", AE_NOT_FOUND},
        {0x4321, nullptr, AE_BAD_PARAMETER},
        {0, nullptr, AE_BAD_PARAMETER},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(Eval(c.handle, c.path), c.status) << (c.path ? c.path : "(null)");
        // Unlike an overflow, these errors must not write a needed size into Length.
        EXPECT_EQ(buffer.Length, 4096u) << "the area stays untouched";
    }
}

// Objects are laid out level by level: slot 0 is the outer package, slots 1 to 4 its elements, and
// slots 5 to 7 those of the inner package in slot 3.
TEST_F(Evaluation, NestedPackageLaysOutElementsThenStringsAndBuffers) {
    // Package { 5, "ab", Package { Buffer{1,2,3}, "", Ref(PCI0) }, Processor }
    m->AddPackage(pci, "PKG0",
                  {Value::Int(5), Value::Str("ab"),
                   Value::Pkg({Value::Buf({1, 2, 3}), Value::Str(""), Value::Ref(pci)}),
                   Value::Proc(2, 0x1010, 6)});
    ASSERT_EQ(Eval(ACPI_ROOT_OBJECT, "\\_SB_.PCI0.PKG0"), AE_OK);
    // 8 objects, then "ab\0", the buffer's 3 bytes and "\0".
    EXPECT_EQ(buffer.Length, 8u * 16 + 3 + 3 + 1);

    const ACPI_OBJECT *slot = &Result();
    ASSERT_EQ(slot[0].Type, (uint32_t)ACPI_TYPE_PACKAGE);
    ASSERT_EQ(slot[0].Package.Count, 4u);
    // Elements points into the result area itself, so a package is only usable while that area
    // stays unchanged.
    EXPECT_EQ(slot[0].Package.Elements, slot + 1);
    EXPECT_EQ(slot[1].Integer.Value, 5u);
    EXPECT_EQ(slot[2].Type, (uint32_t)ACPI_TYPE_STRING);
    EXPECT_EQ(slot[2].String.Length, 2u);
    EXPECT_EQ(slot[3].Package.Count, 3u);
    EXPECT_EQ(slot[3].Package.Elements, slot + 5);
    EXPECT_EQ(slot[4].Type, (uint32_t)ACPI_TYPE_PROCESSOR);
    EXPECT_EQ(slot[4].Processor.PblkAddress, 0x1010u);
    EXPECT_EQ(slot[5].Type, (uint32_t)ACPI_TYPE_BUFFER);
    EXPECT_EQ(slot[6].String.Length, 0u);
    // A reference comes back as ACPI_TYPE_ANY, and its handle is read here through Integer.Value.
    EXPECT_EQ(slot[7].Type, (uint32_t)ACPI_TYPE_ANY);
    EXPECT_EQ(slot[7].Integer.Value, pci);

    // Strings and buffers follow all objects, in the order their objects come.
    uint8_t *data = Base() + 8 * 16;
    EXPECT_EQ(reinterpret_cast<uint8_t *>(slot[2].String.Pointer), data);
    EXPECT_EQ(std::memcmp(data, "ab\0", 3), 0);
    EXPECT_EQ(slot[5].Buffer.Pointer, data + 3);
    EXPECT_EQ(std::memcmp(data + 3, "\1\2\3", 3), 0);
    EXPECT_EQ(reinterpret_cast<uint8_t *>(slot[6].String.Pointer), data + 6);
    EXPECT_EQ(data[6], 0);
}

TEST_F(Evaluation, TooSmallAreaGivesNeededLengthAndStaysUntouched) {
    m->AddString(pci, "STR0", std::string(5000, 'x'));
    ASSERT_EQ(Eval(pci, "STR0"), AE_BUFFER_OVERFLOW);
    // 16 for the object plus 5000 characters and the terminator: 5017 bytes, more than the default
    // 4096.
    EXPECT_EQ(buffer.Length, 16u + 5001);
    EXPECT_EQ(area[0], 0xA5A5A5A5A5A5A5A5ull);
    // Exactly the reported size must be enough, so a caller can allocate Length and try again.
    ASSERT_EQ(Eval(pci, "STR0", nullptr, 16 + 5001), AE_OK);
    EXPECT_EQ(Result().String.Length, 5000u);
    EXPECT_EQ(Result().String.Pointer[5000], '\0');

    m->AddInteger(pci, "INT0", 1);
    // One byte short of a single object must already overflow.
    EXPECT_EQ(Eval(pci, "INT0", nullptr, 15), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer.Length, 16u);
}

TEST_F(Evaluation, MethodsGetArgumentsAndReturnStatus) {
    // The method body stores its arguments here by reference, so seen has to outlive every ECHO
    // call.
    std::vector<Value> seen;
    m->AddMethod(pci, "ECHO", 2, [&seen](MethodCall &call) {
        seen = call.args;
        call.result = Value::Pkg(call.args);
        return AE_OK;
    });
    m->AddMethod(pci, "_PTS", 1, [](MethodCall &call) {
        call.hasResult = false;
        return AE_OK;
    });
    m->AddFailingMethod(pci, "BADM", 0, AE_AML_DIVIDE_BY_ZERO);
    m->AddMethodReturning(pci, "FIXD", 0, Value::Str("fixed"));

    char text[] = "hello";
    ACPI_OBJECT inner[2] = {};
    inner[0].Integer.Type = ACPI_TYPE_INTEGER;
    inner[0].Integer.Value = 9;
    // The length excludes the terminator, as it does in results.
    inner[1].String = {ACPI_TYPE_STRING, 5, text};
    ACPI_OBJECT args[2] = {};
    args[0].Integer.Type = ACPI_TYPE_INTEGER;
    args[0].Integer.Value = 0x1234;
    // The package only points at inner, which must stay alive during the call.
    args[1].Package = {ACPI_TYPE_PACKAGE, 2, inner};
    ACPI_OBJECT_LIST list = {2, args};

    ASSERT_EQ(Eval(pci, "ECHO", &list), AE_OK);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].integer, 0x1234u);
    ASSERT_EQ(seen[1].package.size(), 2u);
    EXPECT_EQ(seen[1].package[0].integer, 9u);
    EXPECT_EQ(seen[1].package[1].string, "hello");
    EXPECT_EQ(Result().Package.Count, 2u);
    // The echoed package has gone through both conversions, from ACPI_OBJECT to Value and back,
    // with its nesting kept.
    EXPECT_STREQ(Result().Package.Elements[1].Package.Elements[1].String.Pointer, "hello");

    // _PTS is declared with one argument but gets two, and still succeeds. A method without a
    // result reports Length 0.
    ASSERT_EQ(Eval(pci, "_PTS", &list), AE_OK);
    EXPECT_EQ(buffer.Length, 0u);

    EXPECT_EQ(Eval(pci, "BADM"), AE_AML_DIVIDE_BY_ZERO);

    ASSERT_EQ(Eval(sb, "PCI0.FIXD"), AE_OK);
    EXPECT_STREQ(Result().String.Pointer, "fixed");

    ACPI_OBJECT bad = {};
    // A device cannot be passed as an argument value, so the call fails with an operand type
    // error.
    bad.Type = ACPI_TYPE_DEVICE;
    ACPI_OBJECT_LIST badList = {1, &bad};
    EXPECT_EQ(Eval(pci, "ECHO", &badList), AE_AML_OPERAND_TYPE);
    // A count of 1 with no array behind it is reported as a bad parameter, not as an empty list.
    ACPI_OBJECT_LIST nullList = {1, nullptr};
    EXPECT_EQ(Eval(pci, "ECHO", &nullList), AE_BAD_PARAMETER);
}

TEST_F(Evaluation, MethodBodyMayCallTheLibraryAgain) {
    ACPI_HANDLE inner = m->AddInteger(pci, "VAL0", 41);
    // The body runs inside the outer AcpiEvaluateObject, so the nested call on the same thread
    // must neither deadlock nor disturb the outer result.
    m->AddMethod(pci, "NEXT", 0, [inner](MethodCall &call) {
        ACPI_OBJECT object;
        ACPI_BUFFER out = {sizeof object, &object};
        ACPI_STATUS status = AcpiEvaluateObject(inner, nullptr, nullptr, &out);
        call.result = Value::Int(object.Integer.Value + 1);
        return status;
    });
    ASSERT_EQ(Eval(pci, "NEXT"), AE_OK);
    EXPECT_EQ(Result().Integer.Value, 42u);
}

// Walk callback that queries the object it is given. Returning the query's status lets a failure
// end the walk and show in its result.
ACPI_STATUS InfoOf(ACPI_HANDLE object, uint32_t, void *, void **) {
    ACPI_DEVICE_INFO info;
    ACPI_BUFFER buffer = {sizeof info, &info};
    return AcpiGetObjectInfo(object, &buffer);
}

// The thermal monitor evaluates while the window thread walks and evaluates.
TEST_F(Evaluation, TwoThreadsEvaluateTogether) {
    int reads = 0; // changes under the machine's lock only
    ACPI_HANDLE tmp = m->AddMethod(pci, "_TMP", 0, [&reads](MethodCall &call) {
        // The values cycle from 2732 to 2831, and each evaluation raises the counter once.
        call.result = Value::Int(2732 + reads++ % 100);
        return AE_OK;
    });
    ACPI_HANDLE value = m->AddInteger(pci, "VAL0", 0);
    auto work = [&](bool writer) {
        for (int i = 0; i < 300; i++) {
            // Four objects make 64 bytes, enough for the largest result here: the string
            // "changing" takes 16 + 9 = 25.
            ACPI_OBJECT object[4];
            ACPI_BUFFER out = {sizeof object, object};
            EXPECT_EQ(AcpiEvaluateObject(tmp, nullptr, nullptr, &out), AE_OK);
            // Turns the value from an integer into a string while the other thread may be reading
            // it; either form must be returned whole.
            if (writer) m->SetValue(value, Value::Str("changing"));
            // The previous call left the result's size, 16, in Length, which would be too small
            // for the string.
            out.Length = sizeof object;
            EXPECT_EQ(AcpiEvaluateObject(value, nullptr, nullptr, &out), AE_OK);
            ACPI_DEVICE_INFO info;
            ACPI_BUFFER infoBuffer = {sizeof info, &info};
            EXPECT_EQ(AcpiGetObjectInfo(pci, &infoBuffer), AE_OK);
            if (writer) { // the scan: a walk whose callback queries each object
                EXPECT_EQ(AcpiWalkNameSpace(0, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, InfoOf, nullptr,
                                            nullptr),
                          AE_OK);
            }
        }
    };
    // One thread only reads, while this one also writes and walks the namespace.
    std::thread other(work, false);
    work(true);
    // Must come before reads is checked and before the locals captured by reference go away.
    other.join();
    // Two threads with 300 evaluations each; a lost update would leave the count lower.
    EXPECT_EQ(reads, 600);
}

} // namespace

namespace {

// A single name that the scope lacks is found in the enclosing scopes; paths
// with more than one segment, or a prefix, are not searched for.
TEST_F(Evaluation, SingleNamesFollowTheSearchRulesUpward) {
    ACPI_HANDLE prt = m->AddPackage(pci, "_PRT", {Value::Int(7)});
    ACPI_HANDLE lpc = m->AddDevice(pci, "LPCB");
    m->AddInteger(sb, "FLAG", 5);
    // _PRT has no child of that name, so the search goes up to PCI0 and finds the package itself.
    ASSERT_EQ(Eval(prt, "_PRT"), AE_OK);
    EXPECT_EQ(Result().Type, (uint32_t)ACPI_TYPE_PACKAGE);
    // FLAG is found two levels up, through PCI0 to _SB_.
    ASSERT_EQ(Eval(lpc, "FLAG"), AE_OK);
    EXPECT_EQ(Result().Integer.Value, 5u);
    EXPECT_EQ(Eval(lpc, "PCI0.FLAG"), AE_NOT_FOUND);
    // The prefix names PCI0 as the one place to look, and FLAG lives a level higher in _SB_.
    EXPECT_EQ(Eval(lpc, "^FLAG"), AE_NOT_FOUND);
    EXPECT_EQ(Eval(lpc, "NONE"), AE_NOT_FOUND);
}

} // namespace
