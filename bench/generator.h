// Simulated machines of a chosen size for the benchmarks and fuzz seeds.
#pragma once

#include "platform/kovra/kovra_sim.h"

#include <memory>

namespace bench {

// About `objects` namespace objects in a laptop-like shape: scopes, devices with
// IDs and resources, methods, packages, processors, a thermal zone.
std::unique_ptr<kovra::Machine> RealisticMachine(int objects);

// One scope with `children` devices, each with a few children of its own.
std::unique_ptr<kovra::Machine> WideMachine(int children);

} // namespace bench
