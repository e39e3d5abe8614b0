// Result objects in ASL notation, laid out as iasl's disassembler lays out
// the same values: constants sized to their value, byte lists of eight a
// line, package elements one a line, a blank line after a block element.
#include "src/inspect/inspect.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// A package element that a null reference fills (an element never set).
bool IsNullElement(const ACPI_OBJECT &object) {
    return object.Type == ACPI_TYPE_ANY && object.Integer.Value == 0;
}

// Buffers and packages with contents take lines of their own.
bool IsBlock(const ACPI_OBJECT &object) {
    if (object.Type == ACPI_TYPE_BUFFER) return object.Buffer.Length != 0;
    if (object.Type == ACPI_TYPE_PACKAGE) return object.Package.Count != 0;
    return false;
}

void WriteObject(std::string &out, const ACPI_OBJECT &object, int level, int options);

// A null pointer counts as length 0 and gives Buffer (0x00) {}. The text starts where the caller
// stands and ends at the closing brace without a newline, so that a package can put its comma
// there.
void WriteBuffer(std::string &out, const ACPI_OBJECT &object, int level, int options) {
    const uint8_t *bytes = object.Buffer.Pointer;
    uint32_t length = bytes ? object.Buffer.Length : 0;
    // A template of descriptors, as iasl writes it; an end tag alone stays a buffer.
    ResourceText resources;
    if (options & ASL_TEMPLATES) resources = DisassembleResources(bytes, length, level + 1);
    if (resources.whole && resources.descriptors > 0) {
        out += "ResourceTemplate ()\n";
        Indent(out, level);
        out += "{\n";
        out += resources.text;
        Indent(out, level);
        out += '}';
        return;
    }
    out += "Buffer (" + AslInteger(length) + ")";
    if (length == 0) {
        out += " {}";
        return;
    }
    out += '\n';
    Indent(out, level);
    out += "{\n";
    AppendByteList(out, bytes, length, level + 1);
    Indent(out, level);
    out += '}';
}

void WritePackage(std::string &out, const ACPI_OBJECT &object, int level, int options) {
    uint32_t count = object.Package.Elements ? object.Package.Count : 0;
    out += "Package (" + AslInteger(object.Package.Count) + ")";
    // Elements never set at the end are left out, as iasl leaves them out:
    // the count still says how many there are.
    uint32_t shown = count;
    // Only the tail is trimmed: with a Count of 5 and the last two never set, three elements
    // follow Package (0x05). An unset element in between is written by WriteObject as Zero, which
    // keeps the later ones at their index.
    while (shown > 0 && IsNullElement(object.Package.Elements[shown - 1]))
        --shown;
    if (shown == 0) {
        out += " {}";
        return;
    }
    out += '\n';
    Indent(out, level);
    out += "{\n";
    for (uint32_t i = 0; i < shown; ++i) {
        const ACPI_OBJECT &element = object.Package.Elements[i];
        Indent(out, level + 1);
        WriteObject(out, element, level + 1, options);
        if (i + 1 < shown) {
            out += ", ";
            // Together with the newline below this makes the blank line after a block. The last
            // element gets neither comma nor blank line.
            if (IsBlock(element)) out += '\n';
        }
        out += '\n';
    }
    Indent(out, level);
    out += '}';
}

void WriteObject(std::string &out, const ACPI_OBJECT &object, int level, int options) {
    char text[128];
    switch (object.Type) {
    case ACPI_TYPE_INTEGER:
        out += AslInteger(object.Integer.Value);
        break;
    case ACPI_TYPE_STRING:
        // The string ends at its first NUL or at Length, whichever comes first, so padding counted
        // in Length does not show up as \x00.
        out += AslString(
            object.String.Pointer,
            object.String.Pointer ? strnlen(object.String.Pointer, object.String.Length) : 0);
        break;
    case ACPI_TYPE_BUFFER:
        WriteBuffer(out, object, level, options);
        break;
    case ACPI_TYPE_PACKAGE:
        WritePackage(out, object, level, options);
        break;
    case ACPI_TYPE_ANY: {
        // A reference: the object it names. One never set has no value in
        // ASL; Zero holds its place so the text still compiles.
        auto handle = static_cast<ACPI_HANDLE>(object.Integer.Value);
        std::string path = handle ? HandlePath(handle) : std::string();
        if (!path.empty()) {
            out += path;
        } else {
            out += "Zero /* Null Object */";
        }
        break;
    }
    case ACPI_TYPE_PROCESSOR:
        snprintf(text, sizeof text,
                 "/* Processor: ProcId 0x%02X, PblkAddress 0x%08X, PblkLength 0x%02X */",
                 object.Processor.ProcId, object.Processor.PblkAddress,
                 object.Processor.PblkLength);
        out += text;
        break;
    default:
        snprintf(text, sizeof text, "/* %s object (type %u) */", TypeName(object.Type),
                 object.Type);
        out += text;
        break;
    }
}

} // namespace

