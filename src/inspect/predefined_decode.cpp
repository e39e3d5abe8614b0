// Predefined objects' values read by their layouts (predefined_layouts.cpp):
// each field on a line with its name, its value and its unit.
#include "src/inspect/inspect.h"
#include "src/inspect/predefined.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the evaluated value of a predefined ACPI object into indented text. DecodePredefined finds
// the layout by name, and the layout's shape picks the walker: one integer, a list of fields,
// rows, location buffers or UUID pairs. The walkers send integers to IntegerText, while values
// that don't fit are printed in ASL notation with a note instead of being dropped. The battery's
// power unit travels through the calls as an int: 0, 1, or -1 for not known. BatteryPowerUnit asks
// a battery for it, since some values hold energies without naming their unit; LinkDeviceResources
// likewise gives the text of a link device's _CRS.
const PredefinedLayout *FindLayout(const char *name) {
    if (name == nullptr) return nullptr;
    for (size_t i = 0; i < kPredefinedLayoutCount; ++i)
        if (strncmp(kPredefinedLayouts[i].name, name, 4) == 0 && strlen(name) == 4)
            return &kPredefinedLayouts[i];
    return nullptr;
}

// The fallback for whatever a layout can't describe, so it must accept a value of any type.
std::string OneLine(const ACPI_OBJECT &value) {
    return WriteAslObject(value, 0, ASL_ONE_LINE);
}

// "4660 (0x1234)": the decimal, and the hexadecimal when it says more.
std::string Number(uint64_t value) {
    std::string text = Formatted("%llu", static_cast<unsigned long long>(value));
    if (value >= 10) text += " (" + AslInteger(value) + ")";
    return text;
}

// A value beside its meaning: decimal below 10, else hexadecimal.
std::string Small(uint64_t value) {
    // Unlike Number it shows one form only, because the caller adds the meaning in parentheses: 3
    // stays 3, and 16 is shown in hexadecimal.
    return value < 10 ? Formatted("%llu", static_cast<unsigned long long>(value))
                      : AslInteger(value);
}

// Compares the whole value, so it suits choices and not flags. Returns null when nothing matches,
// which IntegerText shows as "reserved"; a field without choices has a count of 0 and never
// touches its null pointer.
const char *ChoiceName(const FieldLayout &field, uint64_t value) {
    for (uint8_t i = 0; i < field.choiceCount; ++i)
        if (field.choices[i].value == value) return field.choices[i].name;
    return nullptr;
}

// The battery power unit's names for energy and rate.
const char *const kEnergyUnits[] = {"mWh", "mAh"};
// Both unit tables are indexed by the power unit, so their order must follow kPowerUnits: 0 is mWh
// and mW, 1 is mAh and mA.
const char *const kRateUnits[] = {"mW", "mA"};

// A battery value: 0xFFFFFFFF means not known.
std::string Measure(uint64_t value, int unit, const char *const units[2], const char *either) {
    // This test comes before the unit is looked at, so a value that isn't known is shown without
    // one.
    if (value == 0xFFFFFFFF) return "unknown (0xFFFFFFFF)";
    // Only 0 and 1 may index the array. With -1 the text names both possibilities, as in "4400 mWh
    // or mAh".
    return Formatted("%llu %s", static_cast<unsigned long long>(value),
                     unit == 0 || unit == 1 ? units[unit] : either);
}

