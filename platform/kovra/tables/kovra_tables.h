// The second machine behind kovra32.h: real ACPI tables (this computer's or an
// acpidump) run by the embedded AML interpreter over simulated hardware. The
// program entry chooses it; the rest of Orbisk never includes this. Tests and
// benchmarks that hold the machine itself include kovra_sim.h beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovra {

class Machine;
class LiveSources;

// One ACPI table as read from its source, header checked.
struct TableImage {
    char signature[5] = {};     // "DSDT", "SSDT", "FACP", ... NUL-terminated
    char oemTableId[9] = {};    // header bytes 16..23, NUL-terminated
    std::vector<uint8_t> bytes; // the whole table, exactly its header length
    std::string origin;         // where it came from ("dsdt.dat", "acpidump.txt: SSDT #3")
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
// With `live`, the embedded controller, firmware memory and PM timer it
// opened answer AML's reads (and the timer's) instead of the sandbox.
// `definedObjects`, when given, gets for each table the namespace objects
// its load defined (the nodes the namespace gained meanwhile, as the
// reference interpreter counts a table's objects), -1 for a table not loaded
// as AML.
std::unique_ptr<Machine> BuildTablesMachine(const std::vector<TableImage> &tables,
                                            std::vector<std::string> &notes, std::string &cause,
                                            std::shared_ptr<LiveSources> live = nullptr,
                                            std::vector<int> *definedObjects = nullptr);
// The same, and install the machine; false (the installed machine stays) when
// it cannot be built.
bool InstallTablesMachine(const std::vector<TableImage> &tables, std::vector<std::string> &notes,
                          std::string &cause, std::shared_ptr<LiveSources> live = nullptr,
                          std::vector<int> *definedObjects = nullptr);

// A path of this computer's ("/proc/iomem"), below ORBISK_LIVE_ROOT when that
// is set: a stand-in root for tests and demonstrations.
std::string SystemPath(const std::string &path);

// Opens read-only what of this computer's hardware can be: the embedded
// controller (debugfs ec0/io), the "ACPI Non-volatile Storage" and "ACPI
// Tables" ranges of /proc/iomem through /dev/mem, and the FADT's PM timer
// through /dev/port. `line` says which are live and why any is not.
std::shared_ptr<LiveSources> OpenLiveSources(const std::vector<TableImage> &tables,
                                             std::string &line);

// Text from outside (a path, a table's OEM ID, a line the interpreter logs)
// as the console may show it: control bytes and non-ASCII become '?', so
// they cannot steer the terminal; at most `limit` bytes.
std::string Printable(std::string_view text, size_t limit = std::string_view::npos);

} // namespace kovra
