// Writes the binary seeds of the fuzz corpora: snapshot files saved from
// small scanned stores, and resource templates with every descriptor kind.
// Run from the source tree: make_fuzz_seeds fuzz/corpus
#include "bench/generator.h"
#include "bench/skip_sleep.h"
#include "src/namespace/namespace.h"
#include "src/scan/scan.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Replaces whatever the name held. An empty vector still counts as success and leaves an empty
// file, since 0 bytes asked equals 0 written. A directory that doesn't exist makes fopen fail, as
// "wb" creates files only.
bool WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    FILE *f = fopen(name.c_str(), "wb");
    if (!f) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed after a short write too. Its result counts
    // because buffered bytes may reach the disk, or fail to, only at this point.
    return fclose(f) == 0 && ok;
}

// A live start on the machine, its snapshot saved under the name.
bool SaveScan(std::unique_ptr<kovra::Machine> machine, const std::string &name) {
    // The machine has to be installed before AcpiMain runs. The store is shared by every call, so
    // it is emptied first to keep one seed's records out of the next, and again afterwards even
    // when the scan failed.
    kovra::Install(std::move(machine));
    ResetStore(&TheStore());
    int rc = AcpiMain(0, name.c_str(), "/dev/null", nullptr, nullptr);
    ResetStore(&TheStore());
    return rc == 0;
}

} // namespace

int main(int argc, char **argv) {
    // Status 2 means wrong usage, 1 that at least one seed failed.
    if (argc != 2) {
        fprintf(stderr, "usage: make_fuzz_seeds <corpus directory>\n");
        return 2;
    }
    std::string dir = argv[1];
    bench::SkipSleep(true);
    bool ok = true;

    // Snapshots: the root alone, a wide scope, and a small board.
    ok = SaveScan(std::make_unique<kovra::Machine>(), dir + "/snapshot/root_only.dat") && ok;
    ok = SaveScan(bench::WideMachine(3), dir + "/snapshot/wide.dat") && ok;
    ok = SaveScan(bench::RealisticMachine(30), dir + "/snapshot/board.dat") && ok;

    // Resource templates, one kind of descriptor after another.
    using kovra::ResourceTemplate;
    std::string rt = dir + "/resource_template/";
    // The bytes go out bare, as the decoder's fuzz target takes its whole input as the template.
    // Small IRQ descriptors hold a 16-bit mask, so lines must stay below 16: {1, 12} is 0x1002.
    ok = WriteFile(rt + "small_descriptors", ResourceTemplate()
                                                 .Irq({1, 12}, true, true, true)
                                                 .IrqNoFlags({8})
                                                 .Dma({2, 3}, 1, true, 2)
                                                 .StartDependent(1, 2)
                                                 .Io(true, 0x3F8, 0x3F8, 1, 8)
                                                 .StartDependentNoPriority()
                                                 .FixedIo(0x60, 1)
                                                 .EndDependent()
                                                 .VendorShort({1, 2, 3})
                                                 .End()) &&
         ok;
    ok = WriteFile(rt + "large_descriptors", ResourceTemplate()
                                                 .Memory24(true, 0x000E, 0x000F, 1, 2)
                                                 .Memory32(false, 0xFEC00000, 0xFEC00000, 4, 0x1000)
                                                 .FixedMemory32(true, 0xFED00000, 0x400)
                                                 .VendorLong({9, 8, 7, 6, 5})
                                                 .GenericRegister(1, 8, 0, 1, 0xB2)
                                                 .End()) &&
         ok;
    // Each length equals maximum - minimum + 1, as in 0xFF - 0 + 1 = 0x100. The last range starts
    // above 32 bits and so needs the QWord form.
    ok = WriteFile(rt + "address_spaces",
                   ResourceTemplate()
                       .Word(2, 0, 0, 0xFF, 0, 0x100)
                       .DWord(1, 0, 0, 0xFFFF, 0, 0x10000)
                       .QWord(0, 0, 0x100000000ull, 0x1FFFFFFFFull, 0, 0x100000000ull)
                       .End()) &&
         ok;
    // Interrupts from 16 up don't fit the small descriptor's mask; the extended form lists each as
    // a 32-bit number. The second descriptor also names a source object.
    ok = WriteFile(rt + "extended_interrupts",
                   ResourceTemplate()
                       .Interrupt({16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27})
                       .Interrupt({9}, true, false, true, true, 0, "\\_SB_.LNKA")
                       .End()) &&
         ok;
    return ok ? 0 : 1;
}
