#include "src/app/machine_choice.h"
#include "src/app/startup.h"

int main(int argc, char **argv) {
    // The library answers from the built-in laptop unless ORBISK_TABLES names real tables.
    return OrbiskMain(argc, argv, ChooseMachine);
}
