// A stand-in for "/" as ORBISK_LIVE_ROOT names it: this computer's tables,
// an embedded controller, /proc/iomem with firmware ranges, /dev/mem and
// /dev/port, all plain files the test changes while the program reads them.
#pragma once

#include "table_bytes.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

struct StandInRoot {
    static constexpr uint64_t kNvs = 0x100000;    // "ACPI Non-volatile Storage"
    static constexpr uint64_t kTables = 0x101000; // "ACPI Tables"
    static constexpr uint64_t kTimerPort = 0x408; // the FADT's PM timer block
    static constexpr const char *kEc = "sys/kernel/debug/ec/ec0/io";

    // The DSDT from `dsdtFile`, a FADT naming the timer port, the EC's 256
    // registers, both firmware ranges and a port space, all zero.
    explicit StandInRoot(const std::string &dsdtFile) : StandInRoot(FileBytes(dsdtFile)) {}
    explicit StandInRoot(const std::vector<uint8_t> &dsdt) {
        char pattern[] = "/tmp/orbisk-live-root-XXXXXX";
        if (mkdtemp(pattern) != nullptr) dir = pattern;
        Write("sys/firmware/acpi/tables/DSDT", dsdt);
        std::vector<uint8_t> fadt(116 - 36, 0);
        fadt[76 - 36] = static_cast<uint8_t>(kTimerPort);
        fadt[77 - 36] = static_cast<uint8_t>(kTimerPort >> 8);
        fadt[56 - 36] = 0x00, fadt[57 - 36] = 0x04; // PM1a events at 0x400, 4 bytes
        fadt[88 - 36] = 4;
        fadt[91 - 36] = 4; // PM timer length
        std::vector<uint8_t> table = TableOf("FACP", "LIVELAP", fadt);
        table[8] = 1, table[9] = static_cast<uint8_t>(table[9] + 1); // revision 1, same sum
        Write("sys/firmware/acpi/tables/FACP", table);
        Write(kEc, std::vector<uint8_t>(256, 0));
        WriteText("proc/iomem", "00000000-00000fff : Reserved\n"
                                "00001000-0009ffff : System RAM\n"
                                "00100000-00100fff : ACPI Non-volatile Storage\n"
                                "00101000-00101fff : ACPI Tables\n"
                                "00102000-7fffffff : System RAM\n"
                                "  01000000-01ffffff : Kernel code\n");
        Write("dev/mem", std::vector<uint8_t>(kTables + 0x1000, 0));
        Write("dev/port", std::vector<uint8_t>(0x10000, 0));
    }
    ~StandInRoot() {
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }

    std::string Path(const std::string &file) const { return dir + "/" + file; }
    void Write(const std::string &file, const std::vector<uint8_t> &bytes) const {
        std::filesystem::create_directories(std::filesystem::path(Path(file)).parent_path());
        std::ofstream out(Path(file), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    void WriteText(const std::string &file, const std::string &text) const {
        Write(file, std::vector<uint8_t>(text.begin(), text.end()));
    }
    // Changes bytes in place, as the hardware does under a reader.
    void Poke(const std::string &file, uint64_t offset, const std::vector<uint8_t> &bytes) const {
        int fd = open(Path(file).c_str(), O_WRONLY);
        if (fd < 0) return;
        ssize_t ignored = pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        (void)ignored;
        close(fd);
    }
    void Poke16(const std::string &file, uint64_t offset, uint16_t value) const {
        Poke(file, offset, {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
    }
    std::vector<uint8_t> Bytes(const std::string &file) const { return FileBytes(Path(file)); }
    static std::vector<uint8_t> FileBytes(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::string dir;
};