// One integer field's value in its unit.
std::string IntegerText(const FieldLayout &field, uint64_t v, int unit) {
    // The suffix is an argument of %s and not part of the format, so the "%" of FIELD_PERCENT is
    // printed as it is.
    auto plain = [&](const char *suffix) {
        return Formatted("%llu %s", static_cast<unsigned long long>(v), suffix);
    };
    switch (field.kind) {
    case FIELD_NUMBER:
        return Number(v);
    case FIELD_COUNT:
        return v == 0xFFFFFFFF ? "unknown (0xFFFFFFFF)" : Number(v);
    case FIELD_HEX:
        return AslInteger(v);
    case FIELD_ENERGY:
        return Measure(v, unit, kEnergyUnits, "mWh or mAh");
    case FIELD_RATE:
        return Measure(v, unit, kRateUnits, "mW or mA");
    case FIELD_MILLIVOLTS:
        return v == 0xFFFFFFFF ? "unknown (0xFFFFFFFF)" : plain("mV");
    case FIELD_MILLIWATTS:
        return plain("mW");
    case FIELD_MEGAHERTZ:
        return plain("MHz");
    case FIELD_MICROSECONDS:
        return plain("us");
    case FIELD_MILLISECONDS:
        return v == 0xFFFFFFFF ? "unknown (0xFFFFFFFF)" : plain("ms");
    case FIELD_MILLIMETERS:
        return plain("mm");
    case FIELD_PERCENT:
        return plain("%");
    // The remainder is padded to three digits, or small fractions would read too large: 80005
    // gives 80.005 %, not 80.5 %.
    case FIELD_ACCURACY:
        return Formatted("%llu (%llu.%03llu %%)", static_cast<unsigned long long>(v),
                         static_cast<unsigned long long>(v / 1000),
                         static_cast<unsigned long long>(v % 1000));
    case FIELD_TEMPERATURE: {
        // 0 degrees Celsius is taken as 2732 tenths of a kelvin. A reading of 3010 leaves 278,
        // shown as 27.8. The subtraction is signed because readings below freezing go negative.
        long long tenths = static_cast<long long>(v) - 2732;
        // The sign is printed apart from the digits, since integer division would lose it just
        // below zero: 2727 gives -5, whose quotient by 10 is 0, yet the text must be -0.5.
        return Formatted("%llu tenths of a kelvin = %s%lld.%lld degrees Celsius",
                         static_cast<unsigned long long>(v), tenths < 0 ? "-" : "",
                         (tenths < 0 ? -tenths : tenths) / 10,
                         (tenths < 0 ? -tenths : tenths) % 10);
    }
    case FIELD_ROTATION:
        return Formatted("%llu (%llu degrees)", static_cast<unsigned long long>(v),
                         static_cast<unsigned long long>(v * 45));
    // The power unit is shown as an ordinary choice here; its effect on later fields is applied in
    // Fields.
    case FIELD_POWER_UNIT:
    case FIELD_CHOICE: {
        const char *name = ChoiceName(field, v);
        return Small(v) + " (" + (name ? name : "reserved") + ")";
    }
    case FIELD_FLAGS: {
        std::string names;
        // Starts as the full value and loses each bit that gets a name, so what is left are the
        // set bits the layout doesn't know.
        uint64_t rest = v;
        for (uint8_t i = 0; i < field.choiceCount; ++i) {
            if (!(v & field.choices[i].value)) continue;
            names += (names.empty() ? "" : ", ") + std::string(field.choices[i].name);
            rest &= ~field.choices[i].value;
        }
        // Unnamed bits are listed by number, so none is hidden: a _STA value of 0x21 gives
        // "present, bit 5".
        for (int bit = 0; bit < 64; ++bit)
            if (rest & (1ull << bit))
                names += (names.empty() ? "" : ", ") + Formatted("bit %d", bit);
        return AslInteger(v) + " (" + (names.empty() ? "none" : names) + ")";
    }
    case FIELD_BOOLEAN:
        return Small(v) + (v ? " (yes)" : " (no)");
    case FIELD_PCI_ADDRESS: {
        // 0x001F0002 splits into device 0x1F and function 0x02, and 0x0002FFFF into device 0x02
        // with any function. The mask drops bits above the low 32.
        unsigned device = static_cast<unsigned>(v >> 16) & 0xFFFF;
        unsigned function = static_cast<unsigned>(v) & 0xFFFF;
        if (function == 0xFFFF)
            return AslInteger(v) + Formatted(" (device 0x%02X, any function)", device);
        return AslInteger(v) + Formatted(" (device 0x%02X, function 0x%02X)", device, function);
    }
    // An integer other than 0 gets no explanation, since a link normally arrives as a reference or
    // a string, which FieldText handles.
    case FIELD_LINK:
        return v == 0 ? "0 (none: Source Index is a global system interrupt)" : AslInteger(v);
    // Reached when a kind without a numeric form, such as FIELD_STRING, FIELD_REGISTER or
    // FIELD_VALUE, holds an integer.
    default:
        return AslInteger(v);
    }
}

