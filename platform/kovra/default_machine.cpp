// The built-in machine: a 14-inch laptop with two processors, a PCI Express
// host bridge, an LPC bridge with the classic devices and an embedded
// controller, a control-method battery and one thermal zone. Battery and
// temperature move with the clock, so repeated reads show a live machine.
#include "platform/kovra/byte_order.h"
#include "platform/kovra/install.h"
#include "platform/kovra/kovra_sim.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <numbers>
#include <utility>

namespace kovra {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Values that the machine's methods change or derive from the clock. Method
// bodies share it; the thermal monitor reads _TMP from its own thread.
struct LaptopState {
    Clock::time_point start = Clock::now();
    std::atomic<uint32_t> linkIrq[4] = {};
    std::atomic<uint32_t> comBase[2] = {}, comIrq[2] = {}, comEnabled[2] = {};
    std::atomic<uint32_t> picMode{0}, sleepingState{0}, fanOn{0}, brightness{70}, batteryTrip{0};
};
using StatePtr = std::shared_ptr<LaptopState>;

uint64_t ElapsedMs(const LaptopState &state) {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - state.start).count());
}

// A small scrambler: the same tick always gives the same jitter.
uint32_t Jitter(uint64_t tick) {
    uint64_t x = tick * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 32;
    return static_cast<uint32_t>(x);
}

// "PNP0A08" -> 0x080AD041: three letters of five bits each, then four hex
// digits, stored high byte first as an EISAID() in a _HID holds them.
uint32_t EisaId(const char *id) {
    auto hex = [](char c) -> uint32_t {
        return c <= '9' ? static_cast<uint32_t>(c - '0')
                        : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    };
    uint32_t v = (static_cast<uint32_t>(id[0] - '@') << 26) |
                 (static_cast<uint32_t>(id[1] - '@') << 21) |
                 (static_cast<uint32_t>(id[2] - '@') << 16) | hex(id[3]) << 12 | hex(id[4]) << 8 |
                 hex(id[5]) << 4 | hex(id[6]);
    return __builtin_bswap32(v);
}

// An identifier as firmware writes it: seven-character EISA IDs as integers
// ("PNP0C0A"), anything else ("ACPI0003") as a string.
Value Id(const char *id) {
    bool eisa = strlen(id) == 7;
    for (int i = 0; eisa && i < 3; ++i)
        eisa = id[i] >= 'A' && id[i] <= 'Z';
    for (int i = 3; eisa && i < 7; ++i)
        eisa = isxdigit(static_cast<unsigned char>(id[i])) != 0;
    return eisa ? Value::Int(EisaId(id)) : Value::Str(id);
}

ACPI_HANDLE AddIdDevice(Machine &m, ACPI_HANDLE parent, const char *name, const char *hid) {
    ACPI_HANDLE device = m.AddDevice(parent, name);
    m.AddData(device, "_HID", Id(hid));
    return device;
}

ACPI_HANDLE AddPciDevice(Machine &m, ACPI_HANDLE parent, const char *name, uint32_t adr) {
    ACPI_HANDLE device = m.AddDevice(parent, name);
    m.AddInteger(device, "_ADR", adr);
    return device;
}

// A method that only changes state: no result.
ACPI_HANDLE AddAction(Machine &m, ACPI_HANDLE parent, const char *name, uint32_t argCount,
                      std::function<void(const std::vector<Value> &)> action = {}) {
    return m.AddMethod(parent, name, argCount, [action](MethodCall &call) {
        if (action) action(call.args);
        call.hasResult = false;
        return AE_OK;
    });
}

Value Ints(std::initializer_list<uint64_t> values) {
    std::vector<Value> elements;
    for (uint64_t v : values)
        elements.push_back(Value::Int(v));
    return Value::Pkg(elements);
}

// The first small descriptor with the given item name (0x04 IRQ, 0x08 I/O)
// in a template, or nullptr. A small descriptor is a tag byte (name in bits
// 3-6, data length in bits 0-2) and its data; a large one is a tag with bit 7
// set, a 16-bit length and its data.
const uint8_t *FindSmallDescriptor(const Bytes &b, uint8_t itemName) {
    for (size_t i = 0; i < b.size();) {
        uint8_t tag = b[i];
        if (tag & 0x80) {
            if (i + 3 > b.size()) break;
            i += 3 + GetLe16(&b[i + 1]);
            continue;
        }
        uint8_t name = (tag >> 3) & 0x0F;
        size_t length = tag & 0x07;
        if (i + 1 + length > b.size()) break;
        if (name == itemName) return &b[i];
        if (name == 0x0F) break; // end tag
        i += 1 + length;
    }
    return nullptr;
}

// The IRQ an _SRS argument asks for: a template with an IRQ descriptor (its
// lowest mask bit; an empty mask disables) or a plain Integer IRQ number.
ACPI_STATUS IrqFromArgument(const std::vector<Value> &args, uint32_t &irq) {
    if (args.empty()) return AE_AML_UNINITIALIZED_ARG;
    const Value &arg = args[0];
    if (arg.type == ACPI_TYPE_INTEGER) {
        if (arg.integer > 15) return AE_AML_OPERAND_VALUE;
        irq = static_cast<uint32_t>(arg.integer);
        return AE_OK;
    }
    if (arg.type != ACPI_TYPE_BUFFER) return AE_AML_OPERAND_TYPE;
    const uint8_t *d = FindSmallDescriptor(arg.buffer, 0x04);
    if (!d || (d[0] & 0x07) < 2) return AE_AML_OPERAND_VALUE;
    uint32_t mask = GetLe16(d + 1);
    irq = mask ? static_cast<uint32_t>(__builtin_ctz(mask)) : 0;
    return AE_OK;
}

// ---- Root: predefined objects, OS interface, sleep states ----

// Interfaces _OSI answers with Ones.
const char *const kOsiStrings[] = {
    "Module Device",
    "Processor Device",
    "3.0 Thermal Model",
    "3.0 _SCP Extensions",
    "Processor Aggregator Device",
    "Extended Address Space Descriptor",
};

