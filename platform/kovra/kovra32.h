// The ACPI service library as Orbisk sees it: operations and records in their
// older fixed-size 32-bit forms. The rest of the program includes only this header.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint32_t ACPI_STATUS;
typedef uint32_t ACPI_HANDLE;
typedef uint32_t ACPI_OBJECT_TYPE;

#define ACPI_ROOT_OBJECT ((ACPI_HANDLE)0xFFFFFFFF)
#define ACPI_UINT32_MAX ((uint32_t)0xFFFFFFFF)
#define ACPI_SINGLE_NAME 1
#define ACPI_FULL_PATHNAME 0

// Status codes, numbered as ACPICA numbers them.
#define AE_OK ((ACPI_STATUS)0x0000)
#define AE_ERROR ((ACPI_STATUS)0x0001)
#define AE_NO_ACPI_TABLES ((ACPI_STATUS)0x0002)
#define AE_NO_NAMESPACE ((ACPI_STATUS)0x0003)
#define AE_NO_MEMORY ((ACPI_STATUS)0x0004)
#define AE_NOT_FOUND ((ACPI_STATUS)0x0005)
#define AE_NOT_EXIST ((ACPI_STATUS)0x0006)
#define AE_ALREADY_EXISTS ((ACPI_STATUS)0x0007)
#define AE_TYPE ((ACPI_STATUS)0x0008)
#define AE_NULL_OBJECT ((ACPI_STATUS)0x0009)
#define AE_NULL_ENTRY ((ACPI_STATUS)0x000A)
#define AE_BUFFER_OVERFLOW ((ACPI_STATUS)0x000B)
#define AE_STACK_OVERFLOW ((ACPI_STATUS)0x000C)
#define AE_STACK_UNDERFLOW ((ACPI_STATUS)0x000D)
#define AE_NOT_IMPLEMENTED ((ACPI_STATUS)0x000E)
#define AE_SUPPORT ((ACPI_STATUS)0x000F)
#define AE_LIMIT ((ACPI_STATUS)0x0010)
#define AE_TIME ((ACPI_STATUS)0x0011)
#define AE_ACQUIRE_DEADLOCK ((ACPI_STATUS)0x0012)
#define AE_RELEASE_DEADLOCK ((ACPI_STATUS)0x0013)
#define AE_NOT_ACQUIRED ((ACPI_STATUS)0x0014)
#define AE_ALREADY_ACQUIRED ((ACPI_STATUS)0x0015)
#define AE_NO_HARDWARE_RESPONSE ((ACPI_STATUS)0x0016)
#define AE_NO_GLOBAL_LOCK ((ACPI_STATUS)0x0017)
#define AE_ABORT_METHOD ((ACPI_STATUS)0x0018)

#define AE_BAD_PARAMETER ((ACPI_STATUS)0x1001)
#define AE_BAD_CHARACTER ((ACPI_STATUS)0x1002)
#define AE_BAD_PATHNAME ((ACPI_STATUS)0x1003)
#define AE_BAD_DATA ((ACPI_STATUS)0x1004)
#define AE_BAD_HEX_CONSTANT ((ACPI_STATUS)0x1005)
#define AE_BAD_OCTAL_CONSTANT ((ACPI_STATUS)0x1006)
#define AE_BAD_DECIMAL_CONSTANT ((ACPI_STATUS)0x1007)
#define AE_MISSING_ARGUMENTS ((ACPI_STATUS)0x1008)
#define AE_BAD_ADDRESS ((ACPI_STATUS)0x1009)

#define AE_BAD_SIGNATURE ((ACPI_STATUS)0x2001)
#define AE_BAD_HEADER ((ACPI_STATUS)0x2002)
#define AE_BAD_CHECKSUM ((ACPI_STATUS)0x2003)
#define AE_BAD_VALUE ((ACPI_STATUS)0x2004)

