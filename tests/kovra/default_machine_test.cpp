// The built-in laptop, read through the library operations as Orbisk reads it.
#include "platform/kovra/kovra_sim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using kovra::Machine;

// One object of the namespace as the walk met it. The tests search a flat list of these and go up
// the tree through `parent`, not by asking the library again.
struct WalkedObject {
    ACPI_HANDLE handle;
    ACPI_HANDLE parent; // ACPI_ROOT_OBJECT for level 1
    uint32_t level;
    // Four characters, or empty when the name could not be read.
    std::string name;
    // Stays 0 when the object gave no information, which the first test treats as a failure.
    uint32_t type;
};

// A result area as the program keeps one: 8-byte aligned, Length bytes of room.
struct Result {
    // 64-bit words, not bytes, give the alignment. `buffer.Pointer` points into this vector's
    // memory: returning or moving a Result carries that memory along and keeps the pointer good,
    // whereas a copy would still point at the storage of the one it was copied from.
    std::vector<uint64_t> storage;
    // Length is the room on the way in. After an overflow it is the size that would have been
    // needed, which the test of the oversized method uses.
    ACPI_BUFFER buffer{};
    ACPI_STATUS status = AE_OK;
    // Rounds up to whole words, so 4097 bytes take 513 of them, while Length still states the
    // exact room asked for.
    explicit Result(uint32_t room = 4096) : storage((room + 7) / 8) {
        buffer.Length = room;
        buffer.Pointer = storage.data();
    }
    // Meaningful once `status` is AE_OK. The reference, and the strings and elements reached
    // through it, live no longer than this Result.
    const ACPI_OBJECT &Object() const { return *static_cast<const ACPI_OBJECT *>(buffer.Pointer); }
};

// The walk's callback for each object. The walk gives a level but no parent, so the parent is
// worked out from what was collected before. Returning AE_OK keeps the walk going; another status
// would end it.
ACPI_STATUS CollectObject(ACPI_HANDLE object, uint32_t level, void *context, void **) {
    auto *objects = static_cast<std::vector<WalkedObject> *>(context);
    WalkedObject w{object, ACPI_ROOT_OBJECT, level, "", 0};
    // Depth first, parents first: the parent is the nearest earlier object one level up.
    for (auto it = objects->rbegin(); it != objects->rend(); ++it)
        if (it->level + 1 == level) {
            // After objects at levels 1, 2, 3, a new one at level 2 passes over the 3 and the 2
            // and takes the 1. Stopping at the first hit matters, since earlier objects of that
            // level belong to other branches.
            w.parent = it->handle;
            break;
        }
    // Four characters and the terminator. The zeroed array keeps it a proper string.
    char name[5] = {};
    ACPI_BUFFER nameBuffer{sizeof(name), name};
    if (AcpiGetName(object, ACPI_SINGLE_NAME, &nameBuffer) == AE_OK) w.name = name;
    ACPI_DEVICE_INFO info{};
    ACPI_BUFFER infoBuffer{sizeof(info), &info};
    if (AcpiGetObjectInfo(object, &infoBuffer) == AE_OK) w.type = info.Type;
    objects->push_back(w);
    return AE_OK;
}

// Keeps the type of each record in the order delivered, so that the last entry tells whether the
// template closed with its end tag.
ACPI_STATUS CollectResourceRecord(ACPI_RESOURCE *resource, void *context) {
    static_cast<std::vector<uint32_t> *>(context)->push_back(resource->Type);
    return AE_OK;
}

// Gives each test a freshly built machine and a list of its objects. Tests may therefore change
// state, as the link device test does, without the next one seeing it.
struct DefaultMachineTest : ::testing::Test {
    std::vector<WalkedObject> objects;