// One field's value of any type.
std::string FieldText(const FieldLayout &field, const ACPI_OBJECT &value, int unit) {
    // Integers leave here whatever the field's kind, so the code below deals only with other
    // types.
    if (value.Type == ACPI_TYPE_INTEGER) return IntegerText(field, value.Integer.Value, unit);
    if (field.kind == FIELD_REGISTER && value.Type == ACPI_TYPE_BUFFER) {
        ResourceText text =
            DisassembleResources(value.Buffer.Pointer, value.Buffer.Length, 0, true);
        // A buffer that can't be disassembled whole falls through and is printed as ASL with the
        // note about its type.
        if (text.whole) {
            // The text follows " = " and the caller ends the line itself, so the trailing newlines
            // have to go.
            while (!text.text.empty() && text.text.back() == '\n')
                text.text.pop_back();
            return text.text;
        }
    }
    std::string text = OneLine(value);
    // A link may be a reference, which has the type ACPI_TYPE_ANY here, or a string. The note is
    // only added to the text; the value is shown either way.
    bool expected = (field.kind == FIELD_STRING && value.Type == ACPI_TYPE_STRING) ||
                    (field.kind == FIELD_LINK && value.Type == ACPI_TYPE_ANY) ||
                    (field.kind == FIELD_LINK && value.Type == ACPI_TYPE_STRING) ||
                    field.kind == FIELD_VALUE;
    return expected ? text : text + " (not the expected type)";
}

// Gives the column at which Fields aligns its equals signs; 0 for an empty list.
size_t Widest(const FieldLayout *fields, size_t count) {
    size_t widest = 0;
    for (size_t i = 0; i < count; ++i)
        if (strlen(fields[i].name) > widest) widest = strlen(fields[i].name);
    return widest;
}

// Pads the name up to width but never cuts it, so a width of 0 means no alignment.
void Line(std::string &out, int level, const char *name, size_t width, const std::string &text) {
    Indent(out, level);
    out += name;
    size_t length = strlen(name);
    if (length < width) out.append(width - length, ' ');
    out += " = " + text + "\n";
}

// Returns false for anything but a package and then leaves both outputs untouched, so callers set
// them beforehand or return. A package with a null element pointer counts as empty, which lets
// callers loop up to count without a check of their own.
bool ElementsOf(const ACPI_OBJECT &value, const ACPI_OBJECT *&elements, uint32_t &count) {
    if (value.Type != ACPI_TYPE_PACKAGE) return false;
    elements = value.Package.Elements;
    count = elements ? value.Package.Count : 0;
    return true;
}

// The elements of a package, a field each; more or fewer than the layout says.
void Fields(std::string &out, const PredefinedLayout &layout, const ACPI_OBJECT *elements,
            uint32_t count, int unit, int level) {
    size_t width = Widest(layout.fields, layout.fieldCount);
    for (uint32_t i = 0; i < count; ++i) {
        // Elements past the layout are still printed, numbered from 0 like the package: a
        // fourteenth element of _BIF is "Element 13".
        if (i >= layout.fieldCount) {
            Line(out, level, Formatted("Element %u", i).c_str(), width, OneLine(elements[i]));
            continue;
        }
        const FieldLayout &field = layout.fields[i];
        // A unit found in the value itself replaces the caller's for the fields after it, so it
        // must come before them in the layout. A number above 1 resets it to -1, and then both
        // units are named. The parameter is a copy, so the caller's unit doesn't change.
        if (field.kind == FIELD_POWER_UNIT && elements[i].Type == ACPI_TYPE_INTEGER)
            unit =
                elements[i].Integer.Value <= 1 ? static_cast<int>(elements[i].Integer.Value) : -1;
        Line(out, level, field.name, width, FieldText(field, elements[i], unit));
    }
    // A required count of 0 means all fields. _BIX has 21 fields and requires 20, so 20 elements
    // pass without a note, while 19 give "(19 of the 21 fields given)".
    size_t required = layout.required ? layout.required : layout.fieldCount;
    if (count < required) {
        Indent(out, level);
        out += Formatted("(%u of the %u fields given)\n", count, layout.fieldCount);
    }
}