#define AE_AML_BAD_OPCODE ((ACPI_STATUS)0x3001)
#define AE_AML_NO_OPERAND ((ACPI_STATUS)0x3002)
#define AE_AML_OPERAND_TYPE ((ACPI_STATUS)0x3003)
#define AE_AML_OPERAND_VALUE ((ACPI_STATUS)0x3004)
#define AE_AML_UNINITIALIZED_LOCAL ((ACPI_STATUS)0x3005)
#define AE_AML_UNINITIALIZED_ARG ((ACPI_STATUS)0x3006)
#define AE_AML_UNINITIALIZED_ELEMENT ((ACPI_STATUS)0x3007)
#define AE_AML_NUMERIC_OVERFLOW ((ACPI_STATUS)0x3008)
#define AE_AML_REGION_LIMIT ((ACPI_STATUS)0x3009)
#define AE_AML_BUFFER_LIMIT ((ACPI_STATUS)0x300A)
#define AE_AML_PACKAGE_LIMIT ((ACPI_STATUS)0x300B)
#define AE_AML_DIVIDE_BY_ZERO ((ACPI_STATUS)0x300C)
#define AE_AML_BAD_NAME ((ACPI_STATUS)0x300D)
#define AE_AML_NAME_NOT_FOUND ((ACPI_STATUS)0x300E)
#define AE_AML_INTERNAL ((ACPI_STATUS)0x300F)
#define AE_AML_INVALID_SPACE_ID ((ACPI_STATUS)0x3010)
#define AE_AML_STRING_LIMIT ((ACPI_STATUS)0x3011)
#define AE_AML_NO_RETURN_VALUE ((ACPI_STATUS)0x3012)
#define AE_AML_METHOD_LIMIT ((ACPI_STATUS)0x3013)
#define AE_AML_NOT_OWNER ((ACPI_STATUS)0x3014)
#define AE_AML_MUTEX_ORDER ((ACPI_STATUS)0x3015)
#define AE_AML_MUTEX_NOT_ACQUIRED ((ACPI_STATUS)0x3016)
#define AE_AML_INVALID_RESOURCE_TYPE ((ACPI_STATUS)0x3017)
#define AE_AML_INVALID_INDEX ((ACPI_STATUS)0x3018)
#define AE_AML_REGISTER_LIMIT ((ACPI_STATUS)0x3019)
#define AE_AML_NO_WHILE ((ACPI_STATUS)0x301A)
#define AE_AML_ALIGNMENT ((ACPI_STATUS)0x301B)
#define AE_AML_NO_RESOURCE_END_TAG ((ACPI_STATUS)0x301C)
#define AE_AML_BAD_RESOURCE_VALUE ((ACPI_STATUS)0x301D)
#define AE_AML_CIRCULAR_REFERENCE ((ACPI_STATUS)0x301E)

#define AE_CTRL_RETURN_VALUE ((ACPI_STATUS)0x4001)
#define AE_CTRL_PENDING ((ACPI_STATUS)0x4002)
#define AE_CTRL_TERMINATE ((ACPI_STATUS)0x4003)

// What OpenSession adds to ACPICA's codes.
#define KOVRA_WRONG_VERSION ((ACPI_STATUS)0xC0000001)
#define KOVRA_DRIVER_NOT_LOADED ((ACPI_STATUS)110)

// Object type codes, numbered as ACPICA numbers them.
#define ACPI_TYPE_ANY 0
#define ACPI_TYPE_INTEGER 1
#define ACPI_TYPE_STRING 2
#define ACPI_TYPE_BUFFER 3
#define ACPI_TYPE_PACKAGE 4
#define ACPI_TYPE_FIELD_UNIT 5
#define ACPI_TYPE_DEVICE 6
#define ACPI_TYPE_EVENT 7
#define ACPI_TYPE_METHOD 8
#define ACPI_TYPE_MUTEX 9
#define ACPI_TYPE_REGION 10
#define ACPI_TYPE_POWER 11
#define ACPI_TYPE_PROCESSOR 12
#define ACPI_TYPE_THERMAL 13
#define ACPI_TYPE_BUFFER_FIELD 14
#define ACPI_TYPE_DDB_HANDLE 15
#define ACPI_TYPE_DEBUG_OBJECT 16
#define ACPI_TYPE_LOCAL_REGION_FIELD 17
#define ACPI_TYPE_LOCAL_BANK_FIELD 18
#define ACPI_TYPE_LOCAL_INDEX_FIELD 19
#define ACPI_TYPE_LOCAL_REFERENCE 20
#define ACPI_TYPE_LOCAL_ALIAS 21
#define ACPI_TYPE_LOCAL_METHOD_ALIAS 22
#define ACPI_TYPE_LOCAL_NOTIFY 23
#define ACPI_TYPE_LOCAL_ADDRESS_HANDLER 24
#define ACPI_TYPE_LOCAL_RESOURCE 25
#define ACPI_TYPE_LOCAL_RESOURCE_FIELD 26
#define ACPI_TYPE_LOCAL_SCOPE 27

