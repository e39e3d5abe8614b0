// Table sources: folders of binary tables, acpidump text, one table, this
// computer's tables; what is kept, in which order, and every cause of refusal.
#include "platform/kovra/tables/kovra_tables.h"

#include "namespace/temp_dir.h"
#include "table_bytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A table with a right checksum: header, then `body` bytes of AML-ish filler.
std::vector<uint8_t> Table(const char *signature, const char *oemTableId, size_t body = 8) {
    // The header takes 36 bytes, so filler byte i stands at table offset 36 + i and its value
    // follows from that offset: the first is 36 * 7 = 252. Neighbouring bytes differ, so a lost or
    // shifted byte shows in a comparison. The default body gives a table of 44 bytes.
    std::vector<uint8_t> filler(body);
    for (size_t i = 0; i < body; ++i)
        filler[i] = static_cast<uint8_t>((36 + i) * 7);
    return TableOf(signature, oemTableId, filler);
}

// Overwrites only the length field, bytes 4 to 7, in a copy of the table; the real size and the
// checksum byte stay as they were, so header and contents disagree. The table must have at least 8
// bytes.
std::vector<uint8_t> WithLength(std::vector<uint8_t> table, uint32_t length) {
    memcpy(&table[4], &length, 4);
    return table;
}

// acpidump's text form of one table.
std::string Dump(const std::vector<uint8_t> &table, const char *label = nullptr,
                 const char *eol = "\n") {
    char line[128];
    // The signature in a table has no terminating zero, so the precision of 4 is what stops the
    // read of table.data(). A label replaces it only in this line, never in the dumped bytes.
    std::snprintf(line, sizeof line, "%.4s @ 0x00000000BFE4A000%s",
                  label ? label : reinterpret_cast<const char *>(table.data()), eol);
    std::string text = line;
    for (size_t at = 0; at < table.size(); at += 16) {
        // Offsets have at least four digits in a field of eight, so the colon keeps its column
        // past 64 KiB: the first row has 0000 after four spaces, the last row of a 70036-byte
        // table 11190 after three.
        std::snprintf(line, sizeof line, "%8.4zX:", at);
        text += line;
        std::string ascii;
        for (size_t i = at; i < at + 16; ++i) {
            if (i < table.size()) {
                std::snprintf(line, sizeof line, " %02X", table[i]);
                text += line;
                ascii += table[i] >= 0x20 && table[i] < 0x7F ? static_cast<char>(table[i]) : '.';
            } else {
                text += "   ";
            }
        }
        text += "  " + ascii + eol;
    }
    return text + eol;
}

