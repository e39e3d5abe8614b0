// The simulated ACPI machine behind kovra32.h, and the builder that tests and
// the built-in machines use to describe one. Orbisk itself never includes this.
#pragma once

#include "platform/kovra/kovra32.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// A walk callback's answer: skip this object's subtree and go on.
#ifndef AE_CTRL_DEPTH
#define AE_CTRL_DEPTH ((ACPI_STATUS)0x4006)
#endif

namespace kovra {

// PM-timer rate in ticks per second.
constexpr uint64_t kTimerHz = 3579545;

// A data value: what a data object holds and what a method returns.
struct Value {
    uint32_t type = ACPI_TYPE_INTEGER; // ACPI_TYPE_INTEGER, _STRING, _BUFFER, _PACKAGE, _PROCESSOR,
                                       // or ANY for a reference
    uint64_t integer = 0;              // Integer value, or the referenced handle for ANY
    std::string string;
    std::vector<uint8_t> buffer;
    std::vector<Value> package;
    uint32_t procId = 0, pblkAddress = 0, pblkLength = 0;

    static Value Int(uint64_t v);
    static Value Str(std::string s);
    static Value Buf(std::vector<uint8_t> bytes);
    static Value Pkg(std::vector<Value> elements);
    static Value Ref(ACPI_HANDLE handle); // a named-object reference inside a package
    static Value Proc(uint32_t procId, uint32_t pblkAddress, uint32_t pblkLength);
};

// A method body: the arguments in, the result out; a non-zero status fails the call.
// A method that returns nothing leaves hasResult false.
struct MethodCall {
    std::vector<Value> args;
    Value result;
    bool hasResult = true;
};
using MethodBody = std::function<ACPI_STATUS(MethodCall &call)>;

// Faults a test can switch on.
struct Faults {
    ACPI_STATUS openStatus = AE_OK;          // OpenSession result (0xC0000001, 110, other)
    ACPI_STATUS resolutionStatus = AE_OK;    // AcpiGetTimerResolution result
    ACPI_STATUS timerStatus = AE_OK;         // AcpiGetTimer result
    ACPI_STATUS getThrottlingStatus = AE_OK; // GetThrottling result
    ACPI_STATUS walkStatus = AE_OK;          // status AcpiWalkNameSpace gives after a full walk
    ACPI_STATUS uptimeStatus = AE_OK;        // AcpiGetUpTime result
};

struct Versions {
    uint32_t psdMajor = 1, psdMinor = 20;
    uint32_t addMajor = 1, addMinor = 20;
    uint32_t dllMajor = 1, dllMinor = 20;
};

class Machine {
  public:
    Machine();
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    // Namespace building. parent 0 or ACPI_ROOT_OBJECT means the root. Names are
    // the four characters of an ACPI name segment ("_SB_", "PCI0"). Handles
    // are stable for the life of the machine and never 0 or ACPI_ROOT_OBJECT.
    ACPI_HANDLE AddObject(ACPI_HANDLE parent, const char *name,
                          uint32_t type);                        // device, scope, mutex, ...
    ACPI_HANDLE AddScope(ACPI_HANDLE parent, const char *name);  // type 27
    ACPI_HANDLE AddDevice(ACPI_HANDLE parent, const char *name); // type 6
    ACPI_HANDLE AddData(ACPI_HANDLE parent, const char *name,
                        const Value &value); // type from value
    ACPI_HANDLE AddInteger(ACPI_HANDLE parent, const char *name, uint64_t v);
    ACPI_HANDLE AddString(ACPI_HANDLE parent, const char *name, const std::string &s);
    ACPI_HANDLE AddBuffer(ACPI_HANDLE parent, const char *name, const std::vector<uint8_t> &b);
    ACPI_HANDLE AddPackage(ACPI_HANDLE parent, const char *name, const std::vector<Value> &e);
    ACPI_HANDLE AddProcessor(ACPI_HANDLE parent, const char *name, uint32_t procId,
                             uint32_t pblkAddress, uint32_t pblkLength);
    ACPI_HANDLE AddThermalZone(ACPI_HANDLE parent, const char *name);
    ACPI_HANDLE AddMethod(ACPI_HANDLE parent, const char *name, uint32_t argCount, MethodBody body);
    // A method with a fixed result.
    ACPI_HANDLE AddMethodReturning(ACPI_HANDLE parent, const char *name, uint32_t argCount,
                                   const Value &result);
    // A method that always fails with the given status.
    ACPI_HANDLE AddFailingMethod(ACPI_HANDLE parent, const char *name, uint32_t argCount,
                                 ACPI_STATUS status);
    // A field unit, buffer field or region/bank/index field (type 5, 14, 17, 18
    // or 19) whose reads give `value` (change it with SetValue).
    ACPI_HANDLE AddField(ACPI_HANDLE parent, const char *name, uint32_t type, uint64_t value);

    // Replace a data object's value (for values that change between reads). On
    // a field or processor it replaces what reads give; on a method, its result.
    void SetValue(ACPI_HANDLE object, const Value &value);
    // Look up "\_SB_.PCI0.LPCB" (absolute) or a name relative to `scope`.
    ACPI_HANDLE Find(const char *path, ACPI_HANDLE scope = ACPI_ROOT_OBJECT) const;
    // Fails every AcpiGetObjectInfo / AcpiGetName on this object.
    void FailInfo(ACPI_HANDLE object, ACPI_STATUS status);
    void FailName(ACPI_HANDLE object, ACPI_STATUS status);