// A row: its fields on one line.
std::string Row(const PredefinedLayout &layout, const ACPI_OBJECT &row, int unit) {
    const ACPI_OBJECT *elements = nullptr;
    uint32_t count = 0;
    // A bad row is shown in place, so the rows after it keep their numbers.
    if (!ElementsOf(row, elements, count)) return OneLine(row) + " (not a package)";
    std::string text;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) text += ", ";
        if (i >= layout.fieldCount) {
            text += Formatted("Element %u = ", i) + OneLine(elements[i]);
            continue;
        }
        text += layout.fields[i].name + std::string(" = ") +
                FieldText(layout.fields[i], elements[i], unit);
    }
    // The layout's required count isn't consulted here: a row is expected to have every field.
    if (count < layout.fieldCount)
        text += Formatted(" (%u of the %u fields given)", count, layout.fieldCount);
    return text;
}

// Prints the rows first and the link devices' resources after them, so that the table stays in one
// piece. Needs a layout with at least one field, as it looks at the first one.
void Rows(std::string &out, const PredefinedLayout &layout, const ACPI_OBJECT *rows, uint32_t count,
          const DecodeContext &context, int level) {
    std::vector<ACPI_HANDLE> links;
    for (uint32_t i = 0; i < count; ++i) {
        Indent(out, level);
        out += Formatted("[%u] ", i) + Row(layout, rows[i], context.powerUnit) + "\n";
        // A routing entry's link device, once each.
        const ACPI_OBJECT *elements = nullptr;
        uint32_t fields = 0;
        // A PCI address as first field marks a routing table. The element count is checked before
        // element 2 is read, and only a reference that isn't null gives a handle; a string or an
        // integer there is skipped.
        if (layout.fields[0].kind == FIELD_PCI_ADDRESS && ElementsOf(rows[i], elements, fields) &&
            fields > 2 && elements[2].Type == ACPI_TYPE_ANY && elements[2].Integer.Value != 0) {
            auto link = static_cast<ACPI_HANDLE>(elements[2].Integer.Value);
            // Many routing entries usually share a few links. A linear search keeps the order in
            // which the links first appear.
            bool seen = false;
            for (ACPI_HANDLE known : links)
                seen = seen || known == link;
            if (!seen) links.push_back(link);
        }
    }
    // The callback is optional; without it the table ends with its rows.
    if (!context.linkResources) return;
    for (ACPI_HANDLE link : links) {
        Indent(out, level);
        out += HandlePath(link) + " (link device) current resources:\n";
        out += context.linkResources(link);
    }
}

// Bit 0 is the lowest bit of byte 0, and a field may cross bytes. For first 79 and width 8 it
// takes bit 7 of byte 9 as the lowest bit of the result and bits 0 to 6 of byte 10 above it. There
// is no bounds check: the caller must make sure that the buffer reaches first + width, and width
// may be at most 64.
uint64_t Bits(const uint8_t *bytes, unsigned first, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        unsigned bit = first + i;
        if (bytes[bit / 8] & (1u << (bit % 8))) value |= 1ull << i;
    }
    return value;
}