// level must not be negative: the cast would turn -1 into a huge count.
void Indent(std::string &out, int level) {
    out.append(static_cast<size_t>(level) * 4, ' ');
}

namespace {

// Formats into text first and, only when the result does not fit, a second time straight into out.
// An empty result or a failed format leaves out unchanged. No argument may point into out itself,
// because resize can move its characters before the second pass reads them.
void AppendFormatV(std::string &out, const char *format, va_list arguments) {
    va_list again;
    va_copy(again, arguments);
    char text[256];
    int length = vsnprintf(text, sizeof text, format, arguments);
    if (length >= static_cast<int>(sizeof text)) {
        size_t at = out.size();
        // One more than length, because vsnprintf also writes a terminator; the second resize
        // takes it off again. A length of 255 still fits text, 256 comes here.
        out.resize(at + static_cast<size_t>(length) + 1);
        vsnprintf(&out[at], static_cast<size_t>(length) + 1, format, again);
        out.resize(at + static_cast<size_t>(length));
    } else if (length > 0) {
        out.append(text, static_cast<size_t>(length));
    }
    va_end(again);
}

} // namespace

void AppendFormat(std::string &out, const char *format, ...) {
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(out, format, arguments);
    va_end(arguments);
}

std::string Formatted(const char *format, ...) {
    std::string out;
    va_list arguments;
    va_start(arguments, format);
    AppendFormatV(out, format, arguments);
    va_end(arguments);
    return out;
}

// The value picks the width, two, four, eight or sixteen digits: 0xFF stays 0xFF, 0x100 becomes
// 0x0100 and 0x10000 becomes 0x00010000. The longest form, 18 characters and a terminator, fits
// text.
std::string AslInteger(uint64_t value) {
    char text[24];
    if (value <= 0xFF)
        snprintf(text, sizeof text, "0x%02X", static_cast<unsigned>(value));
    else if (value <= 0xFFFF)
        snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    else if (value <= 0xFFFFFFFF)
        snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    else
        snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(value));
    return text;
}

// Readers step by two until a NUL stands in the letter's place, so each entry must be a full pair.
// AslString searches by the second character and the argument parser by the first; a pair added
// here changes both writing and reading.
const char kAslEscapes[] = "\"\"\\\\''a\ab\bf\fn\nr\rt\tv\v";

