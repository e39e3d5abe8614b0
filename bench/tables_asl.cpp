// Writes the ASL of the tables benchmark's firmware: a DSDT and three SSDTs
// in the shape of a large laptop's, about 7,000 namespace objects together.
//   bench_tables_asl OUTDIR
// gives OUTDIR/bench_dsdt.asl, bench_ssdt1.asl (processor power), bench_ssdt2.asl
// (devices behind the root ports, thermal zones) and bench_ssdt3.asl (serial-bus
// devices). Every SSDT extends scopes that the DSDT opens.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Builds ASL source as plain text, one Asl object per output file, with helpers that append blocks
// to the object they are handed. A helper mostly writes into whatever scope is open when it is
// called, so the order of calls decides where its objects land in the namespace. The counts here
// set the size and also tie the files together: the DSDT defines names from them, and the SSDTs
// declare the same names External and add children beneath them. main runs the four writers in
// turn and stops at the first that fails.
constexpr int kCpus = 16;
// G000 and G001 are named outright in the tables, so at least two fields are needed; GeneralDevice
// wraps its own picks with a modulo.
constexpr int kNvsFields = 200;
// The battery, adapter, lid and thermal code names registers up to E020 outright, so this has to
// exceed 32. At 96 fields, 24 of 16 bits and 72 of 8, the map takes 120 of the region's 255 bytes.
constexpr int kEcFields = 96;
constexpr int kLinks = 8;
constexpr int kRootPorts = 16;
constexpr int kPortDevices = 6; // endpoint devices per root port, in SSDT2
// These devices and the bus devices share one run of uids, 0 to 239, while SSDT2 starts at 0x200
// (512). The two counts together must not pass 512, or _UID values and register addresses would
// repeat.
constexpr int kLpcDevices = 120;
constexpr int kBusDevices = 120;
// The number is printed as one decimal digit after I2C, so more than 10 controllers would break
// ASL's limit of four characters a name.
constexpr int kSerialControllers = 4;
constexpr int kSerialDevices = 30; // per controller, in SSDT3
constexpr int kZones = 8;

// Four-character names from a prefix and a running number in base 36.
std::string Name(const char *prefix, int n) {
    // Digits fill from the right and the prefix stays untouched: "L" with 37 gives L011. Numbers
    // too large for the free places wrap round, so "CPU", with one place left, gives distinct
    // names only for 0 to 35.
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string s(prefix);
    int fixed = static_cast<int>(s.size());
    s.resize(4, '0');
    for (int i = 3; i >= fixed; --i) {
        s[i] = digits[n % 36];
        n /= 36;
    }
    return s;
}

// One ASL file, written with indentation that follows the braces.
class Asl {
  public:
    // A failed open leaves f_ null, and operator() writes to it without a test, so callers check
    // ok() before the first line. The destructor closes the file, which is when the last buffered
    // text reaches it.
    explicit Asl(const std::string &path) : f_(fopen(path.c_str(), "w")) {}
    ~Asl() {
        if (f_) fclose(f_);
    }
    bool ok() const { return f_ != nullptr; }

    // One line; a line that ends in '{' opens a level, one that starts with '}' closes it.
    void operator()(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        // A formatted line longer than 511 characters would be cut off here, so long ASL
        // statements should be spread over several calls.
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        // The level drops before the indent is written, so a closing brace lines up with its
        // opener, and it rises only after the line is out. A one-line body such as "Method (...) {
        // ... }" neither starts with '}' nor ends with '{', so it leaves the depth alone.
        if (line[0] == '}') --depth_;
        for (int i = 0; i < depth_; ++i)
            fputs("    ", f_);
        fputs(line, f_);
        fputc('\n', f_);
        size_t n = strlen(line);
        if (n && line[n - 1] == '{') ++depth_;
    }

  private:
    FILE *f_;
    int depth_ = 0;
};

const char *const kDsmUuid = "3CDFF6F7-4267-4555-AD05-B30A3D8938DE";

// The IDs that general devices take in turn: EISA IDs and vendor strings.
struct DeviceKind {
    const char *hid; // "PNP0C02" style becomes an EisaId
    bool eisa;
    bool registers; // an MMIO region with fields of its own
};
// GeneralDevice takes these in turn by n modulo the table's length, so four of every ten devices
// get registers. EisaId packs three letters and four hex digits, so IDs with four letters, such as
// ACPI000C, have to stay strings.
constexpr DeviceKind kKinds[] = {
    {"PNP0C02", true, false},   {"INT33D0", false, true},  {"PNP0103", true, true},
    {"ACPI000C", false, false}, {"INT3F0D", false, false}, {"PNP0C14", true, false},
    {"MSFT0101", false, true},  {"PNP0B00", true, false},  {"INT340E", false, true},
    {"ACPI0010", false, false},
};

void Hid(Asl &asl, const DeviceKind &kind) {
    if (kind.eisa)
        asl("Name (_HID, EisaId (\"%s\"))", kind.hid);
    else
        asl("Name (_HID, \"%s\")", kind.hid);
}

