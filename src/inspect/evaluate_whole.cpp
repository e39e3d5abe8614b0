// Evaluation into an area that grows to what the result needs, so that a
// result of any size comes back whole.
#include "src/inspect/inspect.h"

#include <cstring>

namespace {

// A result larger than this is not laid out: the area would not be had.
constexpr uint32_t kLargestArea = 256u << 20;
// A result may grow between two runs; after this many the evaluation stops.
constexpr int kMostRuns = 4;

} // namespace

WholeResult EvaluateWhole(ACPI_HANDLE scope, const char *pathname, ACPI_OBJECT_LIST *arguments,
                          uint32_t firstArea) {
    WholeResult result;
    uint32_t size = firstArea < sizeof(ACPI_OBJECT) ? sizeof(ACPI_OBJECT) : firstArea;
    while (true) {
        size_t objects = (size + sizeof(ACPI_OBJECT) - 1) / sizeof(ACPI_OBJECT);
        result.area.assign(objects, ACPI_OBJECT{});
        ACPI_BUFFER buffer{static_cast<uint32_t>(objects * sizeof(ACPI_OBJECT)),
                           result.area.data()};
        ++result.runs;
        result.status = AcpiEvaluateObject(scope, pathname, arguments, &buffer);
        // The library says how much it needs; an answer that is no larger
        // than the area it had would loop.
        if (result.status == AE_BUFFER_OVERFLOW && result.runs < kMostRuns &&
            buffer.Length > objects * sizeof(ACPI_OBJECT)) {
            if (buffer.Length > kLargestArea) {
                result.status = AE_NO_MEMORY;
                break;
            }
            size = buffer.Length;
            continue;
        }
        if (result.status == AE_OK) {
            result.length = buffer.Length;
            result.hasObject = buffer.Length >= sizeof(ACPI_OBJECT);
        }
        break;
    }
    if (!result.hasObject) result.area.clear();
    if (result.status != AE_OK) result.errorLine = KovraLastErrorLine();
    return result;
}

std::string WholeResultText(const WholeResult &result, int level, int options) {
    if (result.status != AE_OK) {
        std::string text = std::string("Failed: ") + StatusText(result.status);
        if (!result.errorLine.empty())
            text += "\n" + std::string(4 * level, ' ') + "Interpreter: " + result.errorLine;
        return text;
    }
    if (!result.hasObject) return "No object returned";
    return WriteAslObject(*result.Object(), level, options);
}