// Sleep states: SLP_TYP values for PM1a and PM1b, two reserved.
struct SleepState {
    const char *name;
    uint8_t pm1a, pm1b;
};
const SleepState kSleepStates[] = {
    {"_S0_", 0, 0},
    {"_S3_", 5, 5},
    {"_S4_", 6, 6},
    {"_S5_", 7, 7},
};

// Fields of the NVS area: OS version code, SMI function, its parameters, the
// two cores' digital temperature readings.
const std::pair<const char *, uint64_t> kNvsFields[] = {
    {"OSYS", 0x07DC}, {"SMIF", 0}, {"PRM0", 0}, {"PRM1", 0}, {"DTS1", 46}, {"DTS2", 45},
};

void AddRootObjects(Machine &m, const StatePtr &state) {
    m.AddObject(ACPI_ROOT_OBJECT, "_GL_", ACPI_TYPE_MUTEX);
    m.AddInteger(ACPI_ROOT_OBJECT, "_REV", 2);
    m.AddMethod(ACPI_ROOT_OBJECT, "_OSI", 1, [](MethodCall &call) {
        if (call.args.empty()) return AE_AML_UNINITIALIZED_ARG;
        if (call.args[0].type != ACPI_TYPE_STRING) return AE_AML_OPERAND_TYPE;
        uint64_t known = 0;
        for (const char *s : kOsiStrings)
            if (call.args[0].string == s) known = 0xFFFFFFFF;
        call.result = Value::Int(known);
        return AE_OK;
    });

    // Firmware identification strings and the platform's NVS area.
    m.AddString(ACPI_ROOT_OBJECT, "BVER", "KVR 1.21.0447 12/01/2026");
    m.AddString(ACPI_ROOT_OBJECT, "SYSN", "Kovra Reference Laptop 14");
    m.AddObject(ACPI_ROOT_OBJECT, "GNVS", ACPI_TYPE_REGION);
    for (const auto &[field, value] : kNvsFields)
        m.AddField(ACPI_ROOT_OBJECT, field, ACPI_TYPE_FIELD_UNIT, value);
    m.AddObject(ACPI_ROOT_OBJECT, "PMIO", ACPI_TYPE_REGION);
    m.AddObject(ACPI_ROOT_OBJECT, "PWEV", ACPI_TYPE_EVENT);

    for (const SleepState &s : kSleepStates)
        m.AddPackage(ACPI_ROOT_OBJECT, s.name, Ints({s.pm1a, s.pm1b, 0, 0}).package);

    AddAction(m, ACPI_ROOT_OBJECT, "_PIC", 1, [state](const std::vector<Value> &args) {
        if (!args.empty()) state->picMode = static_cast<uint32_t>(args[0].integer);
    });
    AddAction(m, ACPI_ROOT_OBJECT, "_PTS", 1, [state](const std::vector<Value> &args) {
        if (!args.empty()) state->sleepingState = static_cast<uint32_t>(args[0].integer);
    });
    m.AddMethod(ACPI_ROOT_OBJECT, "_WAK", 1, [state](MethodCall &call) {
        state->sleepingState = 0;
        call.result = Ints({0, 0}); // no wake failure, no power supply change
        return AE_OK;
    });
}

// ---- _GPE: general-purpose event handlers ----

void AddGpeHandlers(Machine &m, ACPI_HANDLE gpe) {
    for (const char *name : {"_L09", "_L0D", "_E17", "_L1D", "_L6D"})
        AddAction(m, gpe, name, 0);
}

// ---- _PR_: processors ----

// Both processors share the 6-byte block of the PM I/O range: P_CNT at
// 0x810, P_LVL2 at 0x814, P_LVL3 at 0x815.
struct Cpu {
    const char *name;
    uint32_t procId, pblkAddress, pblkLength;
};
const Cpu kCpus[] = {
    {"CPU0", 0, 0x810, 6},
    {"CPU1", 1, 0x810, 6},
};
constexpr uint8_t kDutyWidth = 3;

// Performance states: MHz, mW, latency, bus-master latency, control, status.
const uint32_t kPStates[][6] = {
    {2400, 35000, 10, 10, 0x1800, 0x1800},
    {2000, 27000, 10, 10, 0x1400, 0x1400},
    {1600, 20000, 10, 10, 0x1000, 0x1000},
    {800, 10000, 10, 10, 0x0800, 0x0800},
};

// Throttling states: percent, mW, latency, control (duty value and enable bit), status.
const uint32_t kTStates[][5] = {
    {100, 1000, 0, 0x00, 0}, {88, 875, 0, 0x1E, 0}, {75, 750, 0, 0x1C, 0}, {63, 625, 0, 0x1A, 0},
    {50, 500, 0, 0x18, 0},   {38, 375, 0, 0x16, 0}, {25, 250, 0, 0x14, 0}, {13, 125, 0, 0x12, 0},
};

Value Register(uint8_t space, uint8_t width, uint8_t offset, uint8_t access, uint64_t address) {
    return Value::Buf(
        ResourceTemplate().GenericRegister(space, width, offset, access, address).End());
}

void AddProcessorObjects(Machine &m, ACPI_HANDLE cpu, const Cpu &c) {
    std::vector<Value> pss, tss;
    for (const auto &p : kPStates)
        pss.push_back(Ints({p[0], p[1], p[2], p[3], p[4], p[5]}));
    for (const auto &t : kTStates)
        tss.push_back(Ints({t[0], t[1], t[2], t[3], t[4]}));
    const uint8_t ffh = 0x7F, io = 0x01;

    m.AddPackage(cpu, "_PCT", {Register(ffh, 0, 0, 0, 0), Register(ffh, 0, 0, 0, 0)});
    m.AddPackage(cpu, "_PSS", pss);
    m.AddMethodReturning(cpu, "_PPC", 0, Value::Int(0));
    m.AddPackage(cpu, "_PTC",
                 {Register(io, 4, 1, 0, c.pblkAddress), Register(io, 4, 1, 0, c.pblkAddress)});
    m.AddPackage(cpu, "_TSS", tss);
    m.AddMethodReturning(cpu, "_TPC", 0, Value::Int(0));
    // C states: count, then {register, type, latency, power} for C1..C3.
    m.AddPackage(
        cpu, "_CST",
        {Value::Int(3),
         Value::Pkg({Register(ffh, 1, 2, 1, 0), Value::Int(1), Value::Int(1), Value::Int(1000)}),
         Value::Pkg({Register(io, 8, 0, 0, c.pblkAddress + 4), Value::Int(2), Value::Int(1),
                     Value::Int(500)}),
         Value::Pkg({Register(io, 8, 0, 0, c.pblkAddress + 5), Value::Int(3), Value::Int(85),
                     Value::Int(250)})});
}