    void SetUp() override {
        // The machine has to be installed before the walk, because the library calls act on
        // whichever one is current.
        kovra::Install(kovra::BuildDefaultMachine());
        ASSERT_EQ(AcpiWalkNameSpace(ACPI_TYPE_ANY, ACPI_ROOT_OBJECT, ACPI_UINT32_MAX, CollectObject,
                                    &objects, nullptr),
                  AE_OK);
    }
    // Leaves an empty machine behind, so handles and objects of this one must not be used past the
    // end of a test.
    void TearDown() override { kovra::Install(std::make_unique<Machine>()); }

    // A path that is not found is reported here and comes back as 0. The check is not fatal, since
    // a function that returns a value cannot use the fatal kind, so the caller carries on.
    ACPI_HANDLE Find(const char *path) {
        ACPI_HANDLE handle = kovra::Current().Find(path);
        EXPECT_NE(handle, 0u) << path;
        return handle;
    }
    // Keeps the status without judging it, because several tests expect an error. The arguments
    // hold pointers to the caller's strings and buffers, which must stay alive during the call.
    Result Evaluate(ACPI_HANDLE handle, std::vector<ACPI_OBJECT> args = {}, uint32_t room = 4096) {
        Result r(room);
        ACPI_OBJECT_LIST list{static_cast<uint32_t>(args.size()), args.data()};
        // Without arguments the list pointer is null, not a list of length zero.
        r.status = AcpiEvaluateObject(handle, nullptr, args.empty() ? nullptr : &list, &r.buffer);
        return r;
    }
    Result Evaluate(const char *path, std::vector<ACPI_OBJECT> args = {}) {
        return Evaluate(Find(path), std::move(args));
    }
    // Starts from zeros, so when the call fails no bit of `Valid` is set and the fields read as
    // empty.
    ACPI_DEVICE_INFO Info(ACPI_HANDLE handle) {
        ACPI_DEVICE_INFO info{};
        ACPI_BUFFER buffer{sizeof(info), &info};
        EXPECT_EQ(AcpiGetObjectInfo(handle, &buffer), AE_OK);
        return info;
    }
    std::vector<uint32_t> Resources(ACPI_HANDLE device, const char *name) {
        std::vector<uint32_t> types;
        EXPECT_EQ(WalkResources(device, name, CollectResourceRecord, &types), AE_OK) << name;
        return types;
    }
    // Expects a package. An element of another type is reported but still adds a value, so that
    // positions in the result match those in the package.
    std::vector<uint64_t> Integers(const ACPI_OBJECT &package) {
        std::vector<uint64_t> values;
        for (uint32_t i = 0; i < package.Package.Count; ++i) {
            EXPECT_EQ(package.Package.Elements[i].Type, (uint32_t)ACPI_TYPE_INTEGER);
            values.push_back(package.Package.Elements[i].Integer.Value);
        }
        return values;
    }
};

ACPI_OBJECT IntArg(uint64_t v) {
    ACPI_OBJECT o{};
    o.Integer.Type = ACPI_TYPE_INTEGER;
    o.Integer.Value = v;
    return o;
}

// Borrows the text without copying it. The object's pointer is not const, hence the cast, and the
// length leaves out the terminator.
ACPI_OBJECT StrArg(const char *s) {
    ACPI_OBJECT o{};
    o.String.Type = ACPI_TYPE_STRING;
    o.String.Length = static_cast<uint32_t>(strlen(s));
    o.String.Pointer = const_cast<char *>(s);
    return o;
}

// Takes the vector by non-const reference, so a temporary cannot be passed by mistake. The object
// points at the vector's bytes: it must outlive the call and not be resized in between.
ACPI_OBJECT BufArg(std::vector<uint8_t> &bytes) {
    ACPI_OBJECT o{};
    o.Buffer.Type = ACPI_TYPE_BUFFER;
    o.Buffer.Length = static_cast<uint32_t>(bytes.size());
    o.Buffer.Pointer = bytes.data();
    return o;
}