// A _DSM in the form firmware gives most devices: a function mask and two functions.
void Dsm(Asl &asl) {
    // Serialized because the ASL compiler turns Switch into code with a named temporary, which two
    // overlapping calls would both try to create.
    asl("Method (_DSM, 4, Serialized)");
    asl("{");
    asl("If ((Arg0 == ToUUID (\"%s\")))", kDsmUuid);
    asl("{");
    asl("Switch (ToInteger (Arg2))");
    asl("{");
    // The mask 0x07 has bits 0, 1 and 2 set, one for each Case here; a new Case needs its bit
    // added. An unknown UUID or function falls through to the zero buffer, which reports no
    // functions.
    asl("Case (Zero) { Return (Buffer (One) {0x07}) }");
    asl("Case (One) { Return (Package (0x02) {One, 0x02}) }");
    asl("Case (0x02) { Return ((Arg1 + 0x10)) }");
    asl("}");
    asl("}");
    asl("Return (Buffer (One) {0x00})");
    asl("}");
}

// A general device: IDs, status over a NVS bit, a resource template patched at
// run time, power methods, wake package, a name string; 12 objects, 17 with registers.
void GeneralDevice(Asl &asl, const char *prefix, int n, int uid) {
    // n picks the name, the kind and the NVS fields and may restart in each scope; uid feeds _UID
    // and the addresses, so it has to be unique over all the tables.
    const DeviceKind &kind = kKinds[n % (sizeof kKinds / sizeof kKinds[0])];
    std::string name = Name(prefix, n);
    // Each uid owns a 4 KB window: uid 0x25F, the last one in SSDT2, gives 0xFE25F000.
    unsigned base = 0xFE000000u + static_cast<unsigned>(uid) * 0x1000u;
    asl("Device (%s)", name.c_str());
    asl("{");
    Hid(asl, kind);
    asl("Name (_UID, 0x%02X)", uid);
    asl("Name (_STR, Unicode (\"Device %s\"))", name.c_str());
    asl("Name (PSTE, 0x0F)");
    asl("Method (_STA, 0, NotSerialized)");
    asl("{");
    // NVS fields are 8 or 16 bits wide, so bit 0x80 exists in whichever one is picked.
    asl("If ((\\G%03X & 0x80)) { Return (Zero) }", n % kNvsFields);
    asl("Return (PSTE)");
    asl("}");
    asl("Name (RBUF, ResourceTemplate ()");
    asl("{");
    asl("Memory32Fixed (ReadWrite, 0x%08X, 0x00001000, )", base);
    // The modulo bounds the port range: the highest base is 0x400 + 511 * 8 = 0x13F8.
    asl("IO (Decode16, 0x%04X, 0x%04X, 0x01, 0x08, )", 0x400 + (uid % 512) * 8,
        0x400 + (uid % 512) * 8);
    asl("Interrupt (ResourceConsumer, Level, ActiveLow, Shared, , , ) {0x%08X}", 16 + n % 104);
    asl("})");
    asl("Method (_CRS, 0, Serialized)");
    asl("{");
    // Offset 4 is the base address of the Memory32Fixed descriptor, after its tag, two length
    // bytes and flags. That descriptor therefore has to stay first in RBUF. The method is
    // Serialized because it creates the named field BASE on each call.
    asl("CreateDWordField (RBUF, 0x04, BASE)");
    asl("BASE = (0x%08X + (\\G%03X << 0x0C))", base, (n + 1) % kNvsFields);
    asl("Return (RBUF)");
    asl("}");
    asl("Method (_PS0, 0, Serialized) { PSTE = 0x0F }");
    asl("Method (_PS3, 0, Serialized) { PSTE = 0x0D }");
    asl("Name (_PRW, Package (0x02) {0x%02X, 0x03})", n % 0x20);
    Dsm(asl);
    if (kind.registers) {
        asl("OperationRegion (DREG, SystemMemory, 0x%08X, 0x0100)", base);
        asl("Field (DREG, DWordAcc, NoLock, Preserve)");
        asl("{");
        asl("CTRL,   32,");
        asl("STAT,   32,");
        asl("Offset (0x10),");
        asl("INTE,   32,");
        asl("INTS,   32");
        asl("}");
    }
    asl("}");
}

// The CPUs, declared the legacy way so that each has a P_BLK.
void Processors(Asl &asl) {
    asl("Scope (\\_PR)");
    asl("{");
    // The bodies are empty because the CPU SSDT reopens these scopes and fills them. The processor
    // ID starts at 1, while the name starts at CPU0.
    for (int i = 0; i < kCpus; ++i)
        asl("Processor (%s, 0x%02X, 0x00001810, 0x06) {}", Name("CPU", i).c_str(), i + 1);
    asl("}");
}