std::string Text(const std::vector<uint8_t> &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// What a read gave, in one comparable line: the tables by origin, then notes.
struct Outcome {
    bool ok = false;
    std::string tables; // "DSDT DIFF dsdt.dat | SSDT ... "
    std::string notes;
    std::string cause;
};

// Whatever the call left in its outputs is written down even when it refused the source, so a test
// can check that a refusal leaves no tables or notes behind.
Outcome Read(const std::string &source, const std::string &baseDir,
             std::vector<kovra::TableImage> *kept = nullptr) {
    std::vector<kovra::TableImage> tables;
    std::vector<std::string> notes;
    Outcome outcome;
    outcome.ok = kovra::ReadTableSource(source, baseDir, tables, notes, outcome.cause);
    for (const kovra::TableImage &table : tables) {
        std::string id = table.oemTableId;
        outcome.tables += (outcome.tables.empty() ? "" : " | ") + std::string(table.signature) +
                          " " + id + " " + table.origin;
        uint32_t length = 0;
        memcpy(&length, table.bytes.data() + 4, 4);
        // Every test that reads through here also checks that a kept table is cut to its header
        // length: of a 144-byte file with a 44-byte table, 44 bytes remain.
        EXPECT_EQ(table.bytes.size(), length) << table.origin;
    }
    for (const std::string &note : notes)
        outcome.notes += note + "\n";
    if (kept) *kept = std::move(tables);
    return outcome;
}

struct File {
    std::string name;
    std::string bytes;
};

struct Case {
    const char *title;
    std::vector<File> files; // made in a fresh folder
    const char *source;      // relative to that folder
    const char *tables;      // what is kept, or nullptr when the source is refused
    // Compared whole: the notes, each ended by a newline, when tables is set, otherwise the cause
    // of refusal. An empty string asks for a read without notes.
    const char *notesOrCause;
};

// kCases copies these strings at start-up, and globals in one file are initialised in the order
// they are defined, so they must stay above it.
const std::string kDsdt = Text(Table("DSDT", "DIFFDSDT"));
const std::string kSsdt1 = Text(Table("SSDT", "CPU0IST"));
const std::string kSsdt2 = Text(Table("SSDT", "SATA"));
const std::string kSsdt10 = Text(Table("SSDT", "TCSS", 40));
const std::string kFacp = Text(Table("FACP", "FADT", 240));
const std::string kApic = Text(Table("APIC", "MADT"));

// Byte 9 is the header's checksum. A right table adds up to 0 modulo 256, so raising this byte by
// 1 makes the sum 0x01, as the expected note says; its 0xEE is the raised value, 0xED before.
// Changing the filler or the header of kDsdt changes that figure.
std::string BadChecksum(std::string table) {
    table[9] = static_cast<char>(table[9] + 1);
    return table;
}

// Sizes in the causes are 36 header bytes plus the body: 84 gives 120. In the dump cut short, 200
// characters hold the title line of 26, two rows of 76 with 16 bytes each, and 22 characters of a
// third row, whose offset takes 9 and leaves room for 4 bytes: 36 of the 136 due. SSDTs of a dump
// are numbered from 1 in dump order, whatever stands between them.
const Case kCases[] = {
    {"a folder: DSDT first, SSDTs in natural order, the FACP last, the rest passed over",
     {{"ssdt10.dat", kSsdt10},
      {"facp.dat", kFacp},
      {"ssdt2.dat", kSsdt2},
      {"apic.dat", kApic},
      {"dsdt.dat", kDsdt},
      {"SSDT1.dat", kSsdt1},
      {"acpidump.txt", "DSDT @ 0x0\n    0000: 44 53 44 54\n"},
      {"readme", "not a table"},
      {"sub/dsdt.dat", kDsdt}},
     ".",
     "DSDT DIFFDSDT dsdt.dat | SSDT CPU0IST SSDT1.dat | SSDT SATA ssdt2.dat | "
     "SSDT TCSS ssdt10.dat | FACP FADT facp.dat",
     ""},
    {"tables are known by their header, not their file name",
     {{"dsdt.dat", kSsdt1}, {"x.bin", kDsdt}, {"facp.dat", kApic}},
     ".",
     "DSDT DIFFDSDT x.bin | SSDT CPU0IST dsdt.dat",
     ""},
    {"a relative folder is taken from the base folder",
     {{"dump/dsdt.dat", kDsdt}},
     "dump",
     "DSDT DIFFDSDT dsdt.dat",
     ""},
    {"one binary table", {{"DSDT", kDsdt}}, "DSDT", "DSDT DIFFDSDT DSDT", ""},
    {"a file longer than its table's header length: the header length counts",
     {{"dsdt.dat", kDsdt + std::string(100, 'x')}},
     "dsdt.dat",
     "DSDT DIFFDSDT dsdt.dat",
     ""},
    {"acpidump text: every kept table in dump order, others and FACS passed over",
     {{"dump.txt", Dump(Table("MCFG", "MCFG")) + Dump(Table("SSDT", "PMREF")) +
                       Dump(Table("DSDT", "OEMR", 70000)) + Dump(Table("FACS", "", 28)) +
                       Dump(Table("FACP", "FADT", 240)) + Dump(Table("SSDT", "CPU0CST"))}},
     "dump.txt",
     "DSDT OEMR dump.txt: DSDT | SSDT PMREF dump.txt: SSDT #1 | SSDT CPU0CST dump.txt: SSDT #2 | "
     "FACP FADT dump.txt: FACP",
     ""},
    {"acpidump text with CRLF line ends and a label unlike the header",
     {{"dump.txt", Dump(Table("DSDT", "WIN"), "XXXX", "\r\n")}},
     "dump.txt",
     "DSDT WIN dump.txt: DSDT",
     ""},
    {"a wrong checksum is said and the table kept",
     {{"dsdt.dat", BadChecksum(kDsdt)}, {"ssdt1.dat", kSsdt1}},
     ".",
     "DSDT DIFFDSDT dsdt.dat | SSDT CPU0IST ssdt1.dat",
     "DSDT in dsdt.dat: wrong checksum 0xEE (its bytes add up to 0x01, not 0); loaded all the "
     "same\n"},
    {"a second DSDT is left out with a word",
     {{"dsdt.dat", kDsdt}, {"dsdt2.dat", Text(Table("DSDT", "OTHER"))}},
     ".",
     "DSDT DIFFDSDT dsdt.dat",
     "another DSDT in dsdt2.dat left out; the one in dsdt.dat is used\n"},

    {"a missing path", {}, "missing", nullptr, "no such file or directory"},
    {"an empty source", {}, "", nullptr, "no such file or directory"},
    {"a path through a file", {{"dsdt.dat", kDsdt}}, "dsdt.dat/x", nullptr, "not a directory"},
    {"a folder without a DSDT",
     {{"ssdt1.dat", kSsdt1}, {"facp.dat", kFacp}},
     ".",
     nullptr,
     "no DSDT"},
    {"an empty folder", {}, ".", nullptr, "no DSDT"},
    {"one SSDT alone", {{"ssdt1.dat", kSsdt1}}, "ssdt1.dat", nullptr, "no DSDT"},
    {"an SSDT whose header length runs past its file",
     {{"dsdt.dat", kDsdt}, {"ssdt3.dat", Text(WithLength(Table("SSDT", "CUT", 84), 4096))}},
     ".",
     nullptr,
     "SSDT in ssdt3.dat: header length 4096 runs past the file's 120 bytes"},
    {"a huge header length in a small file",
     {{"dsdt.dat", Text(WithLength(Table("DSDT", "CUT"), 0xFFFFFFF0))}},
     "dsdt.dat",
     nullptr,
     "DSDT in dsdt.dat: header length 4294967280 runs past the file's 44 bytes"},
    {"a file that is only the start of a header",
     {{"dsdt.dat", kDsdt.substr(0, 12)}},
     "dsdt.dat",
     nullptr,
     "DSDT in dsdt.dat: header length 44 runs past the file's 12 bytes"},
    {"binary bytes that are no table",
     {{"blob", std::string("\x7f"
                           "ELF\x02\x01\x01\0\0\0",
                           10)}},
     "blob",
     nullptr,
     "neither an ACPI table nor acpidump text"},
    {"text that is no dump", {{"notes.txt", "hello\nworld\n"}}, "notes.txt", nullptr, "no DSDT"},
    {"a dump cut short",
     {{"dump.txt", Dump(Table("DSDT", "OEMR")) + Dump(Table("SSDT", "CUT", 100)).substr(0, 200)}},
     "dump.txt",
     nullptr,
     "SSDT #1 in dump.txt: header length 136 runs past its dump's 36 bytes"},
    {"a dump that skips lines",
     {{"dump.txt",
       "DSDT @ 0x0000000000000000\n"
       "    0000: 44 53 44 54 30 00 00 00 02 00 4F 52 42 49 53 4B  DSDT0.....ORBISK\n"
       "    0020: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  ................\n"}},
     "dump.txt",
     nullptr,
     "dump.txt line 3: offset 0x20 where 0x10 was due"},
};

TEST(TableSource, ReadsWhatEachSourceHolds) {
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        for (const File &file : c.files) {
            std::filesystem::create_directories(
                std::filesystem::path(dir.File(file.name)).parent_path());
            WriteBytes(dir.File(file.name), file.bytes.data(), file.bytes.size());
        }
        Outcome outcome = Read(c.source, dir.path);
        if (c.tables) {
            ASSERT_TRUE(outcome.ok) << outcome.cause;
            EXPECT_EQ(outcome.tables, c.tables);
            EXPECT_EQ(outcome.notes, c.notesOrCause);
        } else {
            EXPECT_FALSE(outcome.ok) << outcome.tables;
            EXPECT_EQ(outcome.cause, c.notesOrCause);
            // A refusal is all or nothing: in the case of ssdt3.dat the folder also holds a good
            // DSDT, and even that must not be handed back.
            EXPECT_EQ(outcome.tables, "");
            EXPECT_EQ(outcome.notes, "");
        }
    }
}

