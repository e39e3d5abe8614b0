// Result objects: values for callers (ParseObject), lines for people
// (RenderObjects) and the raw bytes of a result area (HexDump).
#include "src/eval/eval.h"

#include <cstdlib>
#include <cstring>

namespace {

#define PACKAGE_IN_PACKAGE_MESSAGE "Error: todo ACPI_TYPE_PACKAGE ->ACPI_TYPE_PACKAGE in %s\n"
#define PARSE_OBJECT_SIGNATURE "ParseObject(ACPI_OBJECT*,char*,int,int*,int)"

// Deeper packages are not rendered: their heads show down to this level.
#define RENDER_LEVEL_LIMIT 10

// What the caller's storage still has room for; it moves on as values are stored.
struct Destination {
    uint8_t *at;
    int left;
};

bool Store(Destination &d, const void *value, int bytes) {
    if (d.left < bytes) return false;
    memcpy(d.at, value, bytes);
    d.at += bytes;
    d.left -= bytes;
    return true;
}

// Type Any resolved by a conversion code: 0, 7 and 8 read it as an Integer,
// 4 and 5 as a String; other codes leave it Any.
uint32_t ResolveAny(int code) {
    switch (code) {
    case CONVERT_INT32:
    case CONVERT_INT64:
    case CONVERT_INT32_KEEP:
        return ACPI_TYPE_INTEGER;
    case CONVERT_STRING_IN_PLACE:
    case CONVERT_STRING_COPY:
        return ACPI_TYPE_STRING;
    default:
        return ACPI_TYPE_ANY;
    }
}

// Converts one integer by its code; gives 0 when the result code becomes 0, else -1.
int ConvertInteger(const ACPI_OBJECT *object, Destination &d, int code) {
    uint32_t low = static_cast<uint32_t>(object->Integer.Value);
    uint32_t high = static_cast<uint32_t>(object->Integer.Value >> 32);
    switch (code) {
    case CONVERT_INT32:
        return Store(d, &low, 4) ? 0 : -1;
    case CONVERT_INT64:
        if (d.left >= 8) {
            Store(d, &low, 4);
            Store(d, &high, 4);
        }
        return -1;
    case CONVERT_INT32_KEEP:
        Store(d, &low, 4);
        return -1;
    default:
        return -1;
    }
}

// The characters of a String object, never past its length.
int StringLength(const ACPI_OBJECT *object) {
    if (!object->String.Pointer) return 0;
    return static_cast<int>(strnlen(object->String.Pointer, object->String.Length));
}

// Copies at most left - 1 characters and zero-fills the rest of the room, so
// the last byte is always zero. Gives the characters copied, or -1 with no room.
int CopyStringInPlace(const ACPI_OBJECT *object, Destination &d) {
    if (d.left < 1) return -1;
    int length = StringLength(object);
    int n = length < d.left - 1 ? length : d.left - 1;
    if (n > 0) memcpy(d.at, object->String.Pointer, n);
    memset(d.at + n, 0, d.left - n);
    return n;
}

// Stores a reference to a new copy of the string; the caller owns the copy.
bool StoreStringCopy(const ACPI_OBJECT *object, Destination &d) {
    if (d.left < STRING_REFERENCE_SIZE) return false;
    int length = StringLength(object);
    char *copy = static_cast<char *>(malloc(length + 1));
    if (!copy) return false;
    if (length > 0) memcpy(copy, object->String.Pointer, length);
    copy[length] = 0;
    return Store(d, &copy, STRING_REFERENCE_SIZE);
}

// A buffer read as 32-bit words, low byte first; missing bytes of the last word are zero.
uint32_t BufferWord(const ACPI_OBJECT *object, uint32_t word) {
    uint32_t value = 0;
    for (uint32_t b = 0; b < 4; ++b) {
        uint32_t at = word * 4 + b;
        if (at < object->Buffer.Length)
            value |= static_cast<uint32_t>(object->Buffer.Pointer[at]) << (8 * b);
    }
    return value;
}

int ConvertBuffer(const ACPI_OBJECT *object, Destination &d, const int *codes, int codeCount) {
    uint32_t words = object->Buffer.Pointer ? (object->Buffer.Length + 3) / 4 : 0;
    uint32_t w = 0;
    for (int i = 0; i < codeCount && w < words; ++i) {
        uint32_t word = BufferWord(object, w);
        if (codes[i] == CONVERT_INT32) {
            Store(d, &word, 4);
            w += 1;
        } else if (codes[i] == CONVERT_INT64) {
            // The word and, when the buffer has one, the next word too.
            if (d.left >= 8) {
                Store(d, &word, 4);
                if (w + 1 < words) {
                    uint32_t next = BufferWord(object, w + 1);
                    Store(d, &next, 4);
                }
            }
            w += 2;
        } else {
            w += 1;
        }
    }
    return PARSE_CONVERTED;
}

int ConvertPackage(const ACPI_OBJECT *object, Destination &d, const int *codes, int codeCount) {
    int result = PARSE_NOTHING_CONVERTED;
    if (!object->Package.Elements) return result;
    for (uint32_t k = 0; k < object->Package.Count && static_cast<int>(k) < codeCount; ++k) {
        const ACPI_OBJECT *element = &object->Package.Elements[k];
        int code = codes[k];
        uint32_t type = element->Type;
        // A reference (type Any) read as a string has no characters to read:
        // its pointer word holds a handle.
        if (type == ACPI_TYPE_ANY) type = ResolveAny(code);
        if (element->Type == ACPI_TYPE_ANY && type == ACPI_TYPE_STRING) type = ACPI_TYPE_ANY;

        if (type == ACPI_TYPE_INTEGER) {
            if (ConvertInteger(element, d, code) == 0) result = PARSE_CONVERTED;
        } else if (type == ACPI_TYPE_STRING) {
            if (code == CONVERT_STRING_IN_PLACE) {
                // Consecutive strings join: the next one starts on this one's zero.
                int n = CopyStringInPlace(element, d);
                if (n >= 0) {
                    d.at += n;
                    d.left -= n;
                    result = PARSE_CONVERTED;
                }
            } else if (code == CONVERT_STRING_COPY) {
                if (StoreStringCopy(element, d)) result = PARSE_CONVERTED;
            }
        } else if (type == ACPI_TYPE_PACKAGE) {
            printf(PACKAGE_IN_PACKAGE_MESSAGE, PARSE_OBJECT_SIGNATURE);
        } else {
            result = PARSE_ELEMENT_NOT_CONVERTIBLE;
        }
    }
    return result;
}

// Formats of RenderObjects, console form and text form.
#define ANY_WIDE_CONSOLE "%s[%d] ANY: 0x%x 0x%x | %i %i\n"
#define ANY_WIDE_TEXT "%s[%d] ANY (0x%x 0x%x | %i %i)\n"
#define ANY_CONSOLE "%s[%d] ANY: 0x%x | %i\n"
#define ANY_TEXT "%s[%d] ANY (0x%x | %i)\n"
#define INT_WIDE_CONSOLE "%s[%d] Int: 0x%x 0x%x | %i %i\n"
#define INT_WIDE_TEXT "%s[%d] Int (0x%x 0x%x | %i %i)\n"
#define INT_CONSOLE "%s[%d] Int: 0x%x | %i\n"
#define INT_TEXT "%s[%d] Int (0x%x | %i)\n"

// Text-form strings this long or longer are left out.
#define TEXT_STRING_LIMIT 1008

void RenderInteger(TextArea *area, const char *indent, int index, const ACPI_OBJECT *object) {
    uint32_t low = static_cast<uint32_t>(object->Integer.Value);
    uint32_t high = static_cast<uint32_t>(object->Integer.Value >> 32);
    int32_t lowSigned = static_cast<int32_t>(low);
    int32_t highSigned = static_cast<int32_t>(high);
    bool any = object->Type == ACPI_TYPE_ANY;
    if (high != 0) {
        if (!area)
            printf(any ? ANY_WIDE_CONSOLE : INT_WIDE_CONSOLE, indent, index, high, low, highSigned,
                   lowSigned);
        else
            AppendPiece(*area, any ? ANY_WIDE_TEXT : INT_WIDE_TEXT, indent, index, high, low,
                        highSigned, lowSigned);
    } else {
        if (!area)
            printf(any ? ANY_CONSOLE : INT_CONSOLE, indent, index, low, lowSigned);
        else
            AppendPiece(*area, any ? ANY_TEXT : INT_TEXT, indent, index, low, lowSigned);
    }
}

void RenderProcessor(TextArea *area, int index, const ACPI_OBJECT *object) {
    const auto &p = object->Processor;
    if (!area) {
        printf("Processor:\n");
        printf("[%d] Type:       0x%x\n", index, p.Type);
        printf("[%d] ProcId:     0x%x\n", index, p.ProcId);
        printf("[%d] P_BLK:      0x%x\n", index, p.PblkAddress);
        printf("[%d] P_BLK len:  0x%x\n", index, p.PblkLength);
    } else {
        AppendPiece(*area, "Processor: Type:0x%x ProcId:0x%x P_BLK:0x%x P_BLKlen:0x%x", p.Type,
                    p.ProcId, p.PblkAddress, p.PblkLength);
    }
    // A processor block of 4 bytes or more holds the throttling control register.
    if (p.PblkLength >= 4) TheStore().throttlingCapable = 1;
}

} // namespace