std::vector<ACPI_HANDLE> AddProcessors(Machine &m, ACPI_HANDLE pr) {
    std::vector<ACPI_HANDLE> cpus;
    for (const Cpu &c : kCpus) {
        ACPI_HANDLE cpu = m.AddProcessor(pr, c.name, c.procId, c.pblkAddress, c.pblkLength);
        AddProcessorObjects(m, cpu, c);
        m.SetThrottlingState(c.procId, 0, kDutyWidth);
        cpus.push_back(cpu);
    }
    return cpus;
}

// ---- _SB_: PCI interrupt links ----

struct Link {
    const char *name;
    uint32_t uid;
    uint32_t irq; // routed at power-on
};
const Link kLinks[] = {
    {"LNKA", 1, 11},
    {"LNKB", 2, 10},
    {"LNKC", 3, 11},
    {"LNKD", 4, 10},
};

// Level-triggered, active-low, shareable: how PCI interrupts are wired.
Bytes LinkIrq(std::vector<uint8_t> irqs) {
    return ResourceTemplate().Irq(std::move(irqs), false, true, true).End();
}

std::vector<ACPI_HANDLE> AddLinks(Machine &m, ACPI_HANDLE sb, const StatePtr &state) {
    std::vector<ACPI_HANDLE> links;
    for (size_t i = 0; i < std::size(kLinks); ++i) {
        const Link &l = kLinks[i];
        state->linkIrq[i] = l.irq;
        ACPI_HANDLE link = AddIdDevice(m, sb, l.name, "PNP0C0F");
        m.AddInteger(link, "_UID", l.uid);
        m.AddMethod(link, "_STA", 0, [state, i](MethodCall &call) {
            call.result = Value::Int(state->linkIrq[i] ? 0x0B : 0x09); // present, enabled or not
            return AE_OK;
        });
        m.AddBuffer(link, "_PRS", LinkIrq({3, 4, 5, 6, 7, 10, 11, 12, 14, 15}));
        m.AddMethod(link, "_CRS", 0, [state, i](MethodCall &call) {
            uint32_t irq = state->linkIrq[i];
            call.result = Value::Buf(irq ? LinkIrq({static_cast<uint8_t>(irq)}) : LinkIrq({}));
            return AE_OK;
        });
        m.AddMethod(link, "_SRS", 1, [state, i](MethodCall &call) {
            uint32_t irq = 0;
            ACPI_STATUS status = IrqFromArgument(call.args, irq);
            if (status != AE_OK) return status;
            state->linkIrq[i] = irq;
            call.hasResult = false;
            return AE_OK;
        });
        AddAction(m, link, "_DIS", 0,
                  [state, i](const std::vector<Value> &) { state->linkIrq[i] = 0; });
        links.push_back(link);
    }
    return links;
}

// ---- _SB_.PCI0: host bridge ----

// PCI0 routing: device number, pin (0 = INTA), link (index into kLinks, or -1
// for a pin wired straight to a system interrupt), system interrupt.
struct Route {
    uint16_t device;
    uint8_t pin;
    int link;
    uint32_t gsi;
};
const Route kPciRoutes[] = {
    {0x0002, 0, 0, 0},   // graphics
    {0x0014, 0, -1, 16}, // USB
    {0x0015, 0, -1, 21}, // I2C controller
    {0x0015, 1, -1, 22}, // I2C controller
    {0x0016, 0, 0, 0},   // management engine
    {0x0016, 1, 1, 0},   // management engine
    {0x001B, 0, 2, 0},   // audio
    {0x001C, 0, -1, 16}, // PCI Express root port
    {0x001C, 1, -1, 17}, // PCI Express root port
    {0x001C, 2, -1, 18}, // PCI Express root port
    {0x001C, 3, -1, 19}, // PCI Express root port
    {0x001F, 0, 3, 0},   // LPC bridge
    {0x001F, 1, -1, 23}, // SMBus
    {0x001F, 2, -1, 20}, // SMBus
};

Value RouteEntry(uint16_t device, uint8_t pin, Value source, uint32_t index) {
    return Value::Pkg({Value::Int(static_cast<uint64_t>(device) << 16 | 0xFFFF), Value::Int(pin),
                       std::move(source), Value::Int(index)});
}

// The bridge's windows: bus numbers, legacy and high I/O, VGA memory, the
// 32-bit hole below 4 GB and a 64-bit window above it.
constexpr uint32_t kMem32Base = 0xC0000000, kMem32Limit = 0xFEAFFFFF;
constexpr uint64_t kMem64Base = 0x400000000ull, kMem64Length = 0x400000000ull;

Bytes HostBridgeResources() {
    const uint8_t memory = 0, io = 1, bus = 2;
    return ResourceTemplate()
        .Word(bus, 0, 0x00, 0xFF, 0, 0x100)
        .Io(true, 0x0CF8, 0x0CF8, 1, 8)
        .Word(io, 0, 0x0000, 0x0CF7, 0, 0x0CF8)
        .Word(io, 0, 0x0D00, 0xFFFF, 0, 0xF300)
        .DWord(memory, 0, 0x000A0000, 0x000BFFFF, 0, 0x00020000)
        .DWord(memory, 0, kMem32Base, kMem32Limit, 0, kMem32Limit - kMem32Base + 1)
        .QWord(memory, 0, kMem64Base, kMem64Base + kMem64Length - 1, 0, kMem64Length)
        .End();
}