TEST_F(DefaultMachineTest, EveryObjectAnswersNameAndInfoAndTheScopesStandAtTheRoot) {
    for (const WalkedObject &w : objects) {
        EXPECT_EQ(w.name.size(), 4u) << "handle " << w.handle;
        EXPECT_NE(w.type, 0u) << w.name;
    }
    for (const char *scope : {"_GPE", "_PR_", "_SB_", "_SI_", "_TZ_"}) {
        // Name, level and type must hold for the same object; one of that name deeper in the tree
        // would not do.
        bool found = false;
        for (const WalkedObject &w : objects)
            found |= w.level == 1 && w.name == scope && w.type == ACPI_TYPE_LOCAL_SCOPE;
        EXPECT_TRUE(found) << scope;
    }
    // Every type the program labels differently shows up at least once.
    std::set<uint32_t> types;
    for (const WalkedObject &w : objects)
        types.insert(w.type);
    // The numbers are the library's own type codes. 15 and 16 are left out, and 27 is the scope
    // type looked for above.
    for (uint32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 27})
        EXPECT_TRUE(types.count(type)) << "type " << type;
}

TEST_F(DefaultMachineTest, SessionReportsComponentsThatPassTheVersionCheck) {
    SessionRecord record{};
    ASSERT_EQ(OpenSession(&record), AE_OK);
    // Each index names a major number, with the minor one in the word after it. The rule is at
    // least 1.14: 1.13 fails, while 1.14 and 2.0 pass, the latter although its minor number is
    // lower.
    for (int major : {SESSION_PSD_MAJOR, SESSION_ADD_MAJOR, SESSION_DLL_MAJOR}) {
        uint32_t hi = record.word[major], lo = record.word[major + 1];
        EXPECT_TRUE(hi >= 2 || (hi == 1 && lo >= 14)) << hi << "." << lo;
    }
    EXPECT_EQ(record.word[SESSION_IRQ], 9u);
    CloseSession(&record);
}

TEST_F(DefaultMachineTest, ProcessorsHaveSixByteBlocksAndAnswerThrottling) {
    std::set<uint32_t> ids;
    SessionRecord session{};
    // One session serves the whole loop, since the throttling call needs an open one.
    ASSERT_EQ(OpenSession(&session), AE_OK);
    for (const WalkedObject &w : objects) {
        if (w.type != ACPI_TYPE_PROCESSOR) continue;
        Result r = Evaluate(w.handle);
        ASSERT_EQ(r.status, AE_OK) << w.name;
        ASSERT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_PROCESSOR);
        EXPECT_EQ(r.Object().Processor.PblkAddress, 0x810u);
        EXPECT_EQ(r.Object().Processor.PblkLength, 6u);
        ids.insert(r.Object().Processor.ProcId);
        uint32_t percent = 99;
        // Starts at 0 so that the check for more than 0 proves the call wrote it. The processor is
        // named by the ID from its evaluated object, not by its handle.
        uint8_t duty = 0;
        EXPECT_EQ(GetThrottling(&session, r.Object().Processor.ProcId, &percent, &duty), AE_OK);
        EXPECT_GT(duty, 0);
        EXPECT_LE(percent, 100u);
    }
    CloseSession(&session);
    // Also fails when the loop met no processor, in which case nothing inside it was checked.
    EXPECT_EQ(ids, (std::set<uint32_t>{0, 1}));
}