// The NVS area that firmware shares with the OS: one long field list.
void Nvs(Asl &asl) {
    // Two bytes per field is an upper bound, so the region holds the list at any count: 200 fields
    // reserve 400 bytes and use 267.
    asl("OperationRegion (GNVS, SystemMemory, 0x7FF00000, 0x%04X)", kNvsFields * 2);
    asl("Field (GNVS, AnyAcc, Lock, Preserve)");
    asl("{");
    // Called at the root of the DSDT, which makes the fields reachable as \G000 and so on from
    // every table. The number is hexadecimal, so 200 fields end at G0C7, and the last one takes no
    // comma.
    for (int i = 0; i < kNvsFields; ++i)
        asl("G%03X,   %d%s", i, i % 3 == 0 ? 16 : 8, i + 1 < kNvsFields ? "," : "");
    asl("}");
    asl("Name (OSYS, 0x07D0)");
    asl("Name (PICM, Zero)");
    asl("Mutex (MUTX, 0x00)");
    asl("Event (EVNT)");
    asl("Name (TBUF, Buffer (0x20) {})");
    asl("CreateDWordField (TBUF, 0x00, TBD0)");
    asl("CreateWordField (TBUF, 0x04, TBW0)");
    asl("CreateByteField (TBUF, 0x06, TBB0)");
    // Bit 0x38 is 56, the first bit of byte 7, just past the DWord, word and byte fields before
    // it.
    asl("CreateBitField (TBUF, 0x38, TBT0)");
    asl("Alias (OSYS, OSYA)");
    asl("Method (_PIC, 1, NotSerialized) { PICM = Arg0 }");
}

// The PCI host bridge's own objects.
void HostBridge(Asl &asl) {
    // Has to be written inside \_SB.PCI0, since _CRS and the routing table below refer to that
    // path in full.
    asl("Name (_HID, EisaId (\"PNP0A08\"))");
    asl("Name (_CID, EisaId (\"PNP0A03\"))");
    asl("Name (_UID, Zero)");
    asl("Name (_BBN, Zero)");
    asl("Method (_STA, 0, NotSerialized) { Return (0x0F) }");
    asl("Name (BUF0, ResourceTemplate ()");
    asl("{");
    asl("WordBusNumber (ResourceProducer, MinFixed, MaxFixed, PosDecode, 0x0000, 0x0000, "
        "0x00FF, 0x0000, 0x0100,,,)");
    asl("IO (Decode16, 0x0CF8, 0x0CF8, 0x01, 0x08, )");
    asl("DWordIO (ResourceProducer, MinFixed, MaxFixed, PosDecode, EntireRange, 0x00000000, "
        "0x00000D00, 0x0000FFFF, 0x00000000, 0x0000F300,,,, TypeStatic, DenseTranslation)");
    asl("DWordMemory (ResourceProducer, PosDecode, MinFixed, MaxFixed, Cacheable, ReadWrite, "
        "0x00000000, 0x80000000, 0xDFFFFFFF, 0x00000000, 0x60000000,,, MWIN, AddressRangeMemory, "
        "TypeStatic)");
    asl("QWordMemory (ResourceProducer, PosDecode, MinFixed, MaxFixed, Cacheable, ReadWrite, "
        "0x0000000000000000, 0x0000004000000000, 0x0000007FFFFFFFFF, 0x0000000000000000, "
        "0x0000004000000000,,, QWIN, AddressRangeMemory, TypeStatic)");
    asl("})");
    asl("Method (_CRS, 0, Serialized)");
    asl("{");
    asl("CreateDWordField (BUF0, \\_SB.PCI0.MWIN._MIN, MMIN)");
    // G000 is a 16-bit field, so the shift by 16 places it in the upper half of the 32-bit window
    // minimum without losing bits.
    asl("MMIN = (\\G000 << 0x10)");
    asl("Return (BUF0)");
    asl("}");
    asl("Method (_OSC, 4, Serialized)");
    asl("{");
    asl("CreateDWordField (Arg3, Zero, CDW1)");
    asl("If ((Arg0 == ToUUID (\"33DB4D5B-1FF7-401C-9657-7441C03DD766\"))) { Return (Arg3) }");
    // Reached only for a UUID other than the one above; bit 2 of the first DWord is ACPI's flag
    // for an unrecognised UUID.
    asl("CDW1 |= 0x04");
    asl("Return (Arg3)");
    asl("}");
    asl("OperationRegion (PCFG, PCI_Config, Zero, 0x0100)");
    asl("Field (PCFG, DWordAcc, NoLock, Preserve)");
    asl("{");
    asl("VDID,   32,");
    asl("Offset (0x48),");
    asl("MHBR,   32,");
    asl("Offset (0x60),");
    asl("PXBR,   32");
    asl("}");
    // Pin routing to the link devices or straight to GSIs, as PICM chooses.
    for (int table = 0; table < 2; ++table) {
        // Both tables use the same (slot + pin) % 8 step, so a pin keeps its partner in either
        // mode: slot 6, pin 3 gives 9 % 8 = 1, which is LNKB in PR00 and GSI 17 in AR00.
        asl("Name (%s, Package (0x%02X)", table ? "AR00" : "PR00", kRootPorts * 4);
        asl("{");
        for (int slot = 0; slot < kRootPorts; ++slot)
            for (int pin = 0; pin < 4; ++pin) {
                // Only the very last of the 64 entries goes without a comma, so both loop counters
                // have to be at their end.
                bool last = slot + 1 == kRootPorts && pin == 3;
                if (table)
                    asl("Package (0x04) {0x%04XFFFF, 0x%02X, Zero, 0x%02X}%s", slot + 1, pin,
                        16 + (slot + pin) % 8, last ? "" : ",");
                else
                    asl("Package (0x04) {0x%04XFFFF, 0x%02X, \\_SB.PCI0.LPCB.LNK%c, Zero}%s",
                        slot + 1, pin, 'A' + (slot + pin) % kLinks, last ? "" : ",");
            }
        asl("})");
    }
    asl("Method (_PRT, 0, NotSerialized)");
    asl("{");
    // PICM starts at zero, so the link devices are used until the OS calls _PIC with a nonzero
    // mode.
    asl("If (PICM) { Return (AR00) }");
    asl("Return (PR00)");
    asl("}");
    asl("Method (_INI, 0, NotSerialized)");
    asl("{");
    static const char *const osi[] = {"Windows 2001", "Windows 2006", "Windows 2009",
                                      "Windows 2012", "Windows 2013", "Windows 2015"};
    // Every test runs, so the last string that the interpreter accepts decides OSYS. With all six
    // accepted it ends at 0x07D6; with none it keeps its initial 0x07D0. The bound has to match
    // the length of osi.
    for (int i = 0; i < 6; ++i)
        asl("If (_OSI (\"%s\")) { OSYS = 0x%04X }", osi[i], 0x07D1 + i);
    asl("}");
}