void AddHostBridgeObjects(Machine &m, ACPI_HANDLE pci0, const std::vector<ACPI_HANDLE> &links) {
    m.AddData(pci0, "_HID", Id("PNP0A08"));
    m.AddData(pci0, "_CID", Id("PNP0A03"));
    m.AddInteger(pci0, "_ADR", 0);
    m.AddInteger(pci0, "_UID", 0);
    m.AddInteger(pci0, "_BBN", 0);
    m.AddInteger(pci0, "_SEG", 0);
    m.AddMethodReturning(pci0, "_STA", 0, Value::Int(0x0F));

    // The resource template as a named buffer, with fields over its 32-bit window.
    Bytes crs = HostBridgeResources();
    m.AddBuffer(pci0, "BUF0", crs);
    m.AddField(pci0, "M32N", ACPI_TYPE_BUFFER_FIELD, kMem32Base);
    m.AddField(pci0, "M32X", ACPI_TYPE_BUFFER_FIELD, kMem32Limit);
    m.AddField(pci0, "M32L", ACPI_TYPE_BUFFER_FIELD, kMem32Limit - kMem32Base + 1);
    m.AddMethodReturning(pci0, "_CRS", 0, Value::Buf(crs));
    m.AddInteger(pci0, "M64B", kMem64Base);
    m.AddInteger(pci0, "M64L", kMem64Length);

    std::vector<Value> prt;
    for (const Route &r : kPciRoutes)
        prt.push_back(r.link >= 0 ? RouteEntry(r.device, r.pin, Value::Ref(links[r.link]), 0)
                                  : RouteEntry(r.device, r.pin, Value::Int(0), r.gsi));
    m.AddPackage(pci0, "_PRT", prt);

    // _OSC grants native hot plug, PME, AER and capability control; _DSM
    // function 0 lists the functions the bridge supports.
    m.AddMethod(pci0, "_OSC", 4, [](MethodCall &call) {
        Bytes caps = {0x00, 0, 0, 0, 0x1F, 0, 0, 0, 0x1D, 0, 0, 0};
        if (call.args.size() >= 4 && call.args[3].type == ACPI_TYPE_BUFFER) {
            caps = call.args[3].buffer;
            if (caps.size() >= 12) caps[8] &= 0x1D; // no SHPC control
        }
        call.result = Value::Buf(caps);
        return AE_OK;
    });
    m.AddMethod(pci0, "_DSM", 4, [](MethodCall &call) {
        uint64_t function = call.args.size() >= 3 ? call.args[2].integer : 0;
        call.result = Value::Buf(function == 0 ? Bytes{0x21} : Bytes{0x00});
        return AE_OK;
    });
}

// ---- _SB_.PCI0: devices on the bus ----

