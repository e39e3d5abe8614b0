// The inspector's text: one object of real firmware written whole, in ASL's
// own notation (as iasl's disassembler writes it), with resource templates and
// the predefined names' fields decoded, and argument lines read in the same
// notation. Text comes back as std::string: a result may be any size.
#pragma once

#include "platform/kovra/kovra32.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------
// Writing text (asl_text.cpp)

// Four blanks a level.
void Indent(std::string &out, int level);
// printf-style text of any length, appended to `out` or given.
void AppendFormat(std::string &out, const char *format, ...) __attribute__((format(printf, 2, 3)));
std::string Formatted(const char *format, ...) __attribute__((format(printf, 1, 2)));

// ---------------------------------------------------------------------------
// ASL object notation (asl_text.cpp)

// Options of WriteAslObject.
#define ASL_TEMPLATES 1 // a buffer that is a resource template as ResourceTemplate () {...}
#define ASL_ONE_LINE 2  // everything on one line, comments left out

// An integer as iasl writes a constant of its size: 0x01, 0x1234, 0x00012345,
// 0x0000000123456789.
std::string AslInteger(uint64_t value);
// ASL's named escapes in pairs: the letter after the backslash, then the
// character it stands for.
extern const char kAslEscapes[];
// A string literal with iasl's escapes: \" \\ \' \a \b \f \n \r \t \v, other
// control and non-ASCII characters as \xHH.
std::string AslString(const char *chars, size_t length);
// A namespace path as ASL writes it: "\_SB_.PCI0" becomes "\_SB.PCI0".
std::string AslPath(const char *path);
// The path of a handle in ASL's form, or "" when the library cannot name it.
std::string HandlePath(ACPI_HANDLE handle);
// Bytes as iasl lists a buffer's contents: lines of eight at indent `level`,
// each "0x01, 0x02" with the characters in a comment; longer lists carry
// their offsets ("/* 0008 */"). Appends to `out`, every line ending in '\n'.
void AppendByteList(std::string &out, const uint8_t *bytes, size_t length, int level);
// A result object (as AcpiEvaluateObject lays it out) in ASL notation. The
// first line is not indented; following lines are, from `level` on (four
// spaces a level). A reference is the path it names. Packages nest.
std::string WriteAslObject(const ACPI_OBJECT &object, int level = 0, int options = 0);
// Multi-line ASL text on one line: comments left out, lines joined by one
// blank ("Buffer (0x02) { 0x01, 0x02 }").
std::string JoinAslLines(const std::string &text);

// ---------------------------------------------------------------------------
// Evaluation with an area that grows to the result (evaluate_whole.cpp)

// One evaluation's outcome. The result object and everything it points to
// live in `area`; the record moves but does not copy.
struct WholeResult {
    ACPI_STATUS status = AE_OK;
    bool hasObject = false; // a method that returns nothing has none
    int runs = 0;           // evaluations made: more than one when the area had to grow
    uint32_t length = 0;    // bytes of the laid-out result
    std::vector<ACPI_OBJECT> area;
    std::string errorLine; // the interpreter's own, when it failed and said why

    WholeResult() = default;
    WholeResult(WholeResult &&) = default;
    WholeResult &operator=(WholeResult &&) = default;
    WholeResult(const WholeResult &) = delete;
    WholeResult &operator=(const WholeResult &) = delete;
    const ACPI_OBJECT *Object() const { return hasObject ? area.data() : nullptr; }
};

// The first area's size. A larger result makes the library say how much it
// needs, and the object is evaluated again with that much (a method runs twice).
#define WHOLE_FIRST_AREA 65536
// Evaluates `pathname` below `scope` (or `scope` itself when pathname is null
// or empty) with `arguments` (may be null).
WholeResult EvaluateWhole(ACPI_HANDLE scope, const char *pathname, ACPI_OBJECT_LIST *arguments,
                          uint32_t firstArea = WHOLE_FIRST_AREA);
// The outcome as the inspector shows it: the value in ASL notation, "No
// object returned", or "Failed: AE_NOT_FOUND".
std::string WholeResultText(const WholeResult &result, int level = 0, int options = 0);

