// What the program entry needs of the built-in machine, without the builder
// (kovra_sim.h): the tables machine's side is tables/kovra_tables.h.
#pragma once

namespace kovra {

// Installs the built-in laptop as the machine the library answers from.
void InstallDefaultMachine();

} // namespace kovra