TEST(TableSource, KeepsTheBytesAndHeaderFields) {
    TempDir dir;
    // The eight letters of LONGNAME fill the id field and leave no room for a terminator there,
    // yet the kept id must be a proper C string. The size takes the dump's offsets past 0xFFFF.
    std::vector<uint8_t> dsdt = Table("DSDT", "LONGNAME", 70000);
    std::vector<uint8_t> ssdt = Table("SSDT", "CPU0IST");
    // Flipping one bit of the checksum byte makes the sum wrong for certain; the bytes must come
    // back with the flip, not mended.
    ssdt[9] ^= 1;
    WriteText(dir.File("dump.txt"), Dump(dsdt) + Dump(ssdt));
    std::vector<kovra::TableImage> tables;
    Outcome outcome = Read(dir.File("dump.txt"), "/elsewhere", &tables); // absolute: no base
    ASSERT_TRUE(outcome.ok) << outcome.cause;
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].bytes, dsdt);
    EXPECT_STREQ(tables[0].oemTableId, "LONGNAME");
    EXPECT_TRUE(tables[0].checksumOk);
    EXPECT_EQ(tables[1].bytes, ssdt);
    EXPECT_STREQ(tables[1].oemTableId, "CPU0IST");
    EXPECT_FALSE(tables[1].checksumOk);
}