// One evaluation result or argument: 16 bytes. A reference to a named object
// (a _PRT source, an _AL0 entry) arrives as type Any with the handle in Integer.Value.
typedef union ACPI_OBJECT {
    uint32_t Type;
    struct {
        uint32_t Type;
        uint32_t Reserved;
        uint64_t Value;
    } Integer;
    struct {
        uint32_t Type;
        uint32_t Length;
        char *Pointer;
    } String;
    struct {
        uint32_t Type;
        uint32_t Length;
        uint8_t *Pointer;
    } Buffer;
    struct {
        uint32_t Type;
        uint32_t Count;
        union ACPI_OBJECT *Elements;
    } Package;
    struct {
        uint32_t Type;
        uint32_t ProcId;
        uint32_t PblkAddress;
        uint32_t PblkLength;
    } Processor;
} ACPI_OBJECT;

static_assert(sizeof(ACPI_OBJECT) == 16);
static_assert(offsetof(ACPI_OBJECT, Integer.Value) == 8);
static_assert(offsetof(ACPI_OBJECT, String.Length) == 4);
static_assert(offsetof(ACPI_OBJECT, String.Pointer) == 8);
static_assert(offsetof(ACPI_OBJECT, Package.Count) == 4);
static_assert(offsetof(ACPI_OBJECT, Package.Elements) == 8);
static_assert(offsetof(ACPI_OBJECT, Processor.ProcId) == 4);
static_assert(offsetof(ACPI_OBJECT, Processor.PblkAddress) == 8);
static_assert(offsetof(ACPI_OBJECT, Processor.PblkLength) == 12);

typedef struct ACPI_OBJECT_LIST {
    uint32_t Count;
    ACPI_OBJECT *Pointer;
} ACPI_OBJECT_LIST;

// Caller-owned result area: Length is its size on the way in, bytes used (or
// needed, with AE_BUFFER_OVERFLOW) on the way out.
typedef struct ACPI_BUFFER {
    uint32_t Length;
    void *Pointer;
} ACPI_BUFFER;

// Valid bits of ACPI_DEVICE_INFO.
#define ACPI_VALID_STA 0x01
#define ACPI_VALID_ADR 0x02
#define ACPI_VALID_HID 0x04
#define ACPI_VALID_UID 0x08
#define ACPI_VALID_CID 0x10
#define ACPI_VALID_SXDS 0x20

#define ACPI_DEVICE_ID_LENGTH 9
#define ACPI_MAX_CID 63

// The 624-byte object-information block. Its layout is part of the snapshot file.
typedef struct ACPI_DEVICE_INFO {
    uint32_t Type;
    char Name[4];
    uint32_t Valid;
    uint32_t CurrentStatus;
    uint64_t Address;
    char HardwareId[ACPI_DEVICE_ID_LENGTH];
    char UniqueId[ACPI_DEVICE_ID_LENGTH];
    uint8_t HighestDstates[4];
    uint32_t CompatibilityIdCount;
    char CompatibilityId[ACPI_MAX_CID][ACPI_DEVICE_ID_LENGTH];
} ACPI_DEVICE_INFO;

static_assert(sizeof(ACPI_DEVICE_INFO) == 624);
static_assert(offsetof(ACPI_DEVICE_INFO, Name) == 4);
static_assert(offsetof(ACPI_DEVICE_INFO, Valid) == 8);
static_assert(offsetof(ACPI_DEVICE_INFO, CurrentStatus) == 12);
static_assert(offsetof(ACPI_DEVICE_INFO, Address) == 16);
static_assert(offsetof(ACPI_DEVICE_INFO, HardwareId) == 24);
static_assert(offsetof(ACPI_DEVICE_INFO, UniqueId) == 33);
static_assert(offsetof(ACPI_DEVICE_INFO, HighestDstates) == 42);
static_assert(offsetof(ACPI_DEVICE_INFO, CompatibilityIdCount) == 48);
static_assert(offsetof(ACPI_DEVICE_INFO, CompatibilityId) == 52);