// Backlight levels: on AC, on battery, then the steps.
const uint64_t kBrightnessLevels[] = {100, 40, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

void AddGraphics(Machine &m, ACPI_HANDLE pci0, const StatePtr &state) {
    ACPI_HANDLE gfx = AddPciDevice(m, pci0, "GFX0", 0x00020000);
    m.AddMethodReturning(gfx, "_DOD", 0, Ints({0x80010400, 0x80010300}));
    AddAction(m, gfx, "_DOS", 1);
    AddAction(m, gfx, "_PS0", 0);
    AddAction(m, gfx, "_PS3", 0);
    ACPI_HANDLE lcd = m.AddDevice(gfx, "LCD0");
    m.AddInteger(lcd, "_ADR", 0x400);
    std::vector<Value> levels;
    for (uint64_t level : kBrightnessLevels)
        levels.push_back(Value::Int(level));
    m.AddMethodReturning(lcd, "_BCL", 0, Value::Pkg(levels));
    AddAction(m, lcd, "_BCM", 1, [state](const std::vector<Value> &args) {
        if (!args.empty() && args[0].integer <= 100)
            state->brightness = static_cast<uint32_t>(args[0].integer);
    });
    m.AddMethod(lcd, "_BQC", 0, [state](MethodCall &call) {
        call.result = Value::Int(state->brightness);
        return AE_OK;
    });
}

void AddUsbAndAudio(Machine &m, ACPI_HANDLE pci0) {
    // USB: wakes from S3 through GPE 0x6D, deepest state D3 in S3 and S4.
    ACPI_HANDLE xhc = AddPciDevice(m, pci0, "XHC_", 0x00140000);
    m.AddPackage(xhc, "_PRW", Ints({0x6D, 3}).package);
    m.AddInteger(xhc, "_S3D", 3);
    m.AddInteger(xhc, "_S4D", 3);
    AddAction(m, xhc, "_PS0", 0);
    AddAction(m, xhc, "_PS3", 0);

    ACPI_HANDLE hda = AddPciDevice(m, pci0, "HDEF", 0x001B0000);
    m.AddPackage(hda, "_PRW", Ints({0x0D, 4}).package);
}

// The touchpad sits on I2C; its interrupt comes from a GPIO pin routed
// through the I2C controller, so it names that controller as its source.
void AddTouchpad(Machine &m, ACPI_HANDLE pci0) {
    ACPI_HANDLE i2c = AddPciDevice(m, pci0, "I2C0", 0x00150000);
    ACPI_HANDLE tpd = AddIdDevice(m, i2c, "TPD0", "KVR0F01");
    m.AddString(tpd, "_CID", "PNP0C50");
    m.AddInteger(tpd, "_UID", 1);
    m.AddMethodReturning(tpd, "_STA", 0, Value::Int(0x0F));
    Bytes vendorData = {0x4B, 0x56, 0x52, 0x54, 0x50, 0x44, 0x01, 0x00,
                        0x2C, 0x00, 0x00, 0x00, 0x20, 0x00, 0x01, 0x00};
    m.AddMethodReturning(
        tpd, "_CRS", 0,
        Value::Buf(ResourceTemplate()
                       .Interrupt({0x5B}, true, false, true, false, 0, "\\_SB.PCI0.I2C0")
                       .VendorLong(vendorData)
                       .End()));
    m.AddMethod(tpd, "_DSM", 4, [](MethodCall &call) {
        uint64_t function = call.args.size() >= 3 ? call.args[2].integer : 0;
        // Function 0: functions 0 and 1 exist; function 1: the HID descriptor address.
        call.result = function == 0 ? Value::Buf({0x03}) : Value::Int(0x20);
        return AE_OK;
    });
}

void AddRootPort(Machine &m, ACPI_HANDLE pci0) {
    // The root port's _PRT is a method: its slot's four pins go straight to
    // system interrupts 16 to 19.
    ACPI_HANDLE rp = AddPciDevice(m, pci0, "RP01", 0x001C0000);
    m.AddPackage(rp, "_PRW", Ints({0x09, 4}).package);
    m.AddMethod(rp, "_PRT", 0, [](MethodCall &call) {
        std::vector<Value> prt;
        for (uint8_t pin = 0; pin < 4; ++pin)
            prt.push_back(RouteEntry(0, pin, Value::Int(0), 16 + pin));
        call.result = Value::Pkg(prt);
        return AE_OK;
    });
    AddPciDevice(m, rp, "WLAN", 0x00000000);
}

// ---- _SB_.PCI0.LPCB: the legacy devices ----

// Devices whose resources never change: name, ID, _STA (0 = none), _CRS.
struct LegacyDevice {
    const char *name;
    const char *hid;
    uint32_t sta;
    Bytes (*resources)();
};
const LegacyDevice kLegacyDevices[] = {
    {"PIC_", "PNP0000", 0,
     [] {
         return ResourceTemplate()
             .Io(true, 0x20, 0x20, 1, 2)
             .Io(true, 0xA0, 0xA0, 1, 2)
             .FixedIo(0x4D0, 2) // edge/level control
             .IrqNoFlags({2})
             .End();
     }},
    {"DMAC", "PNP0200", 0,
     [] {
         return ResourceTemplate()
             .Io(true, 0x00, 0x00, 1, 0x10)
             .Io(true, 0x81, 0x81, 1, 3)
             .Io(true, 0x87, 0x87, 1, 1)
             .Io(true, 0x89, 0x89, 1, 3)
             .Io(true, 0x8F, 0x8F, 1, 1)
             .Io(true, 0xC0, 0xC0, 1, 0x20)
             .Dma({4}, 0, false, 1)
             .End();
     }},
    {"TIMR", "PNP0100", 0,
     [] {
         return ResourceTemplate()
             .Io(true, 0x40, 0x40, 1, 4)
             .Io(true, 0x50, 0x50, 0x10, 4)
             .IrqNoFlags({0})
             .End();
     }},
    {"RTC_", "PNP0B00", 0,
     [] { return ResourceTemplate().Io(true, 0x70, 0x70, 1, 8).IrqNoFlags({8}).End(); }},
    {"SPKR", "PNP0800", 0, [] { return ResourceTemplate().Io(true, 0x61, 0x61, 1, 1).End(); }},
    {"MATH", "PNP0C04", 0x1F,
     [] { return ResourceTemplate().FixedIo(0xF0, 0x10).IrqNoFlags({13}).End(); }},
    {"PS2K", "PNP0303", 0x0F,
     [] {
         return ResourceTemplate()
             .Io(true, 0x60, 0x60, 1, 1)
             .Io(true, 0x64, 0x64, 1, 1)
             .IrqNoFlags({1})
             .End();
     }},
    {"PS2M", "PNP0F13", 0x0F, [] { return ResourceTemplate().IrqNoFlags({12}).End(); }},
    {"FDC0", "PNP0700", 0x0F,
     [] {
         return ResourceTemplate()
             .Io(true, 0x3F0, 0x3F0, 1, 6)
             .Io(true, 0x3F7, 0x3F7, 1, 1)
             .IrqNoFlags({6})
             .Dma({2}, 0, false, 0)
             .End();
     }},
    {"HPET", "PNP0103", 0x0F,
     [] { return ResourceTemplate().FixedMemory32(false, 0xFED00000, 0x400).End(); }},
    // Firmware hub: a chipset maker's ID that no table row names.
    {"FWHD", "INT0800", 0,
     [] { return ResourceTemplate().FixedMemory32(false, 0xFF000000, 0x1000000).End(); }},
    // Everything the chipset decodes that no other device claims.
    {"LDRC", "PNP0C02", 0,
     [] {
         return ResourceTemplate()
             .Io(true, 0x2E, 0x2E, 1, 2)
             .Io(true, 0x4E, 0x4E, 1, 2)
             .Io(true, 0x63, 0x63, 1, 1)
             .Io(true, 0x65, 0x65, 1, 1)
             .Io(true, 0x67, 0x67, 1, 1)
             .Io(true, 0x80, 0x80, 1, 1)
             .Io(true, 0x92, 0x92, 1, 1)
             .Io(true, 0xB2, 0xB2, 1, 2)
             .Io(true, 0x800, 0x800, 1, 0x80)
             .Memory24(false, 0x0E00, 0x0E00, 0x0001, 0x0200) // BIOS area E0000-FFFFF
             .FixedMemory32(true, 0xE0000000, 0x10000000)     // PCI Express configuration
             .FixedMemory32(true, 0xFED1C000, 0x4000)         // chipset registers
             .GenericRegister(0x01, 32, 0, 3, 0x800)          // PM1a event block
             .VendorShort({0x4B, 0x56, 0x52, 0x01})
             .End();
     }},
};

struct ComPort {
    const char *name;
    uint32_t uid;
    uint16_t ioBase;
    uint8_t irq;
};
const ComPort kComPorts[] = {
    {"COMA", 1, 0x3F8, 4},
    {"COMB", 2, 0x2F8, 3},
};

// What a COM port can be set to: the four classic places, best first, then
// any 8-byte slot in between.
Bytes ComChoices() {
    return ResourceTemplate()
        .StartDependent(0, 0)
        .Io(true, 0x3F8, 0x3F8, 1, 8)
        .IrqNoFlags({4})
        .StartDependent(1, 1)
        .Io(true, 0x2F8, 0x2F8, 1, 8)
        .IrqNoFlags({3})
        .StartDependent(1, 1)
        .Io(true, 0x3E8, 0x3E8, 1, 8)
        .IrqNoFlags({4})
        .StartDependent(1, 1)
        .Io(true, 0x2E8, 0x2E8, 1, 8)
        .IrqNoFlags({3})
        .StartDependent(2, 2)
        .Io(true, 0x2E8, 0x3F8, 8, 8)
        .IrqNoFlags({3, 4, 5, 7, 10, 11})
        .EndDependent()
        .End();
}

// The I/O base of the first I/O descriptor in a template, 0 when there is none.
uint16_t IoBaseOf(const Bytes &b) {
    const uint8_t *d = FindSmallDescriptor(b, 0x08);
    if (!d || (d[0] & 0x07) < 7) return 0;
    return GetLe16(d + 2);
}

void AddComPorts(Machine &m, ACPI_HANDLE lpc, const StatePtr &state) {
    for (size_t i = 0; i < std::size(kComPorts); ++i) {
        const ComPort &c = kComPorts[i];
        state->comBase[i] = c.ioBase;
        state->comIrq[i] = c.irq;
        state->comEnabled[i] = 1;
        ACPI_HANDLE com = AddIdDevice(m, lpc, c.name, "PNP0501");
        m.AddInteger(com, "_UID", c.uid);
        m.AddMethod(com, "_STA", 0, [state, i](MethodCall &call) {
            call.result = Value::Int(state->comEnabled[i] ? 0x0F : 0x0D);
            return AE_OK;
        });
        m.AddMethod(com, "_CRS", 0, [state, i](MethodCall &call) {
            ResourceTemplate t;
            if (state->comEnabled[i]) {
                uint16_t base = static_cast<uint16_t>(state->comBase[i]);
                t.Io(true, base, base, 1, 8).IrqNoFlags({static_cast<uint8_t>(state->comIrq[i])});
            } else {
                t.Io(true, 0, 0, 1, 0).IrqNoFlags({});
            }
            call.result = Value::Buf(t.End());
            return AE_OK;
        });
        m.AddBuffer(com, "_PRS", ComChoices());
        m.AddMethod(com, "_SRS", 1, [state, i](MethodCall &call) {
            uint32_t irq = 0;
            ACPI_STATUS status = IrqFromArgument(call.args, irq);
            if (status != AE_OK) return status;
            if (call.args[0].type == ACPI_TYPE_BUFFER) {
                uint16_t base = IoBaseOf(call.args[0].buffer);
                if (base) state->comBase[i] = base;
            }
            state->comIrq[i] = irq;
            state->comEnabled[i] = 1;
            call.hasResult = false;
            return AE_OK;
        });
        AddAction(m, com, "_DIS", 0,
                  [state, i](const std::vector<Value> &) { state->comEnabled[i] = 0; });
    }
}

void AddParallelPort(Machine &m, ACPI_HANDLE lpc) {
    ACPI_HANDLE lpt = AddIdDevice(m, lpc, "LPT0", "PNP0400");
    m.AddMethodReturning(lpt, "_STA", 0, Value::Int(0x0F));
    m.AddBuffer(lpt, "_CRS", ResourceTemplate().Io(true, 0x378, 0x378, 1, 8).IrqNoFlags({7}).End());
    m.AddBuffer(lpt, "_PRS",
                ResourceTemplate()
                    .StartDependentNoPriority()
                    .Io(true, 0x378, 0x378, 1, 8)
                    .IrqNoFlags({7})
                    .StartDependentNoPriority()
                    .Io(true, 0x278, 0x278, 1, 8)
                    .IrqNoFlags({5})
                    .StartDependentNoPriority()
                    .Io(true, 0x3BC, 0x3BC, 1, 4)
                    .IrqNoFlags({7})
                    .EndDependent()
                    .End());
}

// The controller's RAM as the firmware last read it: AC, lid, battery status,
// rate, remaining capacity and voltage, CPU temperature, fan speed.
const std::pair<const char *, uint64_t> kEcFields[] = {
    {"ACIN", 0},     {"LIDS", 1},     {"BSTS", 1},  {"BRAT", 14000},
    {"BRCP", 34200}, {"BVOL", 12200}, {"CTMP", 46}, {"FSPD", 0},
};

// The embedded controller: its command/data ports, the GPE it signals, its
// RAM as a region with fields, the mutex that guards that RAM, query handlers.
void AddEmbeddedController(Machine &m, ACPI_HANDLE lpc) {
    ACPI_HANDLE ec = AddIdDevice(m, lpc, "EC0_", "PNP0C09");
    m.AddInteger(ec, "_UID", 0);
    m.AddBuffer(ec, "_CRS",
                ResourceTemplate().Io(true, 0x62, 0x62, 0, 1).Io(true, 0x66, 0x66, 0, 1).End());
    m.AddInteger(ec, "_GPE", 0x17);
    AddAction(m, ec, "_REG", 2);
    m.AddObject(ec, "ERAM", ACPI_TYPE_REGION);
    for (const auto &[field, value] : kEcFields)
        m.AddField(ec, field, ACPI_TYPE_LOCAL_REGION_FIELD, value);
    m.AddObject(ec, "MUEC", ACPI_TYPE_MUTEX);
    m.AddObject(ec, "EVBT", ACPI_TYPE_EVENT);
    for (const char *query : {"_Q0A", "_Q0B", "_Q20", "_Q21"})
        AddAction(m, ec, query, 0);
}

const char *const kPirqFields[] = {"PIRA", "PIRB", "PIRC", "PIRD"};

void AddLpcBridge(Machine &m, ACPI_HANDLE pci0, const StatePtr &state) {
    ACPI_HANDLE lpc = AddPciDevice(m, pci0, "LPCB", 0x001F0000);
    // Configuration space with the interrupt routing registers of the links.
    m.AddObject(lpc, "LPC0", ACPI_TYPE_REGION);
    for (size_t i = 0; i < std::size(kLinks); ++i)
        m.AddField(lpc, kPirqFields[i], ACPI_TYPE_LOCAL_REGION_FIELD, kLinks[i].irq);

    for (const LegacyDevice &d : kLegacyDevices) {
        ACPI_HANDLE device = AddIdDevice(m, lpc, d.name, d.hid);
        if (d.sta) m.AddInteger(device, "_STA", d.sta);
        m.AddBuffer(device, "_CRS", d.resources());
    }
    AddComPorts(m, lpc, state);
    AddParallelPort(m, lpc);
    AddEmbeddedController(m, lpc);
}

// ---- _SB_: battery, AC adapter, buttons, lid ----

// The battery: 48 Wh design, Li-ion, reported in mW and mWh.
constexpr uint32_t kDesignCapacity = 48000, kFullCapacity = 45600, kDesignVoltage = 11100;
constexpr uint32_t kWarningCapacity = 4560, kLowCapacity = 1368;

// The simulated charge cycle, faster than life: 12 minutes on battery from
// 80% to 35%, then 8 minutes on AC back to 80%.
constexpr uint64_t kDischargeMs = 12 * 60 * 1000, kChargeMs = 8 * 60 * 1000;
constexpr uint32_t kHighCharge = kFullCapacity * 80 / 100, kLowCharge = kFullCapacity * 35 / 100;

struct BatteryReading {
    uint32_t state, rate, remaining, voltage;
};

BatteryReading ReadBattery(uint64_t ms) {
    uint64_t phase = ms % (kDischargeMs + kChargeMs);
    uint32_t span = kHighCharge - kLowCharge;
    uint32_t jitter = Jitter(ms / 500 + 1); // a new value every half second
    BatteryReading r{};
    if (phase < kDischargeMs) {
        r.state = 0x01;
        r.remaining = kHighCharge - static_cast<uint32_t>(span * phase / kDischargeMs);
        r.rate = 12500 + jitter % 3500;
    } else {
        r.state = 0x02;
        r.remaining = kLowCharge + static_cast<uint32_t>(span * (phase - kDischargeMs) / kChargeMs);
        r.rate = 22000 + jitter % 1500;
    }
    r.voltage = 10800 + r.remaining * 1800 / kFullCapacity + (r.state == 0x02 ? 350 : 0);
    return r;
}

void AddPowerDevices(Machine &m, ACPI_HANDLE sb, const StatePtr &state) {
    ACPI_HANDLE bat = AddIdDevice(m, sb, "BAT0", "PNP0C0A");
    m.AddInteger(bat, "_UID", 1);
    m.AddPackage(bat, "_PCL", {Value::Ref(sb)});
    m.AddMethodReturning(bat, "_STA", 0, Value::Int(0x1F));
    m.AddMethodReturning(bat, "_BIF", 0,
                         Value::Pkg({Value::Int(0), // power unit: mW
                                     Value::Int(kDesignCapacity), Value::Int(kFullCapacity),
                                     Value::Int(1), // rechargeable
                                     Value::Int(kDesignVoltage), Value::Int(kWarningCapacity),
                                     Value::Int(kLowCapacity), Value::Int(480), Value::Int(480),
                                     Value::Str("KB-48WH"), Value::Str("0447"), Value::Str("LION"),
                                     Value::Str("Kovra Power")}));
    m.AddMethod(bat, "_BST", 0, [state](MethodCall &call) {
        BatteryReading r = ReadBattery(ElapsedMs(*state));
        call.result = Ints({r.state, r.rate, r.remaining, r.voltage});
        return AE_OK;
    });
    AddAction(m, bat, "_BTP", 1, [state](const std::vector<Value> &args) {
        if (!args.empty()) state->batteryTrip = static_cast<uint32_t>(args[0].integer);
    });

    // On AC exactly while the battery charges.
    ACPI_HANDLE adp = AddIdDevice(m, sb, "ADP1", "ACPI0003");
    m.AddPackage(adp, "_PCL", {Value::Ref(sb)});
    m.AddMethod(adp, "_PSR", 0, [state](MethodCall &call) {
        call.result = Value::Int(ReadBattery(ElapsedMs(*state)).state == 0x02 ? 1 : 0);
        return AE_OK;
    });

    AddIdDevice(m, sb, "PWRB", "PNP0C0C");
    ACPI_HANDLE slpb = AddIdDevice(m, sb, "SLPB", "PNP0C0E");
    m.AddPackage(slpb, "_PRW", Ints({0x1D, 3}).package);
    ACPI_HANDLE lid = AddIdDevice(m, sb, "LID0", "PNP0C0D");
    m.AddMethodReturning(lid, "_LID", 0, Value::Int(1)); // open
    m.AddPackage(lid, "_PRW", Ints({0x1D, 3}).package);
    AddAction(m, lid, "_PSW", 1);
}

// ---- _SB_: platform devices ----

void AddPlatformDevices(Machine &m, ACPI_HANDLE sb) {
    // Memory above 1 MB as a hot-pluggable memory device.
    ACPI_HANDLE mem = AddIdDevice(m, sb, "MEM0", "PNP0C80");
    m.AddInteger(mem, "_UID", 0);
    m.AddMethodReturning(mem, "_STA", 0, Value::Int(0x0F));
    m.AddBuffer(
        mem, "_CRS",
        ResourceTemplate().Memory32(true, 0x00100000, 0x00100000, 0x1000, 0x7FE00000).End());

    // Processor container: an ACPI ID that no table row names.
    ACPI_HANDLE container = AddIdDevice(m, sb, "CPUS", "ACPI0010");
    m.AddInteger(container, "_UID", 0);

    // Management interface: a GUID map, a large data block and a query the
    // firmware gets wrong (it indexes a buffer as a package).
    ACPI_HANDLE wmi = AddIdDevice(m, sb, "WMI0", "PNP0C14");
    m.AddString(wmi, "_UID", "KVWMI");
    Bytes wdg = {0x14, 0x5E, 0x2B, 0x05, 0x9C, 0x7D, 0x4E, 0x47, 0x8F, 0x3B, 0xA1, 0x22, 0x19, 0x50,
                 0x62, 0x3C, 0x41, 0x41, 0x01, 0x02, 0x21, 0x12, 0x90, 0x05, 0x66, 0xD5, 0xD1, 0x11,
                 0xB2, 0xF0, 0x00, 0xA0, 0xC9, 0x06, 0x29, 0x10, 0x42, 0x41, 0x01, 0x00};
    m.AddBuffer(wmi, "_WDG", wdg);
    Bytes mof(6144);
    const char header[] = "FOMB";
    memcpy(mof.data(), header, 4);
    for (size_t i = 4; i < mof.size(); ++i)
        mof[i] = static_cast<uint8_t>(Jitter(i) & 0xFF);
    m.AddMethodReturning(wmi, "WQBA", 0, Value::Buf(mof));
    m.AddFailingMethod(wmi, "WQ00", 1, AE_AML_OPERAND_TYPE); // argument: instance
}

// ---- _TZ_: the thermal zone and its fan ----

// Trip points in tenths of a kelvin: 95, 90, 85, 70 and 60 degrees Celsius.
constexpr uint64_t kCritical = 3682, kHot = 3632, kPassive = 3582, kActive0 = 3432, kActive1 = 3332;

// Around 46 degrees, a slow swing of nine degrees and a small ripple.
uint64_t ReadTemperature(uint64_t ms) {
    double s = static_cast<double>(ms) / 1000.0;
    double celsius = 46.0 + 9.0 * std::sin(2 * std::numbers::pi * s / 90.0) +
                     0.6 * std::sin(2 * std::numbers::pi * s / 7.3);
    return static_cast<uint64_t>(2732 + std::lround(celsius * 10.0));
}

void AddThermalZone(Machine &m, ACPI_HANDLE tz, const std::vector<ACPI_HANDLE> &cpus,
                    const StatePtr &state) {
    // The fan and the power resource that switches it.
    ACPI_HANDLE power = m.AddObject(tz, "FN00", ACPI_TYPE_POWER);
    m.AddMethod(power, "_STA", 0, [state](MethodCall &call) {
        call.result = Value::Int(state->fanOn);
        return AE_OK;
    });
    AddAction(m, power, "_ON_", 0, [state](const std::vector<Value> &) { state->fanOn = 1; });
    AddAction(m, power, "_OFF", 0, [state](const std::vector<Value> &) { state->fanOn = 0; });
    ACPI_HANDLE fan = AddIdDevice(m, tz, "FAN0", "PNP0C0B");
    m.AddInteger(fan, "_UID", 0);
    m.AddPackage(fan, "_PR0", {Value::Ref(power)});

    ACPI_HANDLE zone = m.AddThermalZone(tz, "THRM");
    m.AddMethod(zone, "_TMP", 0, [state](MethodCall &call) {
        call.result = Value::Int(ReadTemperature(ElapsedMs(*state)));
        return AE_OK;
    });
    m.AddMethodReturning(zone, "_CRT", 0, Value::Int(kCritical));
    m.AddMethodReturning(zone, "_HOT", 0, Value::Int(kHot));
    m.AddMethodReturning(zone, "_PSV", 0, Value::Int(kPassive));
    m.AddMethodReturning(zone, "_AC0", 0, Value::Int(kActive0));
    m.AddMethodReturning(zone, "_AC1", 0, Value::Int(kActive1));
    m.AddPackage(zone, "_AL0", {Value::Ref(fan)});
    m.AddPackage(zone, "_AL1", {Value::Ref(fan)});
    std::vector<Value> passive;
    for (ACPI_HANDLE cpu : cpus)
        passive.push_back(Value::Ref(cpu));
    m.AddPackage(zone, "_PSL", passive);
    m.AddInteger(zone, "_TC1", 2);
    m.AddInteger(zone, "_TC2", 5);
    m.AddInteger(zone, "_TSP", 100); // tenths of a second
    m.AddInteger(zone, "_TZP", 300);
    AddAction(m, zone, "_SCP", 1);
}

} // namespace