// Sizes come from the header and the file, never a blind read: these files
// are far larger than anything read from them (sparse, so cheap to make).
TEST(TableSource, DamagedLengthsInHugeFilesAllocateNothingLarge) {
    TempDir dir;
    // Writes the head, then stretches the file; the added part reads as zeros. ASSERT_EQ returns
    // from the lambda alone, so the lambda must return void and the test goes on after a failure.
    auto sparse = [&](const char *name, const std::vector<uint8_t> &head, off_t size) {
        WriteBytes(dir.File(name), head.data(), head.size());
        ASSERT_EQ(truncate(dir.File(name).c_str(), size), 0);
    };
    // 300 << 20 is 314572800 bytes. The length in big.dat is beyond both the file and the 16 MiB
    // limit, and the expected cause shows that the file's size is compared first.
    sparse("big.dat", WithLength(Table("DSDT", "BIG"), 0xFFFFFFFF), 300 << 20);
    // 20 MiB fit in the file, so only the limit can refuse this one.
    sparse("held.dat", WithLength(Table("DSDT", "BIG"), 20u << 20), 300 << 20);
    sparse("zeros.dat", {}, 300 << 20);
    struct {
        const char *file;
        const char *cause;
    } cases[] = {
        {"big.dat",
         "DSDT in big.dat: header length 4294967295 runs past the file's 314572800 bytes"},
        {"held.dat",
         "DSDT in held.dat: header length 20971520 is more than a table may hold (16 MiB)"},
        {"zeros.dat", "neither an ACPI table nor acpidump text"},
    };
    for (const auto &c : cases) {
        Outcome outcome = Read(c.file, dir.path);
        EXPECT_FALSE(outcome.ok) << c.file;
        EXPECT_EQ(outcome.cause, c.cause);
    }
}