TEST_F(DefaultMachineTest, BatteryInformationHasThirteenFieldsAndStatusMovesWithTime) {
    // Found as the battery report finds it: by the exact hardware ID text.
    ACPI_HANDLE battery = 0;
    for (const WalkedObject &w : objects)
        if (w.type == ACPI_TYPE_DEVICE) {
            ACPI_DEVICE_INFO info = Info(w.handle);
            // The text is compared only when the flag says it was filled in. The loop does not
            // stop at a hit, so of several batteries the last would be taken.
            if ((info.Valid & ACPI_VALID_HID) && strcmp(info.HardwareId, "PNP0C0A") == 0)
                battery = w.handle;
        }
    ASSERT_NE(battery, 0u);

    // `f` below points into this result, and the status reader still uses it, so it has to stay in
    // scope to the end of the test.
    Result bif = Evaluate(kovra::Current().Find("_BIF", battery));
    ASSERT_EQ(bif.status, AE_OK);
    ASSERT_EQ(bif.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE);
    ASSERT_EQ(bif.Object().Package.Count, 13u);
    const ACPI_OBJECT *f = bif.Object().Package.Elements;
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(f[i].Type, (uint32_t)ACPI_TYPE_INTEGER) << i;
    for (int i = 9; i < 13; ++i) {
        // Fatal, because the next line reads the string's length, which means nothing for another
        // type.
        ASSERT_EQ(f[i].Type, (uint32_t)ACPI_TYPE_STRING) << i;
        EXPECT_GT(f[i].String.Length, 0u);
    }
    EXPECT_LE(f[0].Integer.Value, 1u); // mW or mA
    // The last full charge capacity may not exceed the design capacity.
    EXPECT_LE(f[2].Integer.Value, f[1].Integer.Value);

    ACPI_HANDLE bst = kovra::Current().Find("_BST", battery);
    // Reads the status afresh at each call. The checks in it cannot be fatal because it returns a
    // value; resizing to four keeps the indexing below within bounds even when the count was
    // wrong.
    auto read = [&] {
        Result r = Evaluate(bst);
        EXPECT_EQ(r.status, AE_OK);
        EXPECT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE);
        std::vector<uint64_t> v = Integers(r.Object());
        EXPECT_EQ(v.size(), 4u);
        v.resize(4);
        // 1 is discharging and 2 charging. One of them is needed for the capacity to move at all.
        EXPECT_TRUE(v[0] == 1 || v[0] == 2) << v[0];
        EXPECT_LE(v[2], f[2].Integer.Value);
        return v;
    };
    // Both start equal, so the loop runs at least once. It ends at the first change, or after 20
    // waits of 100 ms, about two seconds.
    std::vector<uint64_t> first = read(), later = first;
    // Capacity moves by a few mWh every 100 ms; allow a slow machine some retries.
    for (int i = 0; i < 20 && later == first; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        later = read();
    }
    EXPECT_NE(later, first);
}

TEST_F(DefaultMachineTest, RoutingTablesRouteToLinksAndToSystemInterrupts) {
    for (const char *path : {"\\_SB_.PCI0._PRT", "\\_SB_.PCI0.RP01._PRT"}) {
        SCOPED_TRACE(path);
        Result r = Evaluate(path);
        ASSERT_EQ(r.status, AE_OK);
        ASSERT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE);
        ASSERT_GT(r.Object().Package.Count, 0u);
        for (uint32_t i = 0; i < r.Object().Package.Count; ++i) {
            const ACPI_OBJECT &entry = r.Object().Package.Elements[i];
            ASSERT_EQ(entry.Type, (uint32_t)ACPI_TYPE_PACKAGE);
            ASSERT_EQ(entry.Package.Count, 4u);
            const ACPI_OBJECT *e = entry.Package.Elements;
            EXPECT_EQ(e[0].Type, (uint32_t)ACPI_TYPE_INTEGER);
            // The high word is the device number and the low word the function, where 0xFFFF
            // stands for any: 0x001FFFFF would be device 31.
            EXPECT_EQ(e[0].Integer.Value & 0xFFFF, 0xFFFFu); // all functions
            EXPECT_EQ(e[1].Type, (uint32_t)ACPI_TYPE_INTEGER);
            EXPECT_LT(e[1].Integer.Value, 4u);
            EXPECT_EQ(e[3].Type, (uint32_t)ACPI_TYPE_INTEGER);
            // A reference comes back with type ANY and the handle in its value. It names a link
            // device, and the last field is then an index into that device's resources, here 0.
            if (e[2].Type == ACPI_TYPE_ANY) {
                ACPI_DEVICE_INFO link = Info(static_cast<ACPI_HANDLE>(e[2].Integer.Value));
                EXPECT_STREQ(link.HardwareId, "PNP0C0F");
                EXPECT_EQ(e[3].Integer.Value, 0u);
            } else {
                // Without a link the source is the integer 0 and the last field is the interrupt
                // number itself. 16 to 23 lie above the sixteen legacy interrupts.
                EXPECT_EQ(e[2].Type, (uint32_t)ACPI_TYPE_INTEGER);
                EXPECT_EQ(e[2].Integer.Value, 0u);
                EXPECT_GE(e[3].Integer.Value, 16u);
                EXPECT_LE(e[3].Integer.Value, 23u);
            }
        }
    }
    // The host bridge's table uses both kinds of route.
    Result r = Evaluate("\\_SB_.PCI0._PRT");
    std::set<uint32_t> kinds;
    // Indexes without checks, which holds because the loop above would have ended the test on an
    // entry of another shape.
    for (uint32_t i = 0; i < r.Object().Package.Count; ++i)
        kinds.insert(r.Object().Package.Elements[i].Package.Elements[2].Type);
    EXPECT_EQ(kinds, (std::set<uint32_t>{ACPI_TYPE_ANY, ACPI_TYPE_INTEGER}));
}

