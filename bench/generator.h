// Simulated machines of a chosen size for the benchmarks and fuzz seeds.
#pragma once

#include "platform/kovra/kovra_sim.h"

#include <memory>

namespace bench {

// Exactly `objects` namespace objects in a laptop-like shape: scopes, devices with
// IDs and resources, methods, packages, processors, a thermal zone.
std::unique_ptr<kovra::Machine> RealisticMachine(int objects);

// A machine of the same shape whose scan stores exactly `records` records,
// the root's included (at least 11).
std::unique_ptr<kovra::Machine> MachineWithRecords(int records);

// One scope with `children` devices, each with a few children of its own.
std::unique_ptr<kovra::Machine> WideMachine(int children);

} // namespace bench