// Interrupt link devices LNKA.. with possible, current and set resources.
void Links(Asl &asl) {
    for (int i = 0; i < kLinks; ++i) {
        asl("Device (LNK%c)", 'A' + i);
        asl("{");
        asl("Name (_HID, EisaId (\"PNP0C0F\"))");
        asl("Name (_UID, 0x%02X)", i + 1);
        // PIRQ holds the IRQ in its low four bits and a "disabled" flag in bit 0x80. _DIS sets the
        // flag, _STA then drops the enabled bit (0x0B becomes 0x09), and _SRS clears it by storing
        // a fresh number.
        asl("Name (PIRQ, 0x%02X)", 3 + i);
        asl("Name (_PRS, ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) "
            "{3,4,5,6,7,10,11,12,14,15} })");
        asl("Method (_STA, 0, Serialized) { If ((PIRQ & 0x80)) { Return (0x09) } Return (0x0B) }");
        asl("Method (_DIS, 0, Serialized) { PIRQ |= 0x80 }");
        asl("Method (_CRS, 0, Serialized)");
        asl("{");
        asl("Name (RTLA, ResourceTemplate () { IRQ (Level, ActiveLow, Shared, ) {} })");
        // The IRQ mask is a word at offset 1, right after the descriptor's tag byte.
        asl("CreateWordField (RTLA, One, IRQ0)");
        // The mask with 0x0F strips the disabled flag before the shift: PIRQ 3 gives 0x0008.
        asl("IRQ0 = (One << (PIRQ & 0x0F))");
        asl("Return (RTLA)");
        asl("}");
        asl("Method (_SRS, 1, Serialized)");
        asl("{");
        asl("CreateWordField (Arg0, One, IRQ0)");
        // FindSetRightBit counts from 1, hence the subtraction: mask 0x0400 gives 11, stored as
        // IRQ 10.
        asl("FindSetRightBit (IRQ0, Local0)");
        asl("PIRQ = (Local0 - One)");
        asl("}");
        asl("}");
    }
}