TEST_F(DefaultMachineTest, EveryResourceTemplateDecodesToItsEndTag) {
    std::set<uint32_t> seen;
    int templates = 0;
    for (const WalkedObject &w : objects) {
        if (w.name != "_CRS" && w.name != "_PRS") continue;
        // The resource walk takes the device and the method's name, not the method's own handle,
        // so the parent has to be a device.
        if (Info(w.parent).Type != ACPI_TYPE_DEVICE) continue;
        SCOPED_TRACE(w.name + " of handle " + std::to_string(w.parent));
        std::vector<uint32_t> types = Resources(w.parent, w.name.c_str());
        // At least one descriptor besides the end tag.
        ASSERT_GE(types.size(), 2u);
        EXPECT_EQ(types.back(), (uint32_t)ACPI_RSTYPE_END_TAG);
        seen.insert(types.begin(), types.end());
        ++templates;
    }
    // Guards the loop: with no template found, the checks inside it would never have run.
    EXPECT_GT(templates, 0);
    // Between them the templates show every descriptor kind the program renders.
    for (uint32_t type = ACPI_RSTYPE_IRQ; type <= ACPI_RSTYPE_EXT_IRQ; ++type)
        EXPECT_TRUE(seen.count(type)) << "resource type " << type;
}

TEST_F(DefaultMachineTest, IdentificationReachesTheInformationBlock) {
    struct Case {
        // A null `cid` means that the row makes no claim about compatible IDs, not that the device
        // has none.
        const char *path, *hid, *cid;
    };
    const Case cases[] = {
        {"\\_SB_.PCI0", "PNP0A08", "PNP0A03"},
        {"\\_SB_.LNKC", "PNP0C0F", nullptr},
        {"\\_SB_.PCI0.LPCB.EC0_", "PNP0C09", nullptr},
        {"\\_SB_.PCI0.LPCB.COMB", "PNP0501", nullptr},
        {"\\_SB_.PCI0.LPCB.FWHD", "INT0800", nullptr},
        {"\\_SB_.PCI0.I2C0.TPD0", "KVR0F01", "PNP0C50"},
        {"\\_SB_.ADP1", "ACPI0003", nullptr},
        {"\\_SB_.CPUS", "ACPI0010", nullptr},
        {"\\_SB_.WMI0", "PNP0C14", nullptr},
        {"\\_TZ_.FAN0", "PNP0C0B", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        ACPI_DEVICE_INFO info = Info(Find(c.path));
        EXPECT_EQ(info.Type, (uint32_t)ACPI_TYPE_DEVICE);
        // Fatal, because the hardware ID may be read only when its bit is set. The compatible ID
        // below follows the same rule.
        ASSERT_TRUE(info.Valid & ACPI_VALID_HID);
        EXPECT_STREQ(info.HardwareId, c.hid);
        if (c.cid) {
            ASSERT_TRUE(info.Valid & ACPI_VALID_CID);
            EXPECT_STREQ(info.CompatibilityId[0], c.cid);
        }
    }
    ACPI_DEVICE_INFO pci = Info(Find("\\_SB_.PCI0"));
    EXPECT_TRUE(pci.Valid & ACPI_VALID_UID);
    EXPECT_TRUE(pci.Valid & ACPI_VALID_ADR);
    ACPI_DEVICE_INFO lpc = Info(Find("\\_SB_.PCI0.LPCB"));
    // Device 0x1F in the high word, function 0 in the low one.
    EXPECT_EQ(lpc.Address, 0x001F0000u);
    ACPI_DEVICE_INFO usb = Info(Find("\\_SB_.PCI0.XHC_"));
    EXPECT_TRUE(usb.Valid & ACPI_VALID_SXDS);
}

TEST_F(DefaultMachineTest, FaultyAndOversizedMethodsShowTheirStatus) {
    EXPECT_EQ(Evaluate("\\_SB_.WMI0.WQ00", {IntArg(0)}).status, AE_AML_OPERAND_TYPE);

    ACPI_HANDLE large = Find("\\_SB_.WMI0.WQBA");
    // The usual two calls for a result of unknown size: the first overflows and reports the length
    // needed, the second offers just that. An exact fit has to be enough.
    Result small = Evaluate(large);
    ASSERT_EQ(small.status, AE_BUFFER_OVERFLOW);
    ASSERT_GT(small.buffer.Length, 4096u);
    Result fits = Evaluate(large, {}, small.buffer.Length);
    ASSERT_EQ(fits.status, AE_OK);
    EXPECT_EQ(fits.Object().Type, (uint32_t)ACPI_TYPE_BUFFER);
    EXPECT_GT(fits.Object().Buffer.Length, 4096u);
}

// The program reads results into 4096-byte areas; only the one method meant
// to overflow may need more.
TEST_F(DefaultMachineTest, EveryOtherResultFitsTheProgramsResultArea) {
    ACPI_HANDLE large = Find("\\_SB_.WMI0.WQBA");
    for (const WalkedObject &w : objects) {
        // Relies on the type codes running on from integer through string and buffer to package.
        bool data = w.type >= ACPI_TYPE_INTEGER && w.type <= ACPI_TYPE_PACKAGE;
        bool method = w.type == ACPI_TYPE_METHOD;
        if ((!data && !method && w.type != ACPI_TYPE_PROCESSOR) || w.handle == large) continue;
        // Methods are run without arguments here, and many may refuse that. Any status but an
        // overflow is accepted, since size is the one thing being tested.
        EXPECT_NE(Evaluate(w.handle).status, AE_BUFFER_OVERFLOW) << w.name;
    }
}

TEST_F(DefaultMachineTest, MethodsAnswerTheirArguments) {
    Result known = Evaluate("\\_OSI", {StrArg("Module Device")});
    ASSERT_EQ(known.status, AE_OK);
    EXPECT_EQ(known.Object().Integer.Value, 0xFFFFFFFFu);
    Result unknown = Evaluate("\\_OSI", {StrArg("Some Other Interface")});
    ASSERT_EQ(unknown.status, AE_OK);
    EXPECT_EQ(unknown.Object().Integer.Value, 0u);
    EXPECT_EQ(Evaluate("\\_OSI", {IntArg(1)}).status, AE_AML_OPERAND_TYPE);

    Result wake = Evaluate("\\_WAK", {IntArg(3)});
    ASSERT_EQ(wake.status, AE_OK);
    EXPECT_EQ(wake.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE);

    // The capabilities are three 32-bit words, low byte first: 0, 0x1F and 0x1F. One list of
    // arguments serves both methods, and only the kind of the answer is checked.
    std::vector<uint8_t> uuid(16, 0x5B), caps = {0, 0, 0, 0, 0x1F, 0, 0, 0, 0x1F, 0, 0, 0};
    for (const char *method : {"\\_SB_.PCI0._OSC", "\\_SB_.PCI0._DSM"}) {
        Result r = Evaluate(method, {BufArg(uuid), IntArg(1), IntArg(0), BufArg(caps)});
        ASSERT_EQ(r.status, AE_OK) << method;
        EXPECT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_BUFFER) << method;
    }

    for (const char *sleep : {"\\_S0_", "\\_S3_", "\\_S4_", "\\_S5_"}) {
        Result r = Evaluate(sleep);
        ASSERT_EQ(r.status, AE_OK) << sleep;
        ASSERT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE) << sleep;
        EXPECT_EQ(Integers(r.Object()).size(), 4u);
    }
}

