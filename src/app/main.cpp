#include "platform/kovra/kovra_sim.h"
#include "src/app/startup.h"

int main(int argc, char **argv) {
    // The library works on the built-in machine: a laptop with every feature the program shows.
    kovra::Install(kovra::BuildDefaultMachine());
    return OrbiskMain(argc, argv);
}
