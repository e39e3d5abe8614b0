// The buffer-protocol spaces of the sandbox as AML reaches them.
#include "tables/engine_support.h"

#include <gtest/gtest.h>

namespace {

// A serial bus field read before anything was written to it (the sanitizer
// build stopped on the empty exchange) gives zeros of the protocol's length:
// status, length and four data bytes. A write is read back. SMBus fields go
// through the same exchange.
TEST(TablesSpaces, SerialFieldReadBeforeAnyWriteGivesZeros) {
    ASSERT_TRUE(engine_test::Install(
        {engine_test::ImageOf(std::string(ORBISK_ENGINE_AML_DIR) + "/serial_read_first.aml")}));
    struct Case {
        const char *method, *text;
    };
    const Case cases[] = {
        {"\\RGSB", "{00 00 00 00 00 00}"},
        {"\\WGSB", "{00 04 11 22 33 44}"},
        {"\\RGSB", "{00 04 11 22 33 44}"},
    };
    for (const Case &c : cases) {
        engine_test::Outcome outcome = engine_test::Evaluate(c.method);
        EXPECT_EQ(outcome.status, "AE_OK") << c.method;
        EXPECT_EQ(outcome.text, c.text) << c.method;
    }
    kovra::Install(nullptr);
}

} // namespace