TEST_F(DefaultMachineTest, LinkDevicesFollowSetAndDisable) {
    // Gives the interrupts a link uses now. The record starts zeroed, so a template that lists
    // none leaves the count at 0 and the result empty, which is what the disabled case looks for.
    // The callback captures nothing, as a plain function pointer requires, and reaches `irq`
    // through the context.
    auto currentIrqs = [&](const char *link) {
        ACPI_RESOURCE irq{};
        WalkResources(
            Find(link), "_CRS",
            [](ACPI_RESOURCE *resource, void *context) {
                // The copy takes the smaller of the record's own length and the structure's size,
                // so it neither reads past the one nor writes past the other.
                if (resource->Type == ACPI_RSTYPE_IRQ)
                    memcpy(context, resource,
                           std::min<size_t>(resource->Length, sizeof(ACPI_RESOURCE)));
                return AE_OK;
            },
            &irq);
        return std::vector<uint8_t>(irq.Data.Irq.Interrupts,
                                    irq.Data.Irq.Interrupts + irq.Data.Irq.NumberOfInterrupts);
    };
    EXPECT_EQ(currentIrqs("\\_SB_.LNKB"), std::vector<uint8_t>{10});

    // _SRS takes a template as the _PRS gives it (IRQ 5: mask bit 5), or a plain number.
    std::vector<uint8_t> irq5 = {0x23, 0x20, 0x00, 0x18, 0x79, 0x00};
    EXPECT_EQ(Evaluate("\\_SB_.LNKB._SRS", {BufArg(irq5)}).status, AE_OK);
    EXPECT_EQ(currentIrqs("\\_SB_.LNKB"), std::vector<uint8_t>{5});
    // The steps build on one another: this replaces the 5 set just before, and the status read
    // afterwards belongs to a link that is still enabled.
    EXPECT_EQ(Evaluate("\\_SB_.LNKB._SRS", {IntArg(7)}).status, AE_OK);
    EXPECT_EQ(currentIrqs("\\_SB_.LNKB"), std::vector<uint8_t>{7});
    EXPECT_NE(Evaluate("\\_SB_.LNKB._SRS", {IntArg(99)}).status, AE_OK);
    EXPECT_EQ(Evaluate("\\_SB_.LNKB._STA").Object().Integer.Value, 0x0Bu);

    Evaluate("\\_SB_.LNKB._DIS");
    // Disabling clears bit 1 alone: 0x0B (present, enabled, functioning) becomes 0x09.
    EXPECT_EQ(Evaluate("\\_SB_.LNKB._STA").Object().Integer.Value, 0x09u);
    EXPECT_TRUE(currentIrqs("\\_SB_.LNKB").empty());
    EXPECT_EQ(currentIrqs("\\_SB_.LNKA"), std::vector<uint8_t>{11}); // the others stay
}