// The embedded controller with its register map, and what hangs off it.
void EmbeddedController(Asl &asl) {
    asl("Device (EC0_)");
    asl("{");
    asl("Name (_HID, EisaId (\"PNP0C09\"))");
    asl("Name (_UID, One)");
    asl("Name (_GPE, 0x17)");
    asl("Name (ECOK, Zero)");
    asl("Name (_CRS, ResourceTemplate () { IO (Decode16, 0x0062, 0x0062, 0x00, 0x01, ) "
        "IO (Decode16, 0x0066, 0x0066, 0x00, 0x01, ) })");
    // Address space 3 is EmbeddedControl, and Arg1 is 1 once its handler is connected. The thermal
    // zones in SSDT2 test ECOK before they read a register.
    asl("Method (_REG, 2, NotSerialized) { If ((Arg0 == 0x03)) { ECOK = Arg1 } }");
    asl("OperationRegion (ECOR, EmbeddedControl, Zero, 0xFF)");
    asl("Field (ECOR, ByteAcc, Lock, Preserve)");
    asl("{");
    for (int i = 0; i < kEcFields; ++i)
        asl("E%03X,   %d%s", i, i % 4 == 0 ? 16 : 8, i + 1 < kEcFields ? "," : "");
    asl("}");
    for (int q = 0; q < 16; ++q)
        asl("Method (_Q%02X, 0, NotSerialized) { Notify (\\_SB.PCI0.LPCB.EC0_.BAT0, 0x80) }", q);
    asl("Device (BAT0)");
    asl("{");
    asl("Name (_HID, EisaId (\"PNP0C0A\"))");
    asl("Name (_UID, One)");
    asl("Name (_PCL, Package (0x01) {\\_SB})");
    // E001 serves as a shared status byte: bit 0 is the battery, bit 1 the adapter in _PSR and bit
    // 2 the lid in _LID.
    asl("Method (_STA, 0, NotSerialized) { If ((E001 & One)) { Return (0x1F) } Return (0x0F) }");
    asl("Name (PBIF, Package (0x0D) {One, 0x1770, 0x1770, One, 0x2B5C, 0x0258, 0x012C, 0x3C, "
        "0x3C, \"BAT0\", \"0001\", \"LION\", \"Orbisk\"})");
    asl("Method (_BIF, 0, NotSerialized) { PBIF[One] = E004 Return (PBIF) }");
    asl("Method (_BST, 0, Serialized)");
    asl("{");
    asl("Name (PBST, Package (0x04) {Zero, Zero, Zero, Zero})");
    asl("PBST[Zero] = E002");
    asl("PBST[One] = E008");
    asl("PBST[0x02] = E00C");
    asl("PBST[0x03] = E010");
    asl("Return (PBST)");
    asl("}");
    asl("}");
    asl("Device (ADP1)");
    asl("{");
    asl("Name (_HID, \"ACPI0003\")");
    asl("Method (_PSR, 0, NotSerialized) { Return ((E001 >> One) & One) }");
    asl("Name (_PCL, Package (0x01) {\\_SB})");
    asl("}");
    asl("Device (LID0)");
    asl("{");
    asl("Name (_HID, EisaId (\"PNP0C0D\"))");
    asl("Method (_LID, 0, NotSerialized) { Return ((E001 >> 0x02) & One) }");
    asl("}");
    asl("}");
}

// A root port with its configuration space, routing and power; 23 objects.
void RootPort(Asl &asl, int port) {
    asl("Device (RP%02X)", port);
    asl("{");
    asl("Name (_ADR, 0x%04X0000)", 0x1C + port / 8);
    asl("OperationRegion (PXCS, PCI_Config, Zero, 0x0100)");
    asl("Field (PXCS, AnyAcc, NoLock, Preserve)");
    asl("{");
    asl("VDID,   32,");
    asl("Offset (0x50),");
    // Unnamed entries skip bits: L0SE is bit 0 at 0x50, three bits are passed over, and LDIS is
    // bit 4. Changing one width shifts every field up to the next Offset.
    asl("L0SE,   1,");
    asl("    ,   3,");
    asl("LDIS,   1,");
    asl("Offset (0x52),");
    asl("    ,   13,");
    asl("LASX,   1,");
    asl("Offset (0x5A),");
    asl("ABPX,   1,");
    asl("    ,   2,");
    asl("PDCX,   1,");
    asl("Offset (0xE2),");
    asl("    ,   2,");
    asl("L23E,   1,");
    asl("L23R,   1");
    asl("}");
    // A PCI function that is not there reads as all ones, so the port then reports itself absent.
    asl("Method (_STA, 0, NotSerialized) { If ((VDID == 0xFFFFFFFF)) { Return (Zero) } "
        "Return (0x0F) }");
    asl("Name (_PRW, Package (0x02) {0x09, 0x04})");
    asl("Method (_PS0, 0, Serialized) { L23R = One Local0 = 0x10 While (Local0) { Local0-- } }");
    asl("Method (_PS3, 0, Serialized) { L23E = One }");
    asl("Name (PRTP, Package (0x04)");
    asl("{");
    // Four pins step through GSIs 16 to 23 and wrap: port 5 gives 21, 22, 23 and 16.
    for (int pin = 0; pin < 4; ++pin)
        asl("Package (0x04) {0xFFFF, 0x%02X, Zero, 0x%02X}%s", pin, 16 + (port + pin) % 8,
            pin < 3 ? "," : "");
    asl("})");
    asl("Method (_PRT, 0, NotSerialized) { Return (PRTP) }");
    Dsm(asl);
    asl("Device (PXSX)");
    asl("{");
    asl("Name (_ADR, Zero)");
    asl("Name (_PRW, Package (0x02) {0x09, 0x04})");
    asl("Method (_RMV, 0, NotSerialized) { Return (Zero) }");
    asl("}");
    asl("}");
}