std::unique_ptr<Machine> BuildDefaultMachine() {
    auto machine = std::make_unique<Machine>();
    Machine &m = *machine;
    auto state = std::make_shared<LaptopState>();

    // Driver: components newer than 1.14, SCI on IRQ 9, a 24-bit PM timer.
    m.versions = Versions{1, 21, 1, 17, 1, 19};
    m.irq = 9;
    m.timerBits = 24;

    ACPI_HANDLE gpe = m.AddScope(ACPI_ROOT_OBJECT, "_GPE");
    ACPI_HANDLE pr = m.AddScope(ACPI_ROOT_OBJECT, "_PR_");
    ACPI_HANDLE sb = m.AddScope(ACPI_ROOT_OBJECT, "_SB_");
    ACPI_HANDLE si = m.AddScope(ACPI_ROOT_OBJECT, "_SI_");
    ACPI_HANDLE tz = m.AddScope(ACPI_ROOT_OBJECT, "_TZ_");
    AddRootObjects(m, state);
    AddGpeHandlers(m, gpe);
    std::vector<ACPI_HANDLE> cpus = AddProcessors(m, pr);

    AddAction(m, sb, "_INI", 0);
    std::vector<ACPI_HANDLE> links = AddLinks(m, sb, state);
    ACPI_HANDLE pci0 = m.AddDevice(sb, "PCI0");
    AddHostBridgeObjects(m, pci0, links);
    AddPciDevice(m, pci0, "MCHC", 0x00000000);
    AddGraphics(m, pci0, state);
    AddUsbAndAudio(m, pci0);
    AddTouchpad(m, pci0);
    AddRootPort(m, pci0);
    AddLpcBridge(m, pci0, state);
    AddPciDevice(m, pci0, "SBUS", 0x001F0003);
    AddPowerDevices(m, sb, state);
    AddPlatformDevices(m, sb);

    // System indicators: the status light and its message light.
    AddAction(m, si, "_SST", 1);
    AddAction(m, si, "_MSG", 1);

    AddThermalZone(m, tz, cpus, state);
    return machine;
}

void InstallDefaultMachine() {
    Install(BuildDefaultMachine());
}

} // namespace kovra
