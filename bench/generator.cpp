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

// One device with the children a real board gives most devices: about ten objects.
int AddBoardDevice(kovra::Machine &m, ACPI_HANDLE parent, int n) {
    static const uint32_t eisaIds[] = {0x0A0CD041, 0x0105D041, 0x0303D041, 0x000BD041,
                                       0x0001D041, 0x020CD041, 0x130FD041, 0x0004D041};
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
    return 11;
}

} // namespace

std::unique_ptr<kovra::Machine> RealisticMachine(int objects) {
    auto m = std::make_unique<kovra::Machine>();
    int made = 0;
    ACPI_HANDLE pr = m->AddScope(0, "_PR_");
    for (int i = 0; i < 4; ++i)
        m->AddProcessor(pr, Name('C', i).c_str(), i, 0x810, 6);
    ACPI_HANDLE sb = m->AddScope(0, "_SB_");
    ACPI_HANDLE tz = m->AddScope(0, "_TZ_");
    ACPI_HANDLE zone = m->AddThermalZone(tz, "THRM");
    m->AddInteger(zone, "_TMP", 3132);
    m->AddInteger(zone, "_CRT", 3732);
    made += 10;
    // Buses of 32 devices each under the system bus, like bridges on a board.
    int bus = 0;
    while (made < objects) {
        // A bridge with its routing table, a configuration region with two
        // fields and a mutex: eight objects.
        ACPI_HANDLE bridge = m->AddDevice(sb, Name('B', bus).c_str());
        m->AddInteger(bridge, "_HID", 0x080AD041);
        std::vector<kovra::Value> routes;
        for (int slot = 0; slot < 4; ++slot)
            routes.push_back(
                kovra::Value::Pkg({kovra::Value::Int((slot << 16) | 0xFFFF), kovra::Value::Int(0),
                                   kovra::Value::Int(0), kovra::Value::Int(16 + slot)}));
        m->AddPackage(bridge, "_PRT", routes);
        m->AddObject(bridge, "PCFG", ACPI_TYPE_REGION);
        m->AddField(bridge, "VEND", ACPI_TYPE_FIELD_UNIT, 0x8086);
        m->AddField(bridge, "DEVI", ACPI_TYPE_FIELD_UNIT, 0x2916 + bus);
        m->AddObject(bridge, "MUTX", ACPI_TYPE_MUTEX);
        m->AddMethodReturning(bridge, "_STA", 0, kovra::Value::Int(0x0F));
        made += 8;
        for (int d = 0; d < 32 && made < objects; ++d)
            made += AddBoardDevice(*m, bridge, bus * 32 + d);
        ++bus;
    }
    return m;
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