// Resource descriptor records, as WalkResources delivers them: packed, a type
// and the whole record's length, then the type's fields.
#define ACPI_RSTYPE_IRQ 0
#define ACPI_RSTYPE_DMA 1
#define ACPI_RSTYPE_START_DPF 2
#define ACPI_RSTYPE_END_DPF 3
#define ACPI_RSTYPE_IO 4
#define ACPI_RSTYPE_FIXED_IO 5
#define ACPI_RSTYPE_VENDOR 6
#define ACPI_RSTYPE_END_TAG 7
#define ACPI_RSTYPE_MEM24 8
#define ACPI_RSTYPE_MEM32 9
#define ACPI_RSTYPE_FIXED_MEM32 10
#define ACPI_RSTYPE_ADDRESS16 11
#define ACPI_RSTYPE_ADDRESS32 12
#define ACPI_RSTYPE_ADDRESS64 13
#define ACPI_RSTYPE_GENERIC_REGISTER 14
#define ACPI_RSTYPE_EXT_IRQ 15
#define ACPI_RSTYPE_FIXED_DMA 16
#define ACPI_RSTYPE_EXT_ADDRESS64 17
#define ACPI_RSTYPE_GPIO 18
#define ACPI_RSTYPE_PIN_FUNCTION 19
#define ACPI_RSTYPE_SERIAL_BUS 20
#define ACPI_RSTYPE_PIN_CONFIG 21
#define ACPI_RSTYPE_PIN_GROUP 22
#define ACPI_RSTYPE_PIN_GROUP_FUNCTION 23
#define ACPI_RSTYPE_PIN_GROUP_CONFIG 24
#define ACPI_RSTYPE_CLOCK_INPUT 25

// The bus of a serial bus record.
#define ACPI_SERIAL_BUS_I2C 1
#define ACPI_SERIAL_BUS_SPI 2
#define ACPI_SERIAL_BUS_UART 3
#define ACPI_SERIAL_BUS_CSI2 4

#pragma pack(push, 1)
typedef struct ACPI_RESOURCE_IRQ {
    uint8_t EdgeLevel;       // trigger mode: 1 edge, 0 level
    uint8_t ActiveHighLow;   // polarity: 0 high, 1 low
    uint8_t SharedExclusive; // 1 sharable
    uint8_t NumberOfInterrupts;
    uint8_t Interrupts[1]; // NumberOfInterrupts bytes
} ACPI_RESOURCE_IRQ;

typedef struct ACPI_RESOURCE_DMA {
    uint8_t Type;
    uint8_t BusMaster;
    uint8_t Transfer;
    uint8_t NumberOfChannels;
    uint8_t Channels[1]; // NumberOfChannels bytes
} ACPI_RESOURCE_DMA;

typedef struct ACPI_RESOURCE_START_DPF {
    uint8_t CompatibilityPriority;
    uint8_t PerformanceRobustness;
} ACPI_RESOURCE_START_DPF;

typedef struct ACPI_RESOURCE_IO {
    uint8_t IoDecode; // 1: 16-bit decode, 0: 10-bit
    uint16_t Minimum;
    uint16_t Maximum;
    uint8_t Alignment;
    uint8_t AddressLength;
} ACPI_RESOURCE_IO;

typedef struct ACPI_RESOURCE_FIXED_IO {
    uint16_t Address;
    uint8_t AddressLength;
} ACPI_RESOURCE_FIXED_IO;

typedef struct ACPI_RESOURCE_VENDOR {
    uint16_t ByteLength;
    uint8_t ByteData[1]; // ByteLength bytes
} ACPI_RESOURCE_VENDOR;

typedef struct ACPI_RESOURCE_MEM24 {
    uint8_t WriteProtect;
    uint16_t Minimum;
    uint16_t Maximum;
    uint16_t Alignment;
    uint16_t AddressLength;
} ACPI_RESOURCE_MEM24;

typedef struct ACPI_RESOURCE_MEM32 {
    uint8_t WriteProtect;
    uint32_t Minimum;
    uint32_t Maximum;
    uint32_t Alignment;
    uint32_t AddressLength;
} ACPI_RESOURCE_MEM32;

typedef struct ACPI_RESOURCE_FIXED_MEM32 {
    uint8_t WriteProtect;
    uint32_t Address;
    uint32_t AddressLength;
} ACPI_RESOURCE_FIXED_MEM32;

// Resource type of an address space: 0 memory, 1 I/O, 2 bus number range.
typedef struct ACPI_RESOURCE_ADDRESS16 {
    uint8_t ResourceType;
    uint16_t Minimum;
    uint16_t AddressLength;
    uint8_t ProducerConsumer;
    uint8_t Decode;
    uint8_t MinAddressFixed;
    uint8_t MaxAddressFixed;
    uint8_t TypeSpecific;
    uint16_t Granularity;
    uint16_t Maximum;
    uint16_t TranslationOffset;
} ACPI_RESOURCE_ADDRESS16;

typedef struct ACPI_RESOURCE_ADDRESS32 {
    uint8_t ResourceType;
    uint32_t Minimum;
    uint32_t AddressLength;
    uint8_t ProducerConsumer;
    uint8_t Decode;
    uint8_t MinAddressFixed;
    uint8_t MaxAddressFixed;
    uint8_t TypeSpecific;
    uint32_t Granularity;
    uint32_t Maximum;
    uint32_t TranslationOffset;
} ACPI_RESOURCE_ADDRESS32;