int ParseObject(ACPI_OBJECT *object, void *destination, int size, const int *codes, int codeCount) {
    Destination d{static_cast<uint8_t *>(destination), destination ? size : 0};
    if (!object) return PARSE_TYPE_NOT_CONVERTIBLE;
    int first = codeCount >= 1 ? codes[0] : -1;
    uint32_t type = object->Type;
    if (type == ACPI_TYPE_ANY) {
        type = ResolveAny(first);
        // A reference has no characters to copy.
        if (type == ACPI_TYPE_STRING) type = ACPI_TYPE_ANY;
    }

    switch (type) {
    case ACPI_TYPE_INTEGER:
        if (codeCount >= 1 && ConvertInteger(object, d, first) == 0) return PARSE_CONVERTED;
        return PARSE_NOTHING_CONVERTED;
    case ACPI_TYPE_STRING:
        if (first == CONVERT_STRING_IN_PLACE && CopyStringInPlace(object, d) >= 0)
            return PARSE_CONVERTED;
        if (first == CONVERT_STRING_COPY && StoreStringCopy(object, d)) return PARSE_CONVERTED;
        return PARSE_NOTHING_CONVERTED;
    case ACPI_TYPE_BUFFER:
        return ConvertBuffer(object, d, codes, codeCount);
    case ACPI_TYPE_PACKAGE:
        return ConvertPackage(object, d, codes, codeCount);
    default:
        return PARSE_TYPE_NOT_CONVERTIBLE;
    }
}