    // Driver state.
    Versions versions;
    uint32_t irq = 9;
    uint32_t psdStart = 0x1A2B0000, addStart = 0x1A3C0000;
    uint32_t timerBits = 24;
    // PM-timer ticks the machine had run before it was created (its pretend
    // boot): the timer and the uptime counters count on from here.
    uint64_t bootTicks = (2 * 3600 + 13 * 60) * kTimerHz;
    Faults faults;
    // Timer readings to hand out before the clock takes over (tests of the
    // wrap arithmetic). Each AcpiGetTimer takes the front one.
    std::vector<uint32_t> timerReadings;
    // Uptime counters to hand out instead of the clock-derived ones.
    bool uptimeFixed = false;
    uint64_t uptimeCalls = 0;
    uint32_t uptimeTicks = 0;
    // Throttling per processor ID: percent (0 = off) and duty width in bits.
    void SetThrottlingState(uint32_t procId, uint32_t percent, uint8_t dutyWidth);
    uint32_t ThrottlingPercent(uint32_t procId) const;
    int setThrottlingCalls = 0;
    int openSessions = 0; // sessions open now

    // The namespace, the driver's inside state and the evaluator (machine_impl.h).
    struct Impl;

  private:
    std::unique_ptr<Impl> impl;
    friend Impl &Inside(Machine &machine);
};

// The machine that the library operations work on. A fresh empty machine is
// installed at start; Install replaces it (tests build their own). Every
// library call holds a share of the machine it started on, so a monitor
// thread may still evaluate on a machine that Install has just replaced. The
// machine Current gives stays alive for the calling thread until that thread
// asks again or installs another.
Machine &Current();
void Install(std::unique_ptr<Machine> machine);
// The built-in realistic laptop.
std::unique_ptr<Machine> BuildDefaultMachine();

// ACPI resource-template bytes, as _CRS and _PRS return them, built piece by
// piece. End() appends the end tag with a zero checksum.
class ResourceTemplate {
  public:
    ResourceTemplate &Irq(std::vector<uint8_t> irqs, bool edge = true, bool activeLow = false,
                          bool shared = false);
    ResourceTemplate &
    IrqNoFlags(std::vector<uint8_t> irqs); // the 2-byte form: edge, high, exclusive
    ResourceTemplate &Dma(std::vector<uint8_t> channels, uint8_t type = 0, bool busMaster = false,
                          uint8_t transfer = 0);
    ResourceTemplate &StartDependent(uint8_t compatibility = 0, uint8_t performance = 0);
    ResourceTemplate &StartDependentNoPriority(); // the 1-byte form
    ResourceTemplate &EndDependent();
    ResourceTemplate &Io(bool decode16, uint16_t minimum, uint16_t maximum, uint8_t alignment,
                         uint8_t length);
    ResourceTemplate &FixedIo(uint16_t address, uint8_t length);
    ResourceTemplate &VendorShort(std::vector<uint8_t> bytes);
    ResourceTemplate &VendorLong(std::vector<uint8_t> bytes);
    ResourceTemplate &Memory24(bool writable, uint16_t minimum, uint16_t maximum,
                               uint16_t alignment, uint16_t length); // values in 256-byte units
    ResourceTemplate &Memory32(bool writable, uint32_t minimum, uint32_t maximum,
                               uint32_t alignment, uint32_t length);
    ResourceTemplate &FixedMemory32(bool writable, uint32_t address, uint32_t length);
    ResourceTemplate &Word(uint8_t resourceType, uint16_t granularity, uint16_t minimum,
                           uint16_t maximum, uint16_t translation, uint16_t length);
    ResourceTemplate &DWord(uint8_t resourceType, uint32_t granularity, uint32_t minimum,
                            uint32_t maximum, uint32_t translation, uint32_t length);
    ResourceTemplate &QWord(uint8_t resourceType, uint64_t granularity, uint64_t minimum,
                            uint64_t maximum, uint64_t translation, uint64_t length);
    ResourceTemplate &Interrupt(std::vector<uint32_t> irqs, bool consumer = true, bool edge = false,
                                bool activeLow = true, bool shared = true, int sourceIndex = -1,
                                const std::string &source = "");
    ResourceTemplate &GenericRegister(uint8_t spaceId, uint8_t bitWidth, uint8_t bitOffset,
                                      uint8_t accessSize, uint64_t address);
    ResourceTemplate &Raw(std::vector<uint8_t> bytes); // any bytes, for damaged templates
    std::vector<uint8_t> End();

  private:
    std::vector<uint8_t> bytes_;
};

// Decode resource-template bytes into ACPI_RESOURCE records, in order, end tag
// included. Each record is a byte vector whose first 8 bytes are type and length.
// Gives AE_OK, or AE_AML_* for a damaged template (the records decoded so far stay).
ACPI_STATUS DecodeResourceTemplate(const uint8_t *bytes, size_t length,
                                   std::vector<std::vector<uint8_t>> &records);

} // namespace kovra