typedef struct ACPI_RESOURCE_ADDRESS64 {
    uint8_t ResourceType;
    uint64_t Minimum;
    uint64_t AddressLength;
    uint8_t ProducerConsumer;
    uint8_t Decode;
    uint8_t MinAddressFixed;
    uint8_t MaxAddressFixed;
    uint8_t TypeSpecific;
    uint64_t Granularity;
    uint64_t Maximum;
    uint64_t TranslationOffset;
} ACPI_RESOURCE_ADDRESS64;

typedef struct ACPI_RESOURCE_GENERIC_REGISTER {
    uint8_t SpaceId;
    uint8_t BitWidth;
    uint8_t BitOffset;
    uint8_t AccessSize;
    uint64_t Address;
} ACPI_RESOURCE_GENERIC_REGISTER;

// The resource source string sits behind the interrupt numbers, at
// StringOffset bytes from the start of the whole record (0: none).
typedef struct ACPI_RESOURCE_SOURCE {
    uint8_t Index;
    uint16_t StringLength;
    uint32_t StringOffset;
} ACPI_RESOURCE_SOURCE;

typedef struct ACPI_RESOURCE_EXT_IRQ {
    uint8_t ProducerConsumer;
    uint8_t EdgeLevel;
    uint8_t ActiveHighLow;
    uint8_t SharedExclusive;
    uint8_t NumberOfInterrupts;
    ACPI_RESOURCE_SOURCE ResourceSource;
    uint32_t Interrupts[1]; // NumberOfInterrupts words
} ACPI_RESOURCE_EXT_IRQ;

typedef struct ACPI_RESOURCE_FIXED_DMA {
    uint16_t RequestLine;
    uint16_t Channel;
    uint8_t TransferWidth; // 0 8-bit, 1 16-bit, 2 32-bit ... 5 256-bit
} ACPI_RESOURCE_FIXED_DMA;

typedef struct ACPI_RESOURCE_EXT_ADDRESS64 {
    uint8_t ResourceType;
    uint64_t Minimum;
    uint64_t AddressLength;
    uint8_t ProducerConsumer;
    uint8_t Decode;
    uint8_t MinAddressFixed;
    uint8_t MaxAddressFixed;
    uint8_t TypeSpecific;
    uint64_t Granularity;
    uint64_t Maximum;
    uint64_t TranslationOffset;
    uint8_t RevisionId;
    uint64_t TypeSpecificAttributes;
} ACPI_RESOURCE_EXT_ADDRESS64;

// The records of the connection and pin descriptors keep their variable parts
// (resource source and label strings, pin tables, vendor data) behind their
// fixed fields, in the order the descriptor has them: each is Length bytes at
// Offset bytes from the start of the whole record, as a resource source string
// is (Length 0 and Offset 0: none). A string is followed by a NUL that Length
// does not count; a pin table is Length / 2 pin numbers of 16 bits each.
typedef struct ACPI_RESOURCE_PART {
    uint16_t Length;
    uint32_t Offset;
} ACPI_RESOURCE_PART;

