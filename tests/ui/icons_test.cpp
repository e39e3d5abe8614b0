/*
 * Draws each listed pointer resource into a pixel buffer and checks that the picture is partly
 * opaque, partly transparent and unlike the others. Numbers that are not in the list must be
 * refused.
 */
#include "src/ui/ui.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Every pointer resource the window and the About box load.
const ULONG PointerIds[] = {
    640,   642,   22997, 22998, 22999, 23000, 23001, 23002, 23003, 23004, 23005, 23006, 23007,
    23008, 23009, 23011, 23012, 23013, 23015, 23016, 23027, 23029, 23030, 23031, 23032, 23033,
    23034, 23035, 23036, 23037, 23038, 23039, 23040, 23041, 23042, 23043, 23044, 23056,
};

TEST(PointerImageTest, EveryResourceHasAPictureOfItsOwn) {
    std::set<std::vector<uint32_t>> seen;
    for (ULONG id : PointerIds) {
        // The filler's top byte is 0xDE, so a pixel left undrawn counts as opaque and a buffer
        // left untouched fails the upper bound.
        std::vector<uint32_t> pixels(POINTER_SIZE * POINTER_SIZE, 0xDEADBEEF);
        ASSERT_TRUE(DrawPointer(id, pixels.data())) << id;
        int opaque = 0;
        for (uint32_t p : pixels)
            opaque += (p >> 24) != 0;
        // Something is drawn, and the corners of the square show through somewhere.
        EXPECT_GT(opaque, POINTER_SIZE * POINTER_SIZE / 8) << id;
        EXPECT_LT(opaque, POINTER_SIZE * POINTER_SIZE) << id;
        // The set refuses a pixel vector it already holds, so an exact copy of an earlier picture
        // fails here.
        EXPECT_TRUE(seen.insert(pixels).second) << id << " looks like another pointer";
    }
}

TEST(PointerImageTest, UnknownNumbersHaveNone) {
    std::vector<uint32_t> pixels(POINTER_SIZE * POINTER_SIZE);
    // Apart from 0 these lie in gaps of the list, such as 641 between 640 and 642, so accepting a
    // whole range would fail.
    for (ULONG id : {0u, 641u, 23010u, 23023u, 23045u})
        EXPECT_FALSE(DrawPointer(id, pixels.data())) << id;
}

} // namespace