TEST_F(DefaultMachineTest, ThermalZoneReadsTenthsOfKelvinAndListsItsCoolingDevices) {
    ACPI_HANDLE zone = Find("\\_TZ_.THRM");
    // Several reads, because each has to stay within the band: 3050 is 305.0 K or about 32 °C, and
    // 3350 about 62 °C.
    for (int i = 0; i < 3; ++i) {
        Result t = Evaluate(kovra::Current().Find("_TMP", zone));
        ASSERT_EQ(t.status, AE_OK);
        EXPECT_GE(t.Object().Integer.Value, 3050u);
        EXPECT_LE(t.Object().Integer.Value, 3350u);
    }
    std::vector<uint64_t> trips;
    // The order of the names is the check: from critical through hot and passive down to the fans,
    // each trip point must lie strictly below the one before.
    for (const char *name : {"_CRT", "_HOT", "_PSV", "_AC0", "_AC1"}) {
        Result r = Evaluate(kovra::Current().Find(name, zone));
        ASSERT_EQ(r.status, AE_OK) << name;
        trips.push_back(r.Object().Integer.Value);
    }
    for (size_t i = 1; i < trips.size(); ++i)
        EXPECT_GT(trips[i - 1], trips[i]);

    // The cooling lists are packages of references, as the monitor reads them.
    struct List {
        const char *name;
        uint32_t type;
    };
    for (List list : {List{"_AL0", ACPI_TYPE_DEVICE}, List{"_PSL", ACPI_TYPE_PROCESSOR}}) {
        Result r = Evaluate(kovra::Current().Find(list.name, zone));
        ASSERT_EQ(r.status, AE_OK) << list.name;
        ASSERT_EQ(r.Object().Type, (uint32_t)ACPI_TYPE_PACKAGE);
        ASSERT_GT(r.Object().Package.Count, 0u);
        for (uint32_t i = 0; i < r.Object().Package.Count; ++i) {
            const ACPI_OBJECT &e = r.Object().Package.Elements[i];
            // Fatal, because the value is used as a handle on the next line, which holds only for
            // a reference.
            ASSERT_EQ(e.Type, (uint32_t)ACPI_TYPE_ANY);
            EXPECT_EQ(Info(static_cast<ACPI_HANDLE>(e.Integer.Value)).Type, list.type) << list.name;
        }
    }
}

