// Printable names of status codes and object types.
#include "platform/kovra/kovra_sim.h"

#include <iterator>

namespace {

// Turns numeric status codes and object type codes into fixed text through two constant tables.
// The status table pairs each code with its text and is searched by value, so gaps between codes
// cost nothing and row order does not affect which code matches. The type table holds only text,
// so an entry's position is its code and the order there must not change. Both lookups answer an
// unlisted number with fallback text instead of a null pointer. They read only constant data, so
// they need no lock and no setup call.
struct StatusName {
    ACPI_STATUS code;
    const char *text;
};

// One line per code, in ACPICA's numbering.
constexpr StatusName kStatusNames[] = {
    {AE_OK, "AE_OK"},
    {AE_ERROR, "AE_ERROR"},
    {AE_NO_ACPI_TABLES, "AE_NO_ACPI_TABLES"},
    {AE_NO_NAMESPACE, "AE_NO_NAMESPACE"},
    {AE_NO_MEMORY, "AE_NO_MEMORY"},
    {AE_NOT_FOUND, "AE_NOT_FOUND"},
    {AE_NOT_EXIST, "AE_NOT_EXIST"},
    {AE_ALREADY_EXISTS, "AE_ALREADY_EXISTS"},
    {AE_TYPE, "AE_TYPE"},
    {AE_NULL_OBJECT, "AE_NULL_OBJECT"},
    {AE_NULL_ENTRY, "AE_NULL_ENTRY"},
    {AE_BUFFER_OVERFLOW, "AE_BUFFER_OVERFLOW"},
    {AE_STACK_OVERFLOW, "AE_STACK_OVERFLOW"},
    {AE_STACK_UNDERFLOW, "AE_STACK_UNDERFLOW"},
    {AE_NOT_IMPLEMENTED, "AE_NOT_IMPLEMENTED"},
    {AE_SUPPORT, "AE_SUPPORT"},
    {AE_LIMIT, "AE_LIMIT"},
    {AE_TIME, "AE_TIME"},
    {AE_ACQUIRE_DEADLOCK, "AE_ACQUIRE_DEADLOCK"},
    {AE_RELEASE_DEADLOCK, "AE_RELEASE_DEADLOCK"},
    {AE_NOT_ACQUIRED, "AE_NOT_ACQUIRED"},
    {AE_ALREADY_ACQUIRED, "AE_ALREADY_ACQUIRED"},
    {AE_NO_HARDWARE_RESPONSE, "AE_NO_HARDWARE_RESPONSE"},
    {AE_NO_GLOBAL_LOCK, "AE_NO_GLOBAL_LOCK"},
    {AE_ABORT_METHOD, "AE_ABORT_METHOD"},

    {AE_BAD_PARAMETER, "AE_BAD_PARAMETER"},
    {AE_BAD_CHARACTER, "AE_BAD_CHARACTER"},
    {AE_BAD_PATHNAME, "AE_BAD_PATHNAME"},
    {AE_BAD_DATA, "AE_BAD_DATA"},
    {AE_BAD_HEX_CONSTANT, "AE_BAD_HEX_CONSTANT"},
    {AE_BAD_OCTAL_CONSTANT, "AE_BAD_OCTAL_CONSTANT"},
    {AE_BAD_DECIMAL_CONSTANT, "AE_BAD_DECIMAL_CONSTANT"},
    {AE_MISSING_ARGUMENTS, "AE_MISSING_ARGUMENTS"},
    {AE_BAD_ADDRESS, "AE_BAD_ADDRESS"},

    {AE_BAD_SIGNATURE, "AE_BAD_SIGNATURE"},
    {AE_BAD_HEADER, "AE_BAD_HEADER"},
    {AE_BAD_CHECKSUM, "AE_BAD_CHECKSUM"},
    {AE_BAD_VALUE, "AE_BAD_VALUE"},

    {AE_AML_BAD_OPCODE, "AE_AML_BAD_OPCODE"},
    {AE_AML_NO_OPERAND, "AE_AML_NO_OPERAND"},
    {AE_AML_OPERAND_TYPE, "AE_AML_OPERAND_TYPE"},
    {AE_AML_OPERAND_VALUE, "AE_AML_OPERAND_VALUE"},
    {AE_AML_UNINITIALIZED_LOCAL, "AE_AML_UNINITIALIZED_LOCAL"},
    {AE_AML_UNINITIALIZED_ARG, "AE_AML_UNINITIALIZED_ARG"},
    {AE_AML_UNINITIALIZED_ELEMENT, "AE_AML_UNINITIALIZED_ELEMENT"},
    {AE_AML_NUMERIC_OVERFLOW, "AE_AML_NUMERIC_OVERFLOW"},
    {AE_AML_REGION_LIMIT, "AE_AML_REGION_LIMIT"},
    {AE_AML_BUFFER_LIMIT, "AE_AML_BUFFER_LIMIT"},
    {AE_AML_PACKAGE_LIMIT, "AE_AML_PACKAGE_LIMIT"},
    {AE_AML_DIVIDE_BY_ZERO, "AE_AML_DIVIDE_BY_ZERO"},
    {AE_AML_BAD_NAME, "AE_AML_BAD_NAME"},
    {AE_AML_NAME_NOT_FOUND, "AE_AML_NAME_NOT_FOUND"},
    {AE_AML_INTERNAL, "AE_AML_INTERNAL"},
    {AE_AML_INVALID_SPACE_ID, "AE_AML_INVALID_SPACE_ID"},
    {AE_AML_STRING_LIMIT, "AE_AML_STRING_LIMIT"},
    {AE_AML_NO_RETURN_VALUE, "AE_AML_NO_RETURN_VALUE"},
    {AE_AML_METHOD_LIMIT, "AE_AML_METHOD_LIMIT"},
    {AE_AML_NOT_OWNER, "AE_AML_NOT_OWNER"},
    {AE_AML_MUTEX_ORDER, "AE_AML_MUTEX_ORDER"},
    {AE_AML_MUTEX_NOT_ACQUIRED, "AE_AML_MUTEX_NOT_ACQUIRED"},
    {AE_AML_INVALID_RESOURCE_TYPE, "AE_AML_INVALID_RESOURCE_TYPE"},
    {AE_AML_INVALID_INDEX, "AE_AML_INVALID_INDEX"},
    {AE_AML_REGISTER_LIMIT, "AE_AML_REGISTER_LIMIT"},
    {AE_AML_NO_WHILE, "AE_AML_NO_WHILE"},
    {AE_AML_ALIGNMENT, "AE_AML_ALIGNMENT"},
    {AE_AML_NO_RESOURCE_END_TAG, "AE_AML_NO_RESOURCE_END_TAG"},
    {AE_AML_BAD_RESOURCE_VALUE, "AE_AML_BAD_RESOURCE_VALUE"},
    {AE_AML_CIRCULAR_REFERENCE, "AE_AML_CIRCULAR_REFERENCE"},

    {AE_CTRL_RETURN_VALUE, "AE_CTRL_RETURN_VALUE"},
    {AE_CTRL_PENDING, "AE_CTRL_PENDING"},
    {AE_CTRL_TERMINATE, "AE_CTRL_TERMINATE"},
    {AE_CTRL_DEPTH, "AE_CTRL_DEPTH"},

    {KOVRA_WRONG_VERSION, "KOVRA_WRONG_VERSION"},
    {KOVRA_DRIVER_NOT_LOADED, "KOVRA_DRIVER_NOT_LOADED"},
};

// Indexed by type code.
constexpr const char *kTypeNames[] = {
    "Untyped",      // 0
    "Integer",      // 1
    "String",       // 2
    "Buffer",       // 3
    "Package",      // 4
    "FieldUnit",    // 5
    "Device",       // 6
    "Event",        // 7
    "Method",       // 8
    "Mutex",        // 9
    "Region",       // 10
    "Power",        // 11
    "Processor",    // 12
    "Thermal",      // 13
    "BufferField",  // 14
    "DdbHandle",    // 15
    "DebugObject",  // 16
    "RegionField",  // 17
    "BankField",    // 18
    "IndexField",   // 19
    "Reference",    // 20
    "Alias",        // 21
    "MethodAlias",  // 22
    "Notify",       // 23
    "AddrHandler",  // 24
    "ResourceDesc", // 25
    "ResourceFld",  // 26
    "Scope",        // 27
};

} // namespace

// The result points to a string literal that lives as long as the program, so callers may keep the
// pointer and must not free it. A new status code needs its own row in the table; without one the
// code still builds, but the lookup gives the fallback text.
const char *StatusText(ACPI_STATUS status) {
    // A linear scan stops at the first equal code, so if two constants ever shared a value, the
    // earlier row would supply the name for both.
    for (const StatusName &entry : kStatusNames)
        if (entry.code == status) return entry.text;
    // Reached only after every row has failed to match. The text does not include the number, so a
    // caller that needs to tell unlisted codes apart must print the status value itself.
    return "UNKNOWN_STATUS_CODE";
}

// Like the status names, the result is a literal that the caller does not own. Inserting a name in
// the middle of the table would shift every later code to the wrong text.
const char *TypeName(uint32_t type) {
    // The bound comes from the table itself, so appending a name extends the accepted range
    // without a change here. With 28 entries, 27 gives "Scope" and 28 gives "Invalid". The type is
    // unsigned, so a negative value converted by a caller becomes a large number and also fails
    // this one test.
    return type < std::size(kTypeNames) ? kTypeNames[type] : "Invalid";
}
