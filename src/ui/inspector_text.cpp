// The inspector's text: one object written whole in ASL's notation, with
// where it came from and what its predefined name and its resources say.
#include "src/ui/inspector.h"

#include <cstdio>
#include <cstring>

namespace {

// Text that ends in '\n' as every line of the inspector's does.
std::string Lines(std::string text) {
    // Empty text stays empty, so a decoder with nothing to say adds no blank line.
    if (!text.empty() && text.back() != '\n') text += '\n';
    return text;
}

// The absolute path of a child name: "\_SB_.PCI0" and "_HID" give
// "\_SB_.PCI0._HID", so no search up the scopes finds a parent's.
std::string ChildPath(const std::string &path, const char *name) {
    // The root's path already ends in its backslash; a dot here would give "\._HID".
    if (path == "\\") return std::string("\\") + name;
    return path + "." + name;
}

// Searches from the root by absolute path and passes no arguments. A status of AE_NOT_FOUND means
// that the device itself lacks the name, and callers leave such a name out.
WholeResult EvaluateChild(const InspectTarget &target, const char *name) {
    return EvaluateWhole(ACPI_ROOT_OBJECT, ChildPath(target.path, name).c_str(), nullptr);
}

// An EISA ID as ASL writes it, EisaId ("PNP0A08"), for an integer that is one.
std::string EisaIdText(uint64_t value) {
    if (value > 0xFFFFFFFFu) return "";
    // The integer holds the ID with its bytes reversed: "PNP0A08" is stored as 0x080AD041 and
    // becomes 0x41D00A08 here, with three 5-bit letters above the 16-bit product number.
    uint32_t swapped = static_cast<uint32_t>(((value & 0xFF) << 24) | ((value & 0xFF00) << 8) |
                                             ((value >> 8) & 0xFF00) | ((value >> 24) & 0xFF));
    // An EISA ID keeps its top bit clear, so such a value is a plain integer.
    if (swapped & 0x80000000u) return "";
    char id[8];
    for (int i = 0; i < 3; ++i) {
        uint32_t letter = (swapped >> (26 - 5 * i)) & 0x1F;
        // Letters run from 1 (A) to 26 (Z). In the example the fields are 16, 14 and 16, which
        // give "PNP". A small integer such as 1 swaps to 0x01000000, whose first field is 0, so it
        // is refused.
        if (letter < 1 || letter > 26) return "";
        id[i] = static_cast<char>('@' + letter);
    }
    // Three letters, four digits and the terminator fill the eight bytes exactly.
    snprintf(id + 3, sizeof id - 3, "%04X", swapped & 0xFFFF);
    return std::string("EisaId (\"") + id + "\")";
}

// An identification value: a string, an integer, or an EISA ID (_HID, _CID).
std::string IdText(const ACPI_OBJECT &value, bool eisa) {
    if (eisa && value.Type == ACPI_TYPE_INTEGER) {
        std::string id = EisaIdText(value.Integer.Value);
        if (!id.empty()) return id;
    }
    // Strings, and integers that EisaIdText refuses with an empty text, are shown in plain ASL
    // notation.
    return WriteAslObject(value, 0, ASL_ONE_LINE);
}

// What a status bit set means, as the _STA layout names it: "0x0F (present, ...)".
std::string StaText(const ACPI_OBJECT &value) {
    // Relies on the decoder writing "name = meaning": what follows the first " = " is kept, and
    // without that separator the value is shown as plain ASL.
    std::string decoded = DecodePredefined("_STA", value);
    size_t equals = decoded.find(" = ");
    if (equals == std::string::npos) return WriteAslObject(value, 0, ASL_ONE_LINE);
    std::string text = decoded.substr(equals + 3);
    // AppendIdentification ends the line itself, so the decoder's newlines would leave blank
    // lines.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The identification names of a device, in the order they are shown.
struct IdName {
    const char *name;
    // Selects how AppendIdentification writes the value; Ids may be a package that gives several
    // lines.
    enum { Id, Ids, Value, Status } kind;
};
const IdName kIdNames[] = {
    {"_HID", IdName::Id},    {"_CID", IdName::Ids},    {"_UID", IdName::Value},
    {"_ADR", IdName::Value}, {"_STA", IdName::Status}, {"_S0D", IdName::Value},
    {"_S1D", IdName::Value}, {"_S2D", IdName::Value},  {"_S3D", IdName::Value},
    {"_S4D", IdName::Value}, {"_S0W", IdName::Value},  {"_S1W", IdName::Value},
    {"_S2W", IdName::Value}, {"_S3W", IdName::Value},  {"_S4W", IdName::Value},
};

// Evaluates every name in the table, which may run AML. Names that do not exist are skipped, but
// one that exists and fails keeps its line, so the failure is visible.
void AppendIdentification(std::string &out, const InspectTarget &target) {
    std::string lines;
    for (const IdName &id : kIdNames) {
        WholeResult result = EvaluateChild(target, id.name);
        if (result.status == AE_NOT_FOUND) continue;
        std::string head = std::string("    ") + id.name + " = ";
        const ACPI_OBJECT *value = result.Object();
        if (!value) {
            lines += head + WholeResultText(result) + "\n";
            continue;
        }
        switch (id.kind) {
        case IdName::Id:
            lines += head + IdText(*value, true) + "\n";
            break;
        case IdName::Ids:
            // Every compatible ID of a package, each on its line.
            if (value->Type == ACPI_TYPE_PACKAGE && value->Package.Elements) {
                // The loop below writes nothing for an empty package, which would make an existing
                // _CID look absent.
                if (value->Package.Count == 0) lines += head + "Package (0x00) {}\n";
                for (uint32_t i = 0; i < value->Package.Count; ++i)
                    lines += head + IdText(value->Package.Elements[i], true) + "\n";
            } else {
                lines += head + IdText(*value, true) + "\n";
            }
            break;
        case IdName::Value:
            lines += head + WriteAslObject(*value, 0, ASL_ONE_LINE) + "\n";
            break;
        case IdName::Status:
            lines += head + StaText(*value) + "\n";
            break;
        }
    }
    out += "\nIdentification:\n";
    out += lines.empty() ? "    none: no _HID, _CID, _UID, _ADR or _STA\n" : lines;
}

// Returns one line without its newline, which InspectorText adds. The origin is read only when
// `known` is set.
std::string OriginText(const InspectFacts &facts) {
    if (!facts.known) return "Defined in: not known (the machine has no tables)";
    const KOVRA_OBJECT_ORIGIN &o = facts.origin;
    switch (o.Kind) {
    case KOVRA_ORIGIN_INTERPRETER:
        return "Defined by the interpreter itself: no table defines it";
    case KOVRA_ORIGIN_RUN_TIME:
        return "Made by AML at run time: no table defines it";
    default:
        break;
    }
    char text[200];
    std::string table = o.Signature;
    // The table is numbered only when TableCount is above 1, for example "SSDT 2 of 5".
    if (o.TableCount > 1)
        table += " " + std::to_string(o.TableNumber) + " of " + std::to_string(o.TableCount);
    if (o.OemTableId[0] != '\0') table += std::string(" (") + o.OemTableId + ")";
    snprintf(text, sizeof text, "Defined in: %s%s, AML offset 0x%X", table.c_str(),
             o.Kind == KOVRA_ORIGIN_LOADED ? ", a table AML loaded at run time" : "", o.AmlOffset);
    // Copied out before the buffer is written again for the method's length.
    std::string line = text;
    if (o.IsMethod && o.AmlLength != 0) {
        snprintf(text, sizeof text, ", %u bytes", o.AmlLength);
        line += text;
    }
    return line;
}

std::string TypeText(const InspectTarget &target, const InspectFacts &facts) {
    std::string type = TypeName(target.type);
    // The argument count comes from the origin, so without known facts a method shows its type
    // alone.
    if (facts.known && facts.origin.IsMethod) {
        uint32_t args = facts.origin.ArgCount;
        type += ", " + std::to_string(args) + (args == 1 ? " argument" : " arguments");
    }
    return "Type: " + type;
}

// The objects whose evaluation gives a value of their own.
bool HasValue(uint32_t type) {
    // Methods are absent because InspectorText handles them separately. A type not listed here
    // gets no value section and is not evaluated.
    switch (type) {
    case ACPI_TYPE_ANY:
    case ACPI_TYPE_INTEGER:
    case ACPI_TYPE_STRING:
    case ACPI_TYPE_BUFFER:
    case ACPI_TYPE_PACKAGE:
    case ACPI_TYPE_FIELD_UNIT:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_BUFFER_FIELD:
    case ACPI_TYPE_LOCAL_REGION_FIELD:
    case ACPI_TYPE_LOCAL_BANK_FIELD:
    case ACPI_TYPE_LOCAL_INDEX_FIELD:
        return true;
    default:
        return false;
    }
}

// Names whose buffers are meant to be resource templates.
bool NamesTemplate(const char *name) {
    for (const char *own : {"_CRS", "_PRS", "_AEI", "_SRS"})
        if (strncmp(name, own, 4) == 0) return true;
    return false;
}

} // namespace

InspectFacts FactsOf(ACPI_HANDLE handle) {
    InspectFacts facts;
    // When the call fails, `known` stays false and readers must not use `origin`.
    facts.known = KovraObjectOrigin(handle, &facts.origin) == AE_OK;
    return facts;
}

bool InspectMenuWanted() {
    if (TheStore().readOnly) return false;
    KOVRA_OBJECT_ORIGIN origin;
    // The root serves as a probe: only whether the library answers matters, and the origin itself
    // is dropped.
    return KovraObjectOrigin(ACPI_ROOT_OBJECT, &origin) == AE_OK;
}

std::string ResultSection(const char *name, const WholeResult &result, ACPI_HANDLE parent) {
    std::string out;
    Indent(out, 1);
    out += Lines(WholeResultText(result, 1, ASL_TEMPLATES));
    const ACPI_OBJECT *value = result.Object();
    // Without an object there is nothing to decode; the result's text, such as a failure, is the
    // whole section.
    if (!value) return out;
    if (HasPredefinedLayout(name)) {
        DecodeContext context;
        context.linkResources = LinkDeviceResources;
        // The numbers of _BST have no unit of their own; the battery device that holds it tells
        // whether they are in mW or mA, so `parent` must be that device.
        if (strcmp(name, "_BST") == 0) context.powerUnit = BatteryPowerUnit(parent);
        out += Lines(DecodePredefined(name, *value, context, 0));
    }
    // A template that does not decode to its end says how far it goes.
    if (value->Type == ACPI_TYPE_BUFFER && value->Buffer.Pointer && NamesTemplate(name)) {
        ResourceText resources =
            DisassembleResources(value->Buffer.Pointer, value->Buffer.Length, 1);
        // A template that decodes whole adds nothing here. A damaged one gives the offset, the
        // fault and the part decoded before it.
        if (!resources.whole)
            out += "Resource template, damaged at offset " + AslInteger(resources.brokenAt) + ": " +
                   resources.fault + "\n" + Lines(resources.text);
    }
    return out;
}

std::string InspectorText(const InspectTarget &target, const InspectFacts &facts) {
    std::string out = AslPath(target.path.c_str()) + "\n";
    out += TypeText(target, facts) + "\n";
    out += OriginText(facts) + "\n";
    if (target.type == ACPI_TYPE_DEVICE) {
        AppendIdentification(out, target);
        // The device is the parent of its own _CRS, so its handle, not target.parent, goes to
        // ResultSection.
        WholeResult resources = EvaluateChild(target, "_CRS");
        if (resources.status != AE_NOT_FOUND)
            out +=
                "\nCurrent resources (_CRS):\n" + ResultSection("_CRS", resources, target.handle);
    }
    bool method = target.type == ACPI_TYPE_METHOD;
    // A method known to need arguments is not run when its text is first built; EvaluationText
    // runs it later. If the facts are not known, the method goes to the branch below and is run
    // without arguments.
    if (method && facts.known && facts.origin.ArgCount > 0) {
        uint32_t args = facts.origin.ArgCount;
        out += "\nResult: not run yet. The method takes " + std::to_string(args) +
               (args == 1 ? " argument" : " arguments") +
               ": write them on the argument line and press Evaluate.\n";
    } else if (method || HasValue(target.type)) {
        // With no path, the handle itself is evaluated.
        WholeResult result = EvaluateWhole(target.handle, nullptr, nullptr);
        out += method ? "\nResult:\n" : "\nValue:\n";
        out += ResultSection(target.name, result, target.parent);
    }
    return out;
}

std::string EvaluationText(const InspectTarget &target, const std::string &line,
                           ArgumentList &arguments) {
    // An empty argument list is passed as null, the same call InspectorText makes for a method
    // without arguments.
    WholeResult result =
        EvaluateWhole(target.handle, nullptr, arguments.Count() ? arguments.List() : nullptr);
    // The heading repeats `line` as it was given, while the evaluation uses the parsed
    // `arguments`; the two must belong together.
    std::string out = arguments.Count() == 0 ? "\nEvaluated with no arguments:\n"
                                             : "\nEvaluated with " + line + ":\n";
    out += ResultSection(target.name, result, target.parent);
    return out;
}
