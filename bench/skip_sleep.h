// Leaving the system sleep out of measured work.
#pragma once

namespace bench {

// While on, DosSleep returns at once. The bench programs link DosSleep
// through this switch.
void SkipSleep(bool on);

} // namespace bench