// Garbage that looks a little like a dump: long lines, stray hex lines,
// headers without bytes, bytes without a header.
TEST(TableSource, GarbageTextIsNeverATable) {
    TempDir dir;
    // None of these yields a table, so the cause is the missing DSDT and not a damaged one. The
    // fifth states a length of 0x10 = 16, less than the 36-byte header; the seventh has an offset
    // with more digits than the 16 of a 64-bit number; the last has no space after its first colon
    // and then the non-hex digit G.
    const std::string texts[] = {
        std::string(3 << 20, 'A'),
        "    0000: 44 53 44 54 2C 00 00 00\n",
        "DSDT @ 0x0\nDSDT @ 0x1\n\n",
        "DSDT @ 0x0\n    0000: 44 53 44\n",
        "DSDT @ 0x0\n    0000: 44 53 44 54 10 00 00 00\n",
        "DSDT @ 0x0\n" + std::string(1 << 20, ' ') + "0000: 44 53 44 54 2C 00 00 00\n",
        "DSDT @ 0x0\n    FFFFFFFFFFFFFFFFFF: 44\n",
        "DSDT @ 0x0\n    0000:44 53\n    0000: 4G 53\n",
    };
    for (const std::string &text : texts) {
        WriteText(dir.File("dump.txt"), text);
        Outcome outcome = Read("dump.txt", dir.path);
        EXPECT_FALSE(outcome.ok) << text.substr(0, 60);
        EXPECT_EQ(outcome.cause, "no DSDT") << text.substr(0, 60);
    }
}

TEST(TableSource, FilesThatCannotBeReadAreRefused) {
    TempDir dir;
    // Reading /proc/self/mem at offset 0 fails, for root too.
    ASSERT_EQ(symlink("/proc/self/mem", dir.File("mem.dat").c_str()), 0);
    Outcome file = Read("mem.dat", dir.path);
    EXPECT_EQ(file.cause, "input/output error");
    Outcome folder = Read(".", dir.path);
    // In a folder the same failure is not passed over: it refuses the whole source, and the file's
    // name goes before the cause to tell which one.
    EXPECT_EQ(folder.cause, "mem.dat: input/output error");

    ASSERT_EQ(unlink(dir.File("mem.dat").c_str()), 0);
    ASSERT_EQ(mkfifo(dir.File("pipe").c_str(), 0600), 0); // must not block
    EXPECT_EQ(Read("pipe", dir.path).cause, "neither a file nor a folder");
}

// This computer's tables, when they can be read here: the same bytes as the
// files, DSDT first.
TEST(TableSource, SystemReadsThisComputersTables) {
    const std::string dsdtFile = "/sys/firmware/acpi/tables/DSDT";
    std::vector<kovra::TableImage> tables;
    // The word system is taken as a name of its own, not as a path under the base folder, so the
    // base can be a made-up one.
    Outcome outcome = Read("system", "/nowhere", &tables);
    int fd = open(dsdtFile.c_str(), O_RDONLY);
    if (fd < 0) {
        // Even where the test is skipped, the read must have refused with a cause rather than
        // returned nothing.
        EXPECT_FALSE(outcome.ok);
        EXPECT_FALSE(outcome.cause.empty());
        GTEST_SKIP() << "this computer's tables cannot be read here: " << outcome.cause;
    }
    close(fd);
    ASSERT_TRUE(outcome.ok) << outcome.cause;
    ASSERT_FALSE(tables.empty());
    EXPECT_STREQ(tables[0].signature, "DSDT");
    EXPECT_EQ(tables[0].origin, "DSDT");
    EXPECT_EQ(tables[0].bytes, ReadBytes(dsdtFile));
    for (const kovra::TableImage &table : tables) {
        std::string signature = table.signature;
        EXPECT_TRUE(signature == "DSDT" || signature == "SSDT" || signature == "FACP") << signature;
        // The origin doubles as the file name below the tables folder, so a table kept under a
        // wrong origin fails here.
        EXPECT_EQ(table.bytes, ReadBytes("/sys/firmware/acpi/tables/" + table.origin));
    }
}

} // namespace