// Each buffer is decoded on its own, so one of the wrong type or size doesn't stop the others.
void Pld(std::string &out, const ACPI_OBJECT *buffers, uint32_t count, int level) {
    size_t width = 0;
    for (size_t i = 0; i < kPldFieldCount; ++i)
        if (strlen(kPldFields[i].field.name) > width) width = strlen(kPldFields[i].field.name);
    for (uint32_t i = 0; i < count; ++i) {
        const ACPI_OBJECT &buffer = buffers[i];
        Indent(out, level);
        // The 16 byte minimum covers the 128 bits that are read below in any revision.
        if (buffer.Type != ACPI_TYPE_BUFFER || buffer.Buffer.Length < 16) {
            out += Formatted("[%u] ", i) + OneLine(buffer) + " (not a buffer of 16 or 20 bytes)\n";
            continue;
        }
        out += Formatted("[%u] Buffer of %u bytes:\n", i, buffer.Buffer.Length);
        const uint8_t *bytes = buffer.Buffer.Pointer;
        // The last 32 bits count only if the buffer has them and its revision, the low 7 bits, is
        // 2 or more. A 20 byte buffer of revision 1 therefore stops at bit 128.
        unsigned bits = buffer.Buffer.Length >= 20 && Bits(bytes, 0, 7) >= 2 ? 160 : 128;
        for (size_t f = 0; f < kPldFieldCount; ++f) {
            const BitFieldLayout &field = kPldFields[f];
            // Compares the field's end, not its start, so no read passes the limit.
            if (field.first + field.width > bits) continue;
            Line(out, level + 1, field.field.name, width,
                 IntegerText(field.field, Bits(bytes, field.first, field.width), -1));
        }
    }
}

// The first three groups are stored with the low byte first and are reversed here: bytes 14 d8 ff
// da become "daffd814". The last eight bytes keep their order. The caller must supply 16 bytes.
std::string UuidText(const uint8_t *b) {
    return Formatted("%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[3],
                     b[2], b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12],
                     b[13], b[14], b[15]);
}

// Steps by two, because a UUID at an even index is followed by its data at the next one.
void Dsd(std::string &out, const ACPI_OBJECT *elements, uint32_t count, int level) {
    for (uint32_t i = 0; i < count; i += 2) {
        const ACPI_OBJECT &uuid = elements[i];
        Indent(out, level);
        if (uuid.Type != ACPI_TYPE_BUFFER || uuid.Buffer.Length != 16) {
            out += Formatted("[%u] ", i) + OneLine(uuid) + " (not a UUID)\n";
            continue;
        }
        std::string text = UuidText(uuid.Buffer.Pointer);
        const DsdUuid *known = nullptr;
        for (size_t k = 0; k < kDsdUuidCount; ++k)
            if (text == kDsdUuids[k].uuid) known = &kDsdUuids[k];
        out += (known ? known->name : "Unknown UUID") + std::string(" (") + text + "):\n";
        // An odd count leaves the last UUID without data, and elements[i + 1] would lie past the
        // end.
        if (i + 1 >= count) {
            Indent(out, level + 1);
            out += "(no package follows the UUID)\n";
            break;
        }
        const ACPI_OBJECT &data = elements[i + 1];
        const ACPI_OBJECT *pairs = nullptr;
        uint32_t pairCount = 0;
        // Without a known UUID the form of the data isn't known either, so it is printed whole, as
        // is data that isn't a package.
        if (!known || !ElementsOf(data, pairs, pairCount)) {
            Indent(out, level + 1);
            out += OneLine(data) + "\n";
            continue;
        }
        for (uint32_t p = 0; p < pairCount; ++p) {
            const ACPI_OBJECT *pair = nullptr;
            uint32_t parts = 0;
            Indent(out, level + 1);
            // The order of the tests matters: pair[0] may be read only once the element is known
            // to be a package of two.
            if (!ElementsOf(pairs[p], pair, parts) || parts != 2 ||
                pair[0].Type != ACPI_TYPE_STRING) {
                out += OneLine(pairs[p]) + " (not a key and value)\n";
                continue;
            }
            out += OneLine(pair[0]) + " = " + OneLine(pair[1]) + "\n";
        }
    }
}

} // namespace

// Tells beforehand whether DecodePredefined will give any text; a null name is simply not found.
bool HasPredefinedLayout(const char *name) {
    return FindLayout(name) != nullptr;
}