std::string AslString(const char *chars, size_t length) {
    std::string out = "\"";
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(chars[i]);
        const char *named = nullptr;
        for (const char *pair = kAslEscapes; *pair && !named; pair += 2)
            if (static_cast<unsigned char>(pair[1]) == c) named = pair;
        if (named) {
            out += '\\';
            out += named[0];
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            // Two digits are written even for small values, because the argument parser takes up
            // to two: byte 0x01 before a letter A becomes \x01A and reads back as the same two
            // characters.
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string AslPath(const char *path) {
    // Each segment loses its trailing pad characters, but keeps at least one.
    std::string out;
    const char *segment = path;
    while (*segment == '\\' || *segment == '^')
        out += *segment++;
    while (*segment) {
        const char *end = strchr(segment, '.');
        size_t length = end ? static_cast<size_t>(end - segment) : strlen(segment);
        size_t kept = length;
        // _SB_ goes from 4 to 3 and stops at the B; ____ stops at 1 and leaves a single
        // underscore.
        while (kept > 1 && segment[kept - 1] == '_')
            --kept;
        out.append(segment, kept);
        if (!end) break;
        out += '.';
        segment = end + 1;
    }
    return out;
}

// Grows the area to the length the library asks for, in four attempts at most. An overflow that
// asks for no more than the area already had ends the search, as repeating the call could not
// help.
std::string HandlePath(ACPI_HANDLE handle) {
    std::vector<char> name(256);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ACPI_BUFFER buffer{static_cast<uint32_t>(name.size()), name.data()};
        ACPI_STATUS status = AcpiGetName(handle, ACPI_FULL_PATHNAME, &buffer);
        if (status == AE_OK) {
            // Bounds AslPath, which stops only at a NUL.
            name.back() = '\0';
            return AslPath(name.data());
        }
        if (status != AE_BUFFER_OVERFLOW || buffer.Length <= name.size()) return std::string();
        name.resize(buffer.Length);
    }
    return std::string();
}

void AppendByteList(std::string &out, const uint8_t *bytes, size_t length, int level) {
    // The characters' comment starts 49 columns after the line's prefix, so
    // that it stands at one place on every line of the list.
    char piece[32];
    for (size_t line = 0; line < length; line += 8) {
        Indent(out, level);
        size_t prefixStart = out.size();
        if (length > 8) {
            snprintf(piece, sizeof piece, "/* %04zX */  ", line);
            out += piece;
        } else {
            out += ' ';
        }
        // Eight bytes take 46 columns, or 47 with the comma that leads to a further line, so 3 or
        // 2 blanks follow. A list of three bytes takes 16 and gets 33.
        size_t column = out.size() - prefixStart + 49;
        size_t end = line + 8 < length ? line + 8 : length;
        for (size_t i = line; i < end; ++i) {
            snprintf(piece, sizeof piece, "0x%02X", bytes[i]);
            out += piece;
            // A comma follows each byte but the last of the whole list; the blank after it is
            // written only inside a line.
            if (i + 1 < length) out += i + 1 < end ? ", " : ",";
        }
        size_t used = out.size() - prefixStart;
        out.append(used < column ? column - used : 1, ' ');
        out += "// ";
        for (size_t i = line; i < end; ++i)
            out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
        out += '\n';
    }
}

std::string WriteAslObject(const ACPI_OBJECT &object, int level, int options) {
    std::string out;
    WriteObject(out, object, level, options);
    return (options & ASL_ONE_LINE) ? JoinAslLines(out) : out;
}

// A single pass in which space and dropped comments only set pendingBlank, and blank() writes one
// blank before the next piece that is kept. A newline and indentation before a brace thus shrink
// to one blank, and space at either end of the text disappears.
std::string JoinAslLines(const std::string &text) {
    // Comments go: "// ..." to the end of its line, and the offsets of byte
    // lists ("/* 0008 */"); other block comments say something and stay.
    std::string out;
    bool pendingBlank = false;
    // One blank where there was space, none right after an opening parenthesis.
    auto blank = [&]() {
        if (pendingBlank && !out.empty() && out.back() != '(') out += ' ';
        pendingBlank = false;
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // Literals are copied untouched, blanks and // included. Stepping over the character after
        // a backslash keeps an escaped quote from ending the literal. Without a closing quote,
        // append stops at the end of text.
        if (c == '"') {
            blank();
            size_t end = i + 1;
            while (end < text.size() && text[end] != '"') {
                if (text[end] == '\\' && end + 1 < text.size()) ++end;
                ++end;
            }
            out.append(text, i, end + 1 - i);
            i = end + 1;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            // Stops on the newline, not past it, so that the newline still counts as space between
            // the pieces around the comment.
            while (i < text.size() && text[i] != '\n')
                ++i;
            continue;
        }
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t close = text.find("*/", i + 2);
            size_t end = close == std::string::npos ? text.size() : close + 2;
            bool offset = close != std::string::npos;
            for (size_t k = i + 2; offset && k < close; ++k)
                offset = text[k] == ' ' || (text[k] >= '0' && text[k] <= '9') ||
                         (text[k] >= 'A' && text[k] <= 'F');
            if (!offset) {
                blank();
                out.append(text, i, end - i);
            } else {
                pendingBlank = true;
            }
            i = end;
            continue;
        }
        if (c == ' ' || c == '\n' || c == '\t') {
            pendingBlank = true;
            ++i;
            continue;
        }
        blank();
        out += c;
        ++i;
    }
    return out;
}