bool WriteDsdt(const std::string &dir) {
    Asl asl(dir + "/bench_dsdt.asl");
    if (!asl.ok()) return false;
    asl("// The tables benchmark's DSDT: written by bench_tables_asl.");
    asl("DefinitionBlock (\"\", \"DSDT\", 2, \"ORBISK\", \"BENCHDST\", 0x00000001)");
    asl("{");
    // The NVS fields come first and at root level, since nearly everything after them refers to
    // \Gxxx names.
    Nvs(asl);
    Processors(asl);
    asl("Scope (\\_SB)");
    asl("{");
    asl("Method (_INI, 0, NotSerialized) { TBD0 = 0x12345678 TBW0 = OSYS }");
    asl("Device (PCI0)");
    asl("{");
    HostBridge(asl);
    asl("Device (LPCB)");
    asl("{");
    asl("Name (_ADR, 0x001F0000)");
    Links(asl);
    EmbeddedController(asl);
    for (int i = 0; i < kLpcDevices; ++i)
        GeneralDevice(asl, "L", i, i);
    asl("}");
    for (int p = 0; p < kRootPorts; ++p)
        RootPort(asl, p);
    for (int c = 0; c < kSerialControllers; ++c) {
        asl("Device (I2C%d)", c);
        asl("{");
        asl("Name (_ADR, 0x0015%04X)", c);
        asl("Name (_UID, 0x%02X)", c);
        asl("Method (_STA, 0, NotSerialized) { Return (0x0F) }");
        asl("Method (_PS0, 0, NotSerialized) {}");
        asl("Method (_PS3, 0, NotSerialized) {}");
        asl("}");
    }
    asl("}");
    // n restarts at 0 for the names D000 onwards, while uid carries on after the LPC devices so
    // that the addresses stay apart.
    for (int i = 0; i < kBusDevices; ++i)
        GeneralDevice(asl, "D", i, kLpcDevices + i);
    asl("Device (PWRB) { Name (_HID, EisaId (\"PNP0C0C\")) Name (_UID, 0xAA) }");
    asl("Device (SLPB) { Name (_HID, EisaId (\"PNP0C0E\")) }");
    asl("PowerResource (PUBS, 0x00, 0x0000)");
    asl("{");
    asl("Name (PSTA, One)");
    asl("Method (_STA, 0, NotSerialized) { Return (PSTA) }");
    asl("Method (_ON, 0, NotSerialized) { PSTA = One }");
    asl("Method (_OFF, 0, NotSerialized) { PSTA = Zero }");
    asl("}");
    asl("}");
    asl("Scope (\\_TZ)");
    asl("{");
    asl("Name (TZTP, 0x0BB8)");
    asl("}");
    asl("Scope (\\_GPE)");
    asl("{");
    // The modulo keeps each Notify on a port that exists, even with fewer than 16 root ports.
    for (int g = 0; g < 16; ++g)
        asl("Method (_L%02X, 0, NotSerialized) { Notify (\\_SB.PCI0.RP%02X, 0x02) }", g,
            g % kRootPorts);
    asl("}");
    asl("}");
    return true;
}