// GpioInt (connection type 0) and GpioIo (1).
typedef struct ACPI_RESOURCE_GPIO {
    uint8_t RevisionId;
    uint8_t ConnectionType;
    uint8_t ProducerConsumer; // 1 consumer
    uint8_t PinConfig;        // 0 default, 1 pull-up, 2 pull-down, 3 none, 0x80 on vendor
    uint8_t SharedExclusive;  // 1 sharable
    uint8_t WakeCapable;      // interrupt only
    uint8_t EdgeLevel;        // interrupt: 1 edge, 0 level
    uint8_t ActiveHighLow;    // interrupt: 0 high, 1 low, 2 both
    uint8_t IoRestriction;    // I/O: 0 none, 1 input only, 2 output only, 3 preserved
    uint16_t DriveStrength;   // hundredths of a milliampere
    uint16_t DebounceTimeout; // hundredths of a millisecond
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART PinTable;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_GPIO;

typedef struct ACPI_RESOURCE_PIN_FUNCTION {
    uint8_t RevisionId;
    uint8_t SharedExclusive;
    uint8_t PinConfig; // the pull configuration, as for GPIO
    uint16_t FunctionNumber;
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART PinTable;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_PIN_FUNCTION;

// I2C, SPI, UART and CSI-2 connections; BusType says which, and which member
// of Bus holds its fields. Vendor data is what the type data holds beyond them.
typedef struct ACPI_RESOURCE_SERIAL_BUS {
    uint8_t RevisionId;
    uint8_t BusType; // ACPI_SERIAL_BUS_*
    uint8_t ProducerConsumer;
    uint8_t SlaveMode; // 1: the device starts the transfers
    uint8_t ConnectionSharing;
    uint8_t TypeRevisionId;
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART VendorData;
    union {
        struct {
            uint32_t ConnectionSpeed; // Hz
            uint16_t SlaveAddress;
            uint8_t AccessMode; // 1: 10-bit addresses
        } I2c;
        struct {
            uint32_t ConnectionSpeed;
            uint8_t DataBitLength;
            uint8_t ClockPhase;    // 0 first edge, 1 second
            uint8_t ClockPolarity; // 0 low, 1 high
            uint16_t DeviceSelection;
            uint8_t WireMode;       // 0 four wires, 1 three
            uint8_t DevicePolarity; // 0 active low, 1 active high
        } Spi;
        struct {
            uint32_t DefaultBaudRate;
            uint16_t RxFifoSize;
            uint16_t TxFifoSize;
            uint8_t Parity; // 0 none, 1 even, 2 odd, 3 mark, 4 space
            uint8_t LinesEnabled;
            uint8_t FlowControl; // 0 none, 1 hardware, 2 XON/XOFF
            uint8_t StopBits;    // 0 none, 1 one, 2 one and a half, 3 two
            uint8_t DataBits;    // 0 five ... 4 nine
            uint8_t Endian;      // 0 little, 1 big
        } Uart;
        struct {
            uint8_t PhyType; // 0 C-PHY, 1 D-PHY
            uint8_t LocalPortInstance;
        } Csi2;
    } Bus;
} ACPI_RESOURCE_SERIAL_BUS;

typedef struct ACPI_RESOURCE_PIN_CONFIG {
    uint8_t RevisionId;
    uint8_t ProducerConsumer;
    uint8_t SharedExclusive;
    uint8_t PinConfigType;
    uint32_t PinConfigValue;
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART PinTable;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_PIN_CONFIG;

typedef struct ACPI_RESOURCE_PIN_GROUP {
    uint8_t RevisionId;
    uint8_t ProducerConsumer;
    ACPI_RESOURCE_PART PinTable;
    ACPI_RESOURCE_PART ResourceLabel;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_PIN_GROUP;

typedef struct ACPI_RESOURCE_PIN_GROUP_FUNCTION {
    uint8_t RevisionId;
    uint8_t ProducerConsumer;
    uint8_t SharedExclusive;
    uint16_t FunctionNumber;
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART ResourceSourceLabel;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_PIN_GROUP_FUNCTION;

typedef struct ACPI_RESOURCE_PIN_GROUP_CONFIG {
    uint8_t RevisionId;
    uint8_t ProducerConsumer;
    uint8_t SharedExclusive;
    uint8_t PinConfigType;
    uint32_t PinConfigValue;
    ACPI_RESOURCE_SOURCE ResourceSource;
    ACPI_RESOURCE_PART ResourceSourceLabel;
    ACPI_RESOURCE_PART VendorData;
} ACPI_RESOURCE_PIN_GROUP_CONFIG;

typedef struct ACPI_RESOURCE_CLOCK_INPUT {
    uint8_t RevisionId;
    uint8_t Mode;  // 0 fixed frequency, 1 variable
    uint8_t Scale; // 0 Hz, 1 kHz, 2 MHz
    uint16_t FrequencyDivisor;
    uint32_t FrequencyNumerator;
    ACPI_RESOURCE_SOURCE ResourceSource;
} ACPI_RESOURCE_CLOCK_INPUT;

typedef struct ACPI_RESOURCE {
    uint32_t Type;
    uint32_t Length; // the whole record, header included
    union {
        ACPI_RESOURCE_IRQ Irq;
        ACPI_RESOURCE_DMA Dma;
        ACPI_RESOURCE_START_DPF StartDpf;
        ACPI_RESOURCE_START_DPF EndDpf;
        ACPI_RESOURCE_IO Io;
        ACPI_RESOURCE_FIXED_IO FixedIo;
        ACPI_RESOURCE_VENDOR Vendor;
        ACPI_RESOURCE_MEM24 Memory24;
        ACPI_RESOURCE_MEM32 Memory32;
        ACPI_RESOURCE_FIXED_MEM32 FixedMemory32;
        ACPI_RESOURCE_ADDRESS16 Address16;
        ACPI_RESOURCE_ADDRESS32 Address32;
        ACPI_RESOURCE_ADDRESS64 Address64;
        ACPI_RESOURCE_GENERIC_REGISTER GenericRegister;
        ACPI_RESOURCE_EXT_IRQ ExtendedIrq;
        ACPI_RESOURCE_FIXED_DMA FixedDma;
        ACPI_RESOURCE_EXT_ADDRESS64 ExtAddress64;
        ACPI_RESOURCE_GPIO Gpio;
        ACPI_RESOURCE_PIN_FUNCTION PinFunction;
        ACPI_RESOURCE_SERIAL_BUS SerialBus;
        ACPI_RESOURCE_PIN_CONFIG PinConfig;
        ACPI_RESOURCE_PIN_GROUP PinGroup;
        ACPI_RESOURCE_PIN_GROUP_FUNCTION PinGroupFunction;
        ACPI_RESOURCE_PIN_GROUP_CONFIG PinGroupConfig;
        ACPI_RESOURCE_CLOCK_INPUT ClockInput;
    } Data;
} ACPI_RESOURCE;
#pragma pack(pop)

#define ACPI_RESOURCE_HEADER_SIZE 8
static_assert(offsetof(ACPI_RESOURCE, Data) == 8);
static_assert(offsetof(ACPI_RESOURCE, Data.Irq.Interrupts) == 12);
static_assert(offsetof(ACPI_RESOURCE, Data.Dma.Channels) == 12);
static_assert(offsetof(ACPI_RESOURCE, Data.Io.Minimum) == 9);
static_assert(offsetof(ACPI_RESOURCE, Data.Memory32.AddressLength) == 21);
static_assert(offsetof(ACPI_RESOURCE, Data.ExtendedIrq.ResourceSource) == 13);
static_assert(offsetof(ACPI_RESOURCE, Data.ExtendedIrq.Interrupts) == 20);
// 11 extended-interrupt numbers fit the first 66 bytes of a record.
static_assert(offsetof(ACPI_RESOURCE, Data.ExtendedIrq.Interrupts) + 11 * 4 <= 66);
static_assert(sizeof(ACPI_RESOURCE_SOURCE) == 7 && sizeof(ACPI_RESOURCE_PART) == 6);
static_assert(sizeof(ACPI_RESOURCE_FIXED_DMA) == 5);
static_assert(sizeof(ACPI_RESOURCE_EXT_ADDRESS64) == 55);
static_assert(offsetof(ACPI_RESOURCE, Data.ExtAddress64.TypeSpecificAttributes) == 55);
static_assert(sizeof(ACPI_RESOURCE_GPIO) == 32);
static_assert(offsetof(ACPI_RESOURCE, Data.Gpio.ResourceSource) == 21);
static_assert(offsetof(ACPI_RESOURCE, Data.Gpio.PinTable) == 28);
static_assert(sizeof(ACPI_RESOURCE_PIN_FUNCTION) == 24);
static_assert(sizeof(ACPI_RESOURCE_SERIAL_BUS) == 33);
static_assert(offsetof(ACPI_RESOURCE, Data.SerialBus.ResourceSource) == 14);
static_assert(offsetof(ACPI_RESOURCE, Data.SerialBus.Bus) == 27);
static_assert(sizeof(ACPI_RESOURCE_PIN_CONFIG) == 27);
static_assert(sizeof(ACPI_RESOURCE_PIN_GROUP) == 20);
static_assert(sizeof(ACPI_RESOURCE_PIN_GROUP_FUNCTION) == 24);
static_assert(sizeof(ACPI_RESOURCE_PIN_GROUP_CONFIG) == 27);
static_assert(sizeof(ACPI_RESOURCE_CLOCK_INPUT) == 16);

// The library's session record, as 32-bit words.
#define SESSION_WORDS 16
#define SESSION_PSD_MAJOR 1
#define SESSION_PSD_MINOR 2
#define SESSION_ADD_MAJOR 3
#define SESSION_ADD_MINOR 4
#define SESSION_DLL_MAJOR 5
#define SESSION_DLL_MINOR 6
#define SESSION_PSD_START 7
#define SESSION_ADD_START 9
#define SESSION_IRQ 11
typedef struct SessionRecord {
    uint32_t word[SESSION_WORDS];
} SessionRecord;
static_assert(sizeof(SessionRecord) == SESSION_WORDS * 4);

typedef ACPI_STATUS (*ACPI_WALK_CALLBACK)(ACPI_HANDLE object, uint32_t nestingLevel, void *context,
                                          void **returnValue);
typedef ACPI_STATUS (*ACPI_WALK_RESOURCE_CALLBACK)(ACPI_RESOURCE *resource, void *context);

// Operations. Every one may be called from any thread.
ACPI_STATUS AcpiEvaluateObject(ACPI_HANDLE object, const char *pathname,
                               ACPI_OBJECT_LIST *parameters, ACPI_BUFFER *returnBuffer);
const char *StatusText(ACPI_STATUS status);
ACPI_STATUS AcpiWalkNameSpace(ACPI_OBJECT_TYPE type, ACPI_HANDLE startObject, uint32_t maxDepth,
                              ACPI_WALK_CALLBACK callback, void *context, void **returnValue);
ACPI_STATUS AcpiGetName(ACPI_HANDLE object, uint32_t nameType, ACPI_BUFFER *returnBuffer);
ACPI_STATUS AcpiGetObjectInfo(ACPI_HANDLE object, ACPI_BUFFER *returnBuffer);
const char *TypeName(uint32_t type);
ACPI_STATUS WalkResources(ACPI_HANDLE device, const char *name,
                          ACPI_WALK_RESOURCE_CALLBACK callback, void *context);
// Where the resource template of this thread's last WalkResources stopped:
// its decoding status (AE_OK: decoded up to its end tag; AE_NOT_EXIST: no
// template was read) and, with a fault, the byte offset in the template of the
// item that broke it (the template's length when its end tag is missing).
// The walk hands over the items before that one and returns the same status.
// Faults: AE_AML_BUFFER_LIMIT an item runs past the template's end,
// AE_AML_INVALID_RESOURCE_TYPE a reserved item kind or serial bus type,
// AE_AML_BAD_RESOURCE_VALUE an item's length or inner offsets do not fit its kind,
// AE_AML_NO_RESOURCE_END_TAG no end tag.
ACPI_STATUS GetResourceFault(uint32_t *offset);
ACPI_STATUS OpenSession(SessionRecord *record);
void CloseSession(SessionRecord *record);
// The program's start is over: an interpreter that shrank the AML time of
// each call after overruns during the start gives every later call its full
// time again. Nothing on the built-in machine.
void KovraStartEnded();
ACPI_STATUS AcpiGetUpTime(SessionRecord *record, uint64_t *calls, uint32_t *ticks);
ACPI_STATUS AcpiGetTimer(uint32_t *ticks);
ACPI_STATUS AcpiGetTimerResolution(uint32_t *bits);
ACPI_STATUS GetThrottling(SessionRecord *record, uint32_t processorId, uint32_t *percent,
                          uint8_t *dutyWidth);
ACPI_STATUS SetThrottling(SessionRecord *record, uint32_t processorId, uint32_t percent);
// Called before the machine computes any value (AcpiEvaluateObject, the IDs
// and status of AcpiGetObjectInfo, a template's read), on the calling thread:
// a caller holding output back writes it first, so what it wrote is on disk
// before firmware code runs. nullptr: none.
void SetBeforeEvaluation(void (*hook)());

// ---------------------------------------------------------------------------
// Beyond the library's own operations: where an object of real tables is
// defined. The built-in machine has no tables and answers AE_NOT_FOUND.

#define KOVRA_ORIGIN_TABLE 0       // a table's AML defined it as the table loaded
#define KOVRA_ORIGIN_LOADED 1      // a table that AML loaded at run time (Load, LoadTable)
#define KOVRA_ORIGIN_RUN_TIME 2    // AML made it at run time: no table holds its definition
#define KOVRA_ORIGIN_INTERPRETER 3 // one of the interpreter's own (\, \_SB_, \_OSI, \_GL_ ...)

typedef struct KOVRA_OBJECT_ORIGIN {
    uint32_t Kind;        // KOVRA_ORIGIN_...
    char Signature[5];    // "DSDT", "SSDT"; with a table only
    char OemTableId[9];   // the header's, blanks and NULs kept out
    uint32_t TableNumber; // 1 for the first loaded table of its signature, 2 ...
    uint32_t TableCount;  // the loaded tables of its signature
    uint32_t AmlOffset;   // where the defining term begins, from the table's first byte
    uint32_t AmlLength;   // a method's bytes from that term's start to its code's end; else 0
    uint32_t ArgCount;    // a method's declared arguments; else 0
    uint32_t IsMethod;    // 1 for a method of AML
} KOVRA_OBJECT_ORIGIN;

// AE_OK with `origin` filled; AE_NOT_FOUND on a machine without tables;
// AE_BAD_PARAMETER for a handle of nothing or a null record.
ACPI_STATUS KovraObjectOrigin(ACPI_HANDLE object, KOVRA_OBJECT_ORIGIN *origin);