// Returns an empty string for a name without a layout. Otherwise the text begins with the title
// and name, even when the value has the wrong type, and ends with a newline.
std::string DecodePredefined(const char *name, const ACPI_OBJECT &value,
                             const DecodeContext &context, int level) {
    const PredefinedLayout *layout = FindLayout(name);
    if (!layout) return std::string();
    std::string out;
    Indent(out, level);
    out += std::string(layout->title) + " (" + layout->name + ")";
    const ACPI_OBJECT *elements = nullptr;
    uint32_t count = 0;
    // Handled before the package test, since the value here is a bare integer and the test would
    // reject it.
    if (layout->shape == SHAPE_INTEGER) {
        if (value.Type != ACPI_TYPE_INTEGER)
            return out + ": " + OneLine(value) + " (not an integer)\n";
        out += ":\n";
        Line(out, level + 1, layout->fields[0].name, 0,
             IntegerText(layout->fields[0], value.Integer.Value, context.powerUnit));
        return out;
    }
    if (!ElementsOf(value, elements, count))
        return out + ": " + OneLine(value) + " (not a package)\n";
    switch (layout->shape) {
    case SHAPE_FIELDS:
        out += ":\n";
        Fields(out, *layout, elements, count, context.powerUnit, level + 1);
        break;
    case SHAPE_ROWS:
        out += Formatted(", %u entr%s:\n", count, count == 1 ? "y" : "ies");
        Rows(out, *layout, elements, count, context, level + 1);
        break;
    case SHAPE_COUNTED_ROWS: {
        // An empty package is caught first, which keeps elements[0] within bounds and count - 1
        // from wrapping around.
        if (count == 0 || elements[0].Type != ACPI_TYPE_INTEGER) {
            out += ": " + OneLine(value) + " (no count first)\n";
            break;
        }
        uint64_t said = elements[0].Integer.Value;
        out += Formatted(", count %llu", static_cast<unsigned long long>(said));
        // The stated count is only reported, and the rows shown are those really present. A _CST
        // that says 3 but holds two rows reads "count 3 (2 entries follow)".
        if (said != count - 1) out += Formatted(" (%u entries follow)", count - 1);
        out += ":\n";
        Rows(out, *layout, elements + 1, count - 1, context, level + 1);
        break;
    }
    case SHAPE_PLD:
        out += ":\n";
        Pld(out, elements, count, level + 1);
        break;
    case SHAPE_DSD:
        out += ":\n";
        Dsd(out, elements, count, level + 1);
        break;
    default:
        break;
    }
    return out;
}

// Tries each source in turn and passes over one that fails, is too short or holds a unit above 1.
// Returns -1 when neither helps, which Measure turns into both unit names.
int BatteryPowerUnit(ACPI_HANDLE battery) {
    // _BIX has its revision first; _BIF begins with the unit.
    static const struct {
        const char *name;
        // The unit's place in the package; it must agree with the position of "Power Unit" in kBix
        // and kBif.
        uint32_t index;
    } kSources[] = {{"_BIX", 1}, {"_BIF", 0}};
    for (const auto &source : kSources) {
        WholeResult result = EvaluateWhole(battery, source.name, nullptr);
        const ACPI_OBJECT *object = result.Object();
        if (!object || object->Type != ACPI_TYPE_PACKAGE || object->Package.Count <= source.index)
            continue;
        const ACPI_OBJECT &unit = object->Package.Elements[source.index];
        if (unit.Type == ACPI_TYPE_INTEGER && unit.Integer.Value <= 1)
            return static_cast<int>(unit.Integer.Value);
    }
    return -1;
}

// Returns complete lines with their own indentation, also when the evaluation fails or gives
// something other than a buffer, so a caller can append the result as it is.
std::string LinkDeviceResources(ACPI_HANDLE link) {
    WholeResult result = EvaluateWhole(link, "_CRS", nullptr);
    const ACPI_OBJECT *object = result.Object();
    if (!object) return "        " + WholeResultText(result) + "\n";
    if (object->Type != ACPI_TYPE_BUFFER)
        return "        " + WriteAslObject(*object, 0, ASL_ONE_LINE) + "\n";
    return DisassembleResources(object->Buffer.Pointer, object->Buffer.Length, 2, true).text;
}