// Processor power and performance control, as a CPU SSDT gives them.
bool WriteCpuSsdt(const std::string &dir) {
    Asl asl(dir + "/bench_ssdt1.asl");
    if (!asl.ok()) return false;
    asl("// The tables benchmark's CPU SSDT: written by bench_tables_asl.");
    asl("DefinitionBlock (\"\", \"SSDT\", 2, \"ORBISK\", \"BENCHCPU\", 0x00003000)");
    asl("{");
    // Each table is compiled on its own, so names from the DSDT have to be declared here with
    // their types. \_PR_ and \_PR are the same name, as short segments are padded with
    // underscores.
    for (int i = 0; i < kCpus; ++i)
        asl("External (\\_PR_.%s, ProcessorObj)", Name("CPU", i).c_str());
    asl("External (\\G001, FieldUnitObj)");
    for (int i = 0; i < kCpus; ++i) {
        asl("Scope (\\_PR.%s)", Name("CPU", i).c_str());
        asl("{");
        asl("Name (_PCT, Package (0x02)");
        asl("{");
        asl("ResourceTemplate () { Register (FFixedHW, 0x00, 0x00, 0x0000000000000000,,) },");
        asl("ResourceTemplate () { Register (FFixedHW, 0x00, 0x00, 0x0000000000000000,,) }");
        asl("})");
        asl("Name (_PSS, Package (0x10)");
        asl("{");
        // States run from fastest to slowest, as _PSS requires: s = 0 is 3400 MHz at 35000 mW, s =
        // 15 is 1150 MHz at 8000 mW. The count has to match Package (0x10), and beyond 20 states
        // the power would turn negative.
        for (int s = 0; s < 16; ++s)
            asl("Package (0x06) {0x%08X, 0x%08X, 0x0000000A, 0x0000000A, 0x%08X, 0x%08X}%s",
                3400 - s * 150, 35000 - s * 1800, 0x2200 - s * 0x100, 0x2200 - s * 0x100,
                s < 15 ? "," : "");
        asl("})");
        asl("Method (_PPC, 0, NotSerialized) { Return (\\G001) }");
        // All CPUs are put in domain 0, with the processor count as the last element.
        asl("Name (_PSD, Package (0x01) { Package (0x05) {0x05, Zero, Zero, 0xFC, 0x%02X} })",
            kCpus);
        asl("Method (_CST, 0, NotSerialized)");
        asl("{");
        asl("Return (Package (0x03)");
        asl("{");
        // The leading element is the number of C-states, so the package has one element more than
        // there are states. The second state's port, 0x1814, is the P_BLK base 0x1810 plus 4,
        // where the legacy C2 register sits.
        asl("0x02,");
        asl("Package (0x04) { ResourceTemplate () { Register (FFixedHW, 0x01, 0x02, "
            "0x0000000000000000, 0x01,) }, One, One, 0x03E8 },");
        asl("Package (0x04) { ResourceTemplate () { Register (SystemIO, 0x08, 0x00, "
            "0x0000000000001814,,) }, 0x02, 0x50, 0x01F4 }");
        asl("})");
        asl("}");
        asl("Name (_TPC, Zero)");
        asl("Name (_PTC, Package (0x02)");
        asl("{");
        asl("ResourceTemplate () { Register (FFixedHW, 0x00, 0x00, 0x0000000000000000,,) },");
        asl("ResourceTemplate () { Register (FFixedHW, 0x00, 0x00, 0x0000000000000000,,) }");
        asl("})");
        asl("Name (_TSS, Package (0x04)");
        asl("{");
        // Four throttling steps of 100, 75, 50 and 25 percent, with control values 0x1F, 0x1B,
        // 0x17 and 0x13; a fifth step would reach 0 percent.
        for (int t = 0; t < 4; ++t)
            asl("Package (0x05) {0x%02X, 0x%04X, Zero, 0x%02X, Zero}%s", 100 - t * 25,
                1000 - t * 250, 0x1F - t * 4, t < 3 ? "," : "");
        asl("})");
        asl("Name (_TSD, Package (0x01) { Package (0x05) {0x05, Zero, Zero, 0xFC, 0x%02X} })",
            kCpus);
        asl("Method (_OST, 3, Serialized) { \\G001 = Arg1 }");
        asl("}");
    }
    asl("}");
    return true;
}

// Endpoint devices behind every root port, and the thermal zones.
bool WritePortSsdt(const std::string &dir) {
    Asl asl(dir + "/bench_ssdt2.asl");
    if (!asl.ok()) return false;
    asl("// The tables benchmark's device and thermal SSDT: written by bench_tables_asl.");
    asl("DefinitionBlock (\"\", \"SSDT\", 2, \"ORBISK\", \"BENCHPRT\", 0x00001000)");
    asl("{");
    for (int p = 0; p < kRootPorts; ++p)
        asl("External (\\_SB_.PCI0.RP%02X, DeviceObj)", p);
    for (int i = 0; i < kCpus; ++i)
        asl("External (\\_PR_.%s, ProcessorObj)", Name("CPU", i).c_str());
    asl("External (\\_SB_.PCI0.LPCB.EC0_.E020, FieldUnitObj)");
    asl("External (\\_SB_.PCI0.LPCB.EC0_.ECOK, IntObj)");
    asl("External (\\G000, FieldUnitObj)");
    // GeneralDevice picks its fields by number, so the whole NVS list is declared rather than only
    // the ones in use.
    for (int i = 0; i < kNvsFields; ++i)
        asl("External (\\G%03X, FieldUnitObj)", i);
    for (int p = 0; p < kRootPorts; ++p) {
        asl("Scope (\\_SB.PCI0.RP%02X)", p);
        asl("{");
        // The number runs on across ports, so kinds and NVS fields keep varying: port 1 starts at
        // E006 with uid 0x206.
        for (int d = 0; d < kPortDevices; ++d)
            GeneralDevice(asl, "E", p * kPortDevices + d, 0x200 + p * kPortDevices + d);
        asl("}");
    }
    asl("Scope (\\_TZ)");
    asl("{");
    for (int z = 0; z < kZones; ++z) {
        asl("ThermalZone (TZ%02X)", z);
        asl("{");
        // ACPI temperatures are tenths of a kelvin: 2982 is 25.0 °C, and each zone starts one
        // degree higher. The limits below have to keep their order: _AC1 at 72.4 °C, _AC0 at 82.4,
        // _PSV at 90, _HOT at 98 and _CRT at 100.
        asl("Name (TBAS, 0x%04X)", 2982 + z * 10);
        asl("Method (_TMP, 0, Serialized)");
        asl("{");
        // The register counts whole degrees, so it is multiplied by 10. Until ECOK is set, the
        // zone gives its base value and leaves the controller alone.
        asl("If (\\_SB.PCI0.LPCB.EC0_.ECOK) { Return ((TBAS + (\\_SB.PCI0.LPCB.EC0_.E020 * 0x0A))) "
            "}");
        asl("Return (TBAS)");
        asl("}");
        asl("Method (_CRT, 0, NotSerialized) { Return (0x0E94) }");
        asl("Method (_HOT, 0, NotSerialized) { Return (0x0E80) }");
        asl("Method (_PSV, 0, NotSerialized) { Return (0x0E30) }");
        asl("Name (_AC0, 0x0DE4)");
        asl("Name (_AC1, 0x0D80)");
        asl("Name (_AL0, Package (0x01) {\\_SB.PCI0.LPCB.EC0_})");
        asl("Name (_AL1, Package (0x01) {\\_SB.PCI0.LPCB.EC0_})");
        asl("Name (_PSL, Package (0x%02X)", kCpus);
        asl("{");
        for (int i = 0; i < kCpus; ++i)
            asl("\\_PR.%s%s", Name("CPU", i).c_str(), i + 1 < kCpus ? "," : "");
        asl("})");
        asl("Name (_TC1, 0x02)");
        asl("Name (_TC2, 0x05)");
        asl("Name (_TSP, 0x%02X)", 0x32 + z);
        asl("Name (_TZP, Zero)");
        asl("Method (_SCP, 1, Serialized) { TBAS = (TBAS + Arg0) }");
        asl("}");
    }
    asl("}");
    asl("}");
    return true;
}

