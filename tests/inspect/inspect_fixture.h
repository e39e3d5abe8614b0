// Shared by the inspector's tests: the compiled fixtures, a tables machine
// made of them, and evaluations through the library.
#pragma once

#include "inspect/iasl_tool.h"
#include "src/inspect/inspect.h"
#include "tables/engine_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace inspect_test {

inline std::string AmlFile(const std::string &stem) {
    return std::string(ORBISK_INSPECT_AML_DIR "/") + stem + ".aml";
}

// Installs a tables machine of the fixture's tables.
inline bool InstallFixture(const std::string &stem) {
    return engine_test::Install(engine_test::ImagesOf({AmlFile(stem)}));
}

inline WholeResult Evaluate(const std::string &path, ACPI_OBJECT_LIST *arguments = nullptr,
                            uint32_t firstArea = WHOLE_FIRST_AREA) {
    return EvaluateWhole(ACPI_ROOT_OBJECT, path.c_str(), arguments, firstArea);
}

// The bytes of a Buffer result, or none.
inline std::vector<uint8_t> BufferOf(const WholeResult &result) {
    const ACPI_OBJECT *object = result.Object();
    if (!object || object->Type != ACPI_TYPE_BUFFER) return {};
    return std::vector<uint8_t>(object->Buffer.Pointer,
                                object->Buffer.Pointer + object->Buffer.Length);
}

// Skips the test when a tool it compares with is not here.
#define REQUIRE_IASL()                                                                             \
    do {                                                                                           \
        if (!IaslAvailable()) GTEST_SKIP() << "iasl is not installed";                             \
    } while (0)

} // namespace inspect_test
