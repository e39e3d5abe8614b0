// The layouts of the predefined objects whose values have fields: data read
// by predefined_decode.cpp. Only the inspector's files include this.
#pragma once

#include <cstddef>
#include <cstdint>

// How one field's value is read and in what unit it is shown.
enum FieldKind : uint8_t {
    FIELD_NUMBER,       // decimal, with its hexadecimal from 10 on
    FIELD_COUNT,        // a battery's count: decimal, 0xFFFFFFFF when not known
    FIELD_HEX,          // control and status values: hexadecimal
    FIELD_ENERGY,       // mWh or mAh, by the battery's power unit
    FIELD_RATE,         // mW or mA, by the battery's power unit
    FIELD_POWER_UNIT,   // sets the unit of the energy and rate fields after it
    FIELD_MILLIVOLTS,   // mV
    FIELD_MILLIWATTS,   // mW
    FIELD_MEGAHERTZ,    // MHz
    FIELD_MICROSECONDS, // us
    FIELD_MILLISECONDS, // ms
    FIELD_MILLIMETERS,  // mm
    FIELD_PERCENT,      // %
    FIELD_ACCURACY,     // thousandths of a percent
    FIELD_TEMPERATURE,  // tenths of a kelvin, and degrees Celsius
    FIELD_ROTATION,     // steps of 45 degrees
    FIELD_CHOICE,       // one of the named values
    FIELD_FLAGS,        // the named bits that are set
    FIELD_BOOLEAN,      // 0 no, any other value yes
    FIELD_STRING,       // text
    FIELD_REGISTER,     // a resource template that holds a Register ()
    FIELD_PCI_ADDRESS,  // device in the high word, function in the low (0xFFFF: any)
    FIELD_LINK,         // a link device, or 0 for a global system interrupt
    FIELD_VALUE,        // any value, in ASL notation
};

// A named value of a choice, or a named bit (its mask) of flags.
struct Choice {
    uint64_t value;
    const char *name;
};

struct FieldLayout {
    const char *name;
    FieldKind kind;
    const Choice *choices = nullptr;
    uint8_t choiceCount = 0;
};

// How the fields are arranged in the value.
enum Shape : uint8_t {
    SHAPE_INTEGER,      // one integer, the one field
    SHAPE_FIELDS,       // a package, one field an element
    SHAPE_ROWS,         // a package of packages, each a row of the fields
    SHAPE_COUNTED_ROWS, // a count, then that many rows
    SHAPE_PLD,          // a package of buffers, each the bit fields of kPldFields
    SHAPE_DSD,          // a package of UUID and package pairs
};

struct PredefinedLayout {
    char name[5];
    const char *title;
    Shape shape;
    const FieldLayout *fields;
    uint8_t fieldCount;
    uint8_t required = 0; // fields a value must have when fewer than all (later ones optional)
};

// A bit field of a buffer: its first bit and its width.
struct BitFieldLayout {
    uint8_t first;
    uint8_t width;
    FieldLayout field;
};

extern const PredefinedLayout kPredefinedLayouts[];
extern const size_t kPredefinedLayoutCount;
// The physical location buffer; bits from 128 on only in revision 2.
extern const BitFieldLayout kPldFields[];
extern const size_t kPldFieldCount;

// The _DSD UUIDs the inspector names, in their text form.
struct DsdUuid {
    const char *uuid;
    const char *name;
    bool properties; // a package of key and value pairs
};
extern const DsdUuid kDsdUuids[];
extern const size_t kDsdUuidCount;