// Devices on the serial buses: each a general device with a bus connection.
bool WriteSerialSsdt(const std::string &dir) {
    Asl asl(dir + "/bench_ssdt3.asl");
    if (!asl.ok()) return false;
    asl("// The tables benchmark's serial-bus SSDT: written by bench_tables_asl.");
    asl("DefinitionBlock (\"\", \"SSDT\", 2, \"ORBISK\", \"BENCHI2C\", 0x00001000)");
    asl("{");
    for (int c = 0; c < kSerialControllers; ++c)
        asl("External (\\_SB_.PCI0.I2C%d, DeviceObj)", c);
    asl("External (\\G000, FieldUnitObj)");
    for (int c = 0; c < kSerialControllers; ++c) {
        asl("Scope (\\_SB.PCI0.I2C%d)", c);
        asl("{");
        for (int d = 0; d < kSerialDevices; ++d) {
            // Numbering runs across controllers, so names and _UID values stay unique, while bus
            // addresses restart at 0x10 on each controller because every one is a bus of its own.
            int n = c * kSerialDevices + d;
            asl("Device (%s)", Name("S", n).c_str());
            asl("{");
            asl("Name (_HID, \"%s\")", d % 2 ? "ELAN0001" : "INT34C5");
            asl("Name (_CID, \"PNP0C50\")");
            asl("Name (_UID, 0x%02X)", n);
            asl("Name (_DDN, \"Bus device %d\")", n);
            // _PS0 and _PS3 keep the power state in bit 7, so the address has to stay below 0x80;
            // the highest here is 0x10 + 29 = 0x2D.
            asl("Name (SADR, 0x%02X)", 0x10 + d);
            asl("Method (_STA, 0, NotSerialized) { If ((\\G000 == 0xFFFF)) { Return (Zero) } "
                "Return (0x0F) }");
            asl("Method (_CRS, 0, Serialized)");
            asl("{");
            asl("Name (SBFB, ResourceTemplate ()");
            asl("{");
            // The path is escaped twice: four backslashes here become two in the ASL file, which
            // its compiler reads as one.
            asl("I2cSerialBusV2 (0x%04X, ControllerInitiated, 0x00061A80, AddressingMode7Bit, "
                "\"\\\\_SB.PCI0.I2C%d\", 0x00, ResourceConsumer, , Exclusive, )",
                0x10 + d, c);
            asl("})");
            asl("Name (SBFI, ResourceTemplate ()");
            asl("{");
            asl("Interrupt (ResourceConsumer, Level, ActiveLow, Exclusive, , , ) {0x%08X}",
                0x30 + n % 64);
            asl("})");
            // Joining has to go through ConcatenateResTemplate, which drops the first template's
            // end tag and writes a single new one; a plain buffer join would end the list after
            // the bus connection.
            asl("Return (ConcatenateResTemplate (SBFB, SBFI))");
            asl("}");
            asl("Method (_PS0, 0, Serialized) { SADR |= 0x80 }");
            asl("Method (_PS3, 0, Serialized) { SADR &= 0x7F }");
            Dsm(asl);
            asl("}");
        }
        asl("}");
    }
    asl("}");
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        fputs("usage: bench_tables_asl OUTDIR\n", stderr);
        return 2;
    }
    std::string dir = argv[1];
    // The || chain skips the remaining files after a failure, but those already written stay.
    // OUTDIR has to exist beforehand, because opening a file does not create its folder.
    if (!WriteDsdt(dir) || !WriteCpuSsdt(dir) || !WritePortSsdt(dir) || !WriteSerialSsdt(dir)) {
        fprintf(stderr, "bench_tables_asl: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
