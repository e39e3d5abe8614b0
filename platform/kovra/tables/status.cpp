// The status table: uACPI's statuses as the reference interpreter names the
// same faults.
#include "platform/kovra/tables/status.h"

#include <utility>

namespace kovra::tables {

namespace {

// Error lines that name a status more closely than uACPI's own.
struct Refinement {
    // Must match too: the text alone doesn't select a row.
    uacpi_status status;
    // Compared at the very start of the line, as Sandbox::Log stored it: trimmed, and without the
    // "uACPI error" prefix or object path. A change in uACPI's wording makes the row stop
    // matching, and the general code is given instead.
    const char *begins;
    // May stand anywhere in the line.
    const char *contains;
    ACPI_STATUS code;
};
// An out-of-bounds index whose line starts with "invalid index" and holds " Package@" becomes
// AE_AML_PACKAGE_LIMIT; without that text it stays AE_AML_BUFFER_LIMIT from the general table.
constexpr Refinement kRefinements[] = {
    {UACPI_STATUS_AML_BAD_ENCODING, "attempted to divide by zero", "", AE_AML_DIVIDE_BY_ZERO},
    {UACPI_STATUS_AML_BAD_ENCODING, "attempted to calculate modulo of zero", "",
     AE_AML_DIVIDE_BY_ZERO},
    {UACPI_STATUS_AML_OUT_OF_BOUNDS_INDEX, "invalid index", " Package@", AE_AML_PACKAGE_LIMIT},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, "_OSI: invalid argument type", "", AE_TYPE},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, "Return of an uninitialized object", "",
     AE_AML_UNINITIALIZED_LOCAL},
};

// uACPI's statuses as the reference interpreter names the same faults.
constexpr std::pair<uacpi_status, ACPI_STATUS> kStatuses[] = {
    {UACPI_STATUS_OK, AE_OK},
    {UACPI_STATUS_MAPPING_FAILED, AE_NO_MEMORY},
    {UACPI_STATUS_OUT_OF_MEMORY, AE_NO_MEMORY},
    {UACPI_STATUS_BAD_CHECKSUM, AE_BAD_CHECKSUM},
    {UACPI_STATUS_INVALID_SIGNATURE, AE_BAD_SIGNATURE},
    {UACPI_STATUS_INVALID_TABLE_LENGTH, AE_BAD_HEADER},
    {UACPI_STATUS_NOT_FOUND, AE_NOT_FOUND},
    {UACPI_STATUS_INVALID_ARGUMENT, AE_BAD_PARAMETER},
    {UACPI_STATUS_UNIMPLEMENTED, AE_NOT_IMPLEMENTED},
    {UACPI_STATUS_ALREADY_EXISTS, AE_ALREADY_EXISTS},
    {UACPI_STATUS_INTERNAL_ERROR, AE_AML_INTERNAL},
    {UACPI_STATUS_TYPE_MISMATCH, AE_TYPE},
    {UACPI_STATUS_INIT_LEVEL_MISMATCH, AE_NO_NAMESPACE},
    {UACPI_STATUS_NAMESPACE_NODE_DANGLING, AE_NOT_EXIST},
    {UACPI_STATUS_NO_HANDLER, AE_NOT_EXIST},
    {UACPI_STATUS_NO_RESOURCE_END_TAG, AE_AML_NO_RESOURCE_END_TAG},
    {UACPI_STATUS_COMPILED_OUT, AE_SUPPORT},
    {UACPI_STATUS_HARDWARE_TIMEOUT, AE_NO_HARDWARE_RESPONSE},
    {UACPI_STATUS_TIMEOUT, AE_TIME},
    {UACPI_STATUS_OVERRIDDEN, AE_ALREADY_EXISTS},
    {UACPI_STATUS_DENIED, AE_ERROR},
    {UACPI_STATUS_AML_UNDEFINED_REFERENCE, AE_NOT_FOUND},
    {UACPI_STATUS_AML_INVALID_NAMESTRING, AE_AML_BAD_NAME},
    {UACPI_STATUS_AML_OBJECT_ALREADY_EXISTS, AE_ALREADY_EXISTS},
    {UACPI_STATUS_AML_INVALID_OPCODE, AE_AML_BAD_OPCODE},
    {UACPI_STATUS_AML_INCOMPATIBLE_OBJECT_TYPE, AE_AML_OPERAND_TYPE},
    {UACPI_STATUS_AML_BAD_ENCODING, AE_AML_BAD_OPCODE},
    {UACPI_STATUS_AML_OUT_OF_BOUNDS_INDEX, AE_AML_BUFFER_LIMIT},
    {UACPI_STATUS_AML_SYNC_LEVEL_TOO_HIGH, AE_AML_MUTEX_ORDER},
    {UACPI_STATUS_AML_INVALID_RESOURCE, AE_AML_INVALID_RESOURCE_TYPE},
    {UACPI_STATUS_AML_LOOP_TIMEOUT, AE_TIME}, // the library has no AE_AML_LOOP_TIMEOUT
    {UACPI_STATUS_AML_CALL_STACK_DEPTH_LIMIT, AE_AML_METHOD_LIMIT},
};

} // namespace

// `firstError` must belong to the same call as `status`, since a line left from an earlier call
// could pick the wrong refinement; Engine::Evaluate clears it before each evaluation. With no
// error line, the general table decides.
ACPI_STATUS StatusOf(uacpi_status status, const std::string &firstError) {
    // Goes before the general table, which also has a row for each status refined here and would
    // otherwise answer first.
    for (const Refinement &refinement : kRefinements)
        if (status == refinement.status && firstError.rfind(refinement.begins, 0) == 0 &&
            firstError.find(refinement.contains) != std::string::npos)
            return refinement.code;
    // Several statuses share one code (a failed mapping and exhausted memory both give
    // AE_NO_MEMORY), so the result cannot be turned back into a uACPI status.
    for (const auto &[theirs, ours] : kStatuses)
        if (status == theirs) return ours;
    // A status without a row is still reported as a failure, never as AE_OK.
    return AE_ERROR;
}

} // namespace kovra::tables