int RenderObjects(ACPI_OBJECT *objects, int count, char *text, int room, int level, int indexBase,
                  int *nestedCount) {
    if (level > RENDER_LEVEL_LIMIT) return -1;

    char indent[3 * RENDER_LEVEL_LIMIT + 1];
    int blanks = level > 0 ? 3 * level : 0;
    memset(indent, ' ', blanks);
    indent[blanks] = 0;

    TextArea textArea{text, room};
    TextArea *area = text ? &textArea : nullptr;
    if (area && room > 0) text[0] = 0;

    for (int i = 0; i < count && objects; ++i) {
        ACPI_OBJECT *object = &objects[i];
        int index = indexBase + i;
        bool holdsData = false; // the slots behind it hold its bytes or elements

        switch (object->Type) {
        case ACPI_TYPE_ANY:
        case ACPI_TYPE_INTEGER:
            RenderInteger(area, indent, index, object);
            break;
        case ACPI_TYPE_STRING: {
            const char *chars = object->String.Pointer ? object->String.Pointer : "";
            if (!area)
                printf("%s[%d] value: 0x%x %s\n", indent, index, object->String.Length, chars);
            else if (object->String.Length < TEXT_STRING_LIMIT)
                AppendPiece(*area, "%s[%d] Str (%s)\n", indent, index, chars);
            holdsData = true;
            break;
        }
        case ACPI_TYPE_BUFFER:
            Emit(area, area ? "%s[%i] Buf: " : "%s[%d] buffer: ", indent, index);
            for (uint32_t b = 0; object->Buffer.Pointer && b < object->Buffer.Length; ++b)
                Emit(area, "%02x ", object->Buffer.Pointer[b]);
            Emit(area, "\n");
            holdsData = true;
            break;
        case ACPI_TYPE_PACKAGE: {
            ACPI_OBJECT *elements = object->Package.Elements;
            Emit(area, "%s[%d] Package elements: 0x%x addr:%x\n", indent, index,
                 object->Package.Count,
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(elements)));
            fflush(stdout);
            int counter = 0;
            for (uint32_t k = 0; elements && k < object->Package.Count; ++k) {
                if (area) {
                    RenderObjects(&elements[k], 1, area->pos, area->room, level + 1,
                                  static_cast<int>(k), &counter);
                    // The element went at the end of the text: move past it.
                    if (area->room > 0) {
                        int written = static_cast<int>(strlen(area->pos));
                        area->pos += written;
                        area->room -= written;
                    }
                } else {
                    RenderObjects(&elements[k], 1, nullptr, 0, level + 1, static_cast<int>(k),
                                  &counter);
                }
                counter++;
            }
            if (nestedCount) *nestedCount += counter;
            holdsData = true;
            break;
        }
        case ACPI_TYPE_PROCESSOR:
            RenderProcessor(area, index, object);
            break;
        default:
            Emit(area, "%s[%d] Unknown %d\n", indent, index, object->Type);
            break;
        }
        // Behind a string, buffer or package the area holds its characters,
        // bytes or elements, not objects: the walk ends with it.
        if (holdsData) break;
    }
    fflush(stdout);
    return 0;
}

void HexDump(FILE *stream, const void *area, int size) {
    const uint8_t *bytes = static_cast<const uint8_t *>(area);
    fprintf(stream, "Size %d bytes\n", size);
    fflush(stdout);
    fprintf(stream, "     0  1  2  3  4  5  6  7  8  9  a  b  c  d  e  f\n");
    for (int offset = 0; offset < size; offset += 16) {
        fprintf(stream, "%x ", offset);
        for (int c = 0; c < 16; ++c)
            fprintf(stream, "%x%x ", bytes[offset + c] >> 4, bytes[offset + c] & 0xF);
        fprintf(stream, " ");
        for (int c = 0; c < 16; ++c) {
            uint8_t b = bytes[offset + c];
            if (b <= 0x20)
                fprintf(stream, ".");
            else
                fprintf(stream, "%c", b);
        }
        fprintf(stream, "\n");
    }
}
