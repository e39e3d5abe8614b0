#include "bench/generator.h"

#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

// Four-character names from a running number: D000..DZZZ style.
std::string Name(char prefix, int n) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(4, '0');
    s[0] = prefix;
    for (int i = 3; i >= 1; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return s;
}

// A machine being built, with what a scan of it will find so far: namespace
// objects, and store records (the root's included; _HID, _UID, _CID and _ADR
// under a device are counted but not kept).
struct Board {
    std::unique_ptr<kovra::Machine> m = std::make_unique<kovra::Machine>();
    int objects = 0;
    int records = 1;
    void Kept(int n) {
        objects += n;
        records += n;
    }
    void Dropped(int n) { objects += n; }
};

// The top of a laptop-like namespace: processors, the system bus and a
// thermal zone. Gives the system bus.
ACPI_HANDLE AddTop(Board &b) {
    kovra::Machine &m = *b.m;
    ACPI_HANDLE pr = m.AddScope(0, "_PR_");
    for (int i = 0; i < 4; ++i)
        m.AddProcessor(pr, Name('C', i).c_str(), i, 0x810, 6);
    ACPI_HANDLE sb = m.AddScope(0, "_SB_");
    ACPI_HANDLE tz = m.AddScope(0, "_TZ_");
    ACPI_HANDLE zone = m.AddThermalZone(tz, "THRM");
    m.AddInteger(zone, "_TMP", 3132);
    m.AddInteger(zone, "_CRT", 3732);
    b.Kept(10);
    return sb;
}

// A bridge with its routing table, a configuration region with two fields,
// a mutex and a status method: eight objects, seven records.
ACPI_HANDLE AddBridge(Board &b, ACPI_HANDLE sb, int bus) {
    kovra::Machine &m = *b.m;
    ACPI_HANDLE bridge = m.AddDevice(sb, Name('B', bus).c_str());
    m.AddInteger(bridge, "_HID", 0x080AD041);
    std::vector<kovra::Value> routes;
    for (int slot = 0; slot < 4; ++slot)
        routes.push_back(
            kovra::Value::Pkg({kovra::Value::Int((slot << 16) | 0xFFFF), kovra::Value::Int(0),
                               kovra::Value::Int(0), kovra::Value::Int(16 + slot)}));
    m.AddPackage(bridge, "_PRT", routes);
    m.AddObject(bridge, "PCFG", ACPI_TYPE_REGION);
    m.AddField(bridge, "VEND", ACPI_TYPE_FIELD_UNIT, 0x8086);
    m.AddField(bridge, "DEVI", ACPI_TYPE_FIELD_UNIT, 0x2916 + bus);
    m.AddObject(bridge, "MUTX", ACPI_TYPE_MUTEX);
    m.AddMethodReturning(bridge, "_STA", 0, kovra::Value::Int(0x0F));
    b.Kept(7);
    b.Dropped(1);
    return bridge;
}

// One device with the children a real board gives most devices: eleven
// objects, eight records.
void AddBoardDevice(Board &b, ACPI_HANDLE parent, int n) {
    static const uint32_t eisaIds[] = {0x0A0CD041, 0x0105D041, 0x0303D041, 0x000BD041,
                                       0x0001D041, 0x020CD041, 0x130FD041, 0x0004D041};
    kovra::Machine &m = *b.m;
    ACPI_HANDLE dev = m.AddDevice(parent, Name('D', n).c_str());
    m.AddInteger(dev, "_HID", eisaIds[n % 8]);
    m.AddInteger(dev, "_UID", n);
    m.AddInteger(dev, "_STA", 0x0F);
    m.AddInteger(dev, "_ADR", 0x001F0000u + (n % 8));
    auto crs = kovra::ResourceTemplate()
                   .Io(true, 0x0200 + (n % 64) * 8, 0x0200 + (n % 64) * 8, 1, 8)
                   .Irq({static_cast<uint8_t>(3 + n % 12)})
                   .FixedMemory32(true, 0xFED00000u + n * 0x1000, 0x1000)
                   .End();
    m.AddBuffer(dev, "_CRS", crs);
    m.AddMethodReturning(dev, "_PRS", 0, kovra::Value::Buf(crs));
    m.AddMethodReturning(dev, "_PS0", 0, kovra::Value::Int(0));
    m.AddPackage(dev, "_PRW", {kovra::Value::Int(0x0D), kovra::Value::Int(3)});
    m.AddString(dev, "_STR", "Generated device " + std::to_string(n));
    m.AddInteger(dev, "VALU", 0x100000000ull * (n % 3) + n);
    b.Kept(8);
    b.Dropped(3);
}

// Buses of 32 devices each under the system bus, like bridges on a board,
// until the next device would pass either limit.
void AddBuses(Board &b, ACPI_HANDLE sb, int objects, int records) {
    int bus = 0;
    while (b.objects + 8 + 11 <= objects && b.records + 7 + 8 <= records) {
        ACPI_HANDLE bridge = AddBridge(b, sb, bus);
        for (int d = 0; d < 32 && b.objects + 11 <= objects && b.records + 8 <= records; ++d)
            AddBoardDevice(b, bridge, bus * 32 + d);
        ++bus;
    }
}

} // namespace

std::unique_ptr<kovra::Machine> RealisticMachine(int objects) {
    Board b;
    ACPI_HANDLE sb = AddTop(b);
    AddBuses(b, sb, objects, objects + 1);
    // The rest as plain integers in a scope of their own.
    if (b.objects < objects) {
        ACPI_HANDLE rest = b.m->AddScope(sb, "REST");
        b.Kept(1);
        for (int i = 0; b.objects < objects; ++i) {
            b.m->AddInteger(rest, Name('I', i).c_str(), i);
            b.Kept(1);
        }
    }
    return std::move(b.m);
}

std::unique_ptr<kovra::Machine> MachineWithRecords(int records) {
    Board b;
    ACPI_HANDLE sb = AddTop(b);
    AddBuses(b, sb, records * 2, records);
    if (b.records < records) {
        ACPI_HANDLE rest = b.m->AddScope(sb, "REST");
        b.Kept(1);
        for (int i = 0; b.records < records; ++i) {
            b.m->AddInteger(rest, Name('I', i).c_str(), i);
            b.Kept(1);
        }
    }
    return std::move(b.m);
}

std::unique_ptr<kovra::Machine> WideMachine(int children) {
    auto m = std::make_unique<kovra::Machine>();
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE wide = m->AddScope(sb, "WIDE");
    for (int i = 0; i < children; ++i) {
        ACPI_HANDLE dev = m->AddDevice(wide, Name('W', i).c_str());
        m->AddInteger(dev, "_HID", 0x0F0CD041);
        m->AddInteger(dev, "_STA", 0x0B);
        m->AddMethodReturning(dev, "_DIS", 0, kovra::Value::Int(0));
    }
    return m;
}

} // namespace bench