// ---------------------------------------------------------------------------
// Resource templates from raw bytes (resource_asl.cpp)

struct ResourceText {
    std::string text;       // the macros, as iasl's disassembler writes them
    bool whole = false;     // a valid template: decoded to its end tag, nothing after it
    size_t descriptors = 0; // descriptors decoded, the end tag not counted
    size_t brokenAt = 0;    // when not whole: offset of the first byte not decoded
    std::string fault;      // when not whole: why
};

// True for bytes that make a valid template (IsResourceTemplate ==
// DisassembleResources(...).whole).
bool IsResourceTemplate(const uint8_t *bytes, size_t length);
// The descriptors, each starting at indent `level`. A damaged template gives
// what decodes, then a comment that says where it breaks and why. With
// `oneLine`, each descriptor is on a line of its own (JoinAslLines).
ResourceText DisassembleResources(const uint8_t *bytes, size_t length, int level = 0,
                                  bool oneLine = false);

// ---------------------------------------------------------------------------
// Predefined names decoded (predefined_layouts.cpp, predefined_decode.cpp)

// What a decoding may need beyond the value itself.
struct DecodeContext {
    // A battery's power unit (0 mW/mWh, 1 mA/mAh) for _BST; -1 when unknown.
    int powerUnit = -1;
    // The resources of a _PRT entry's link device, as text; null to leave them out.
    std::string (*linkResources)(ACPI_HANDLE link) = nullptr;
};

// True when `name` (four characters: "_BIX", "_S3_") has a layout here.
bool HasPredefinedLayout(const char *name);
// The value's fields, named and in their units, one per line from indent
// `level`; "" when the name has no layout (show the raw value then). A value
// of another shape than the layout's says so and shows what fits.
std::string DecodePredefined(const char *name, const ACPI_OBJECT &value,
                             const DecodeContext &context = DecodeContext(), int level = 0);
// A battery's power unit read from its _BIX or _BIF; -1 when neither gives one.
int BatteryPowerUnit(ACPI_HANDLE battery);
// A link device's current resources (_CRS), decoded, for DecodeContext.
std::string LinkDeviceResources(ACPI_HANDLE link);

// ---------------------------------------------------------------------------
// Argument lines in ASL notation (argument_line.cpp)

#define ARGUMENT_LIMIT 7 // Arg0 to Arg6

// Arguments read from a line such as
//   ToUUID ("3e5b41c6-eb1d-4260-9d15-c71fbadae414"), 1, 0, Package () {}
// Integers (decimal, 0x hex, Zero, One, Ones), strings, Buffer (n) {...} of
// bytes or a string, ToUUID ("..."), Package (n) {...} of any of these. The
// list owns every object, string and buffer it hands to the library.
class ArgumentList {
  public:
    ArgumentList() = default;
    ArgumentList(ArgumentList &&) = default;
    ArgumentList &operator=(ArgumentList &&) = default;
    ArgumentList(const ArgumentList &) = delete;
    ArgumentList &operator=(const ArgumentList &) = delete;

    // Reads the line. On a mistake gives false, keeps no arguments, and
    // Error() says what is wrong at Column() (1 for the first character).
    bool Parse(const std::string &line);
    const std::string &Error() const { return error_; }
    int Column() const { return column_; }
    // For AcpiEvaluateObject; Count 0 when the line was empty.
    ACPI_OBJECT_LIST *List() { return &list_; }
    uint32_t Count() const { return list_.Count; }
    // The arguments in ASL notation on one line, for the evaluation log.
    std::string Text() const;

    struct Node; // one parsed argument, before it is laid out

  private:
    void LayOut(const std::vector<Node> &arguments);
    void Fill(ACPI_OBJECT &object, const Node &node);

    std::vector<std::vector<ACPI_OBJECT>> arrays_; // [0] the arguments, then package elements
    std::vector<std::vector<uint8_t>> bytes_;      // string and buffer contents
    ACPI_OBJECT_LIST list_{0, nullptr};
    std::string error_;
    int column_ = 0;
};
