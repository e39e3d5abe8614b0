// The second machine behind kovra32.h: real ACPI tables (this computer's or an
// acpidump) run by the embedded AML interpreter over simulated hardware. The
// program entry chooses it; the rest of Orbisk never includes this.
#pragma once

#include "platform/kovra/kovra_sim.h"

#include <memory>
#include <string>
#include <vector>

namespace kovra {

// One ACPI table as read from its source, header checked.
struct TableImage {
    char signature[5] = {};   // "DSDT", "SSDT", "FACP", ... NUL-terminated
    char oemTableId[9] = {};  // header bytes 16..23, NUL-terminated
    std::vector<uint8_t> bytes; // the whole table, exactly its header length
    std::string origin;       // where it came from ("dsdt.dat", "acpidump.txt: SSDT #3")
    bool checksumOk = true;
};

// Read the tables that a source names: "system" (/sys/firmware/acpi/tables), a
// directory of binary tables, an acpidump text file or one binary table. A
// relative path is taken from `baseDir`. Gives true with the tables in load
// order (DSDT first, then the SSDTs in their natural order, FACP wherever it
// stands), or false with `cause` set. Lines worth showing (a wrong checksum)
// go to `notes`.
bool ReadTableSource(const std::string &source, const std::string &baseDir,
                     std::vector<TableImage> &tables, std::vector<std::string> &notes,
                     std::string &cause);

// Load the tables into the AML interpreter over simulated hardware and give a
// machine whose namespace, evaluations, resources, timer and throttling come
// from them; nullptr with `cause` set when they cannot be loaded. Lines worth
// showing on the console (a skipped term, a failed load) go to `notes`.
std::unique_ptr<Machine> BuildTablesMachine(const std::vector<TableImage> &tables,
                                            std::vector<std::string> &notes, std::string &cause);

} // namespace kovra