// The sample comment file names objects of this machine, so a first run shows comments.
TEST_F(DefaultMachineTest, SampleCommentFileNamesObjectsOfThisMachine) {
    std::string source = __FILE__;
    // Goes from this source file to the top of the tree:
    // "/src/tests/kovra/default_machine_test.cpp" gives "/src/run/Orbisk.cfg". If the compiler was
    // given a path without that part, the file does not open and the message shows the path tried.
    std::string path = source.substr(0, source.rfind("tests/kovra/")) + "run/Orbisk.cfg";
    std::ifstream file(path);
    ASSERT_TRUE(file.is_open()) << path;
    std::string line, all;
    int names = 0;
    while (std::getline(file, line)) {
        all += line + "\n";
        if (line.rfind("Obj.Name=", 0) != 0) continue;
        // 9 is the length of "Obj.Name=".
        std::string name = line.substr(9);
        bool found = false;
        // A leading backslash makes it a full path, which must lead to one object. Anything else
        // is taken by its first four characters, and an object of that name anywhere in the tree
        // will do.
        if (name[0] == '\\') {
            found = kovra::Current().Find(name.c_str()) != 0;
        } else {
            for (const WalkedObject &w : objects)
                found |= w.name == name.substr(0, 4);
        }
        EXPECT_TRUE(found) << name;
        ++names;
    }
    EXPECT_GE(all.size(), 16u);
    // A file without such lines would otherwise pass, since the loop checks nothing then.
    EXPECT_GT(names, 0);
}

} // namespace
