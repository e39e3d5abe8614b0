// Reading the ACPI tables that a table source names (see kovra_tables.h);
// acpidump's text has a reader of its own (acpidump_text.cpp).
//
// Kept: the DSDT, every SSDT and the FACP; every other table (APIC, MCFG,
// FACS, HPET, ...) is passed over without a word. A table is known by its
// header: a signature of name characters and a length of at least a header;
// the file name only orders a folder's files.
//
// Bounds: no table is taken above kMaxTableBytes nor all of them above
// kMaxTotalBytes, and a damaged header length is checked against the file
// before anything is allocated for it. Text is read line by line, a line
// holding at most kMaxLineBytes, so a huge file is never slurped.
#include "platform/kovra/byte_order.h"
#include "platform/kovra/tables/table_reading.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kovra::tables {

namespace {

constexpr size_t kMaxTotalBytes = 64u << 20; // all the tables of one source
constexpr size_t kMaxTables = 1024;
constexpr size_t kProbeBytes = 4096; // enough to tell text from a table
constexpr const char *kSystemTables = "/sys/firmware/acpi/tables";

} // namespace

Kind KindOf(const uint8_t *signature) {
    if (memcmp(signature, "DSDT", 4) == 0) return Kind::kDsdt;
    if (memcmp(signature, "SSDT", 4) == 0) return Kind::kSsdt;
    if (memcmp(signature, "FACP", 4) == 0) return Kind::kFacp;
    return Kind::kOther;
}

bool IsNameChar(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '!' || c == '$';
}

uint32_t LengthOf(const uint8_t *header) {
    return GetLe32(header + 4);
}

bool LooksLikeHeader(const uint8_t *bytes, size_t size) {
    if (size < 8) return false;
    for (int i = 0; i < 4; ++i)
        if (!IsNameChar(bytes[i])) return false;
    return LengthOf(bytes) >= kHeaderBytes;
}

std::string Signature(const uint8_t *bytes) {
    return std::string(bytes, bytes + 4);
}

std::string ErrorText(int error) {
    std::string text = std::strerror(error);
    if (!text.empty())
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

std::string Hex(uint64_t value, int digits) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

bool Keep(std::vector<uint8_t> bytes, Kind kind, const std::string &what, const std::string &where,
          const std::string &origin, Found &found, std::vector<std::string> &notes,
          std::string &cause) {
    if (found.count >= kMaxTables) {
        cause = "more than " + std::to_string(kMaxTables) + " tables";
        return false;
    }
    if (found.totalBytes + bytes.size() > kMaxTotalBytes) {
        cause = "more than " + std::to_string(kMaxTotalBytes >> 20) + " MiB of tables";
        return false;
    }
    TableImage table;
    memcpy(table.signature, bytes.data(), 4);
    memcpy(table.oemTableId, bytes.data() + 16, 8);
    uint8_t sum = 0;
    for (uint8_t byte : bytes)
        sum = static_cast<uint8_t>(sum + byte);
    table.checksumOk = sum == 0;
    if (!table.checksumOk)
        notes.push_back(what + " in " + where + ": wrong checksum " + Hex(bytes[9]) +
                        " (its bytes add up to " + Hex(sum, 2) + ", not 0); loaded all the same");
    table.bytes = std::move(bytes);
    table.origin = origin;
    found.totalBytes += table.bytes.size();
    ++found.count;
    std::vector<TableImage> &list = kind == Kind::kDsdt   ? found.dsdts
                                    : kind == Kind::kSsdt ? found.ssdts
                                                          : found.facps;
    list.push_back(std::move(table));
    return true;
}

std::string RunsPast(const std::string &what, const std::string &where, uint32_t length,
                     uint64_t available, const char *whose) {
    return what + " in " + where + ": header length " + std::to_string(length) + " runs past " +
           whose + " " + std::to_string(available) + " bytes";
}

ssize_t ReadFully(int fd, uint8_t *into, size_t size) {
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, into + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

namespace {

struct OpenFile {
    int fd = -1;
    int error = 0;
    struct stat info {};
    ~OpenFile() {
        if (fd >= 0) close(fd);
    }
};

// Opens without blocking on a FIFO or taking a terminal.
bool Open(const std::string &path, OpenFile &file, std::string &cause) {
    file.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file.fd < 0 || fstat(file.fd, &file.info) != 0) {
        file.error = errno;
        cause = ErrorText(file.error);
        return false;
    }
    return true;
}

bool IsText(const uint8_t *bytes, size_t size) {
    if (size == 0) return false;
    for (size_t i = 0; i < size; ++i) {
        uint8_t c = bytes[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0x7F) return false;
    }
    return true;
}

// A binary table whose first `probe` bytes are read; the rest comes from `file`.
// Gives false with `cause` set when it cannot be used.
bool TakeBinary(OpenFile &file, std::vector<uint8_t> probe, const std::string &where, Found &found,
                std::vector<std::string> &notes, std::string &cause) {
    Kind kind = KindOf(probe.data());
    if (kind == Kind::kOther) return true;
    std::string what = Signature(probe.data());
    uint32_t length = LengthOf(probe.data());
    if (length > kMaxTableBytes) {
        // Known from the file's size before any allocation; a file that really
        // holds the bytes is still refused.
        if (file.info.st_size > 0 && static_cast<uint64_t>(file.info.st_size) < length) {
            cause = RunsPast(what, where, length, static_cast<uint64_t>(file.info.st_size),
                             "the file's");
        } else {
            cause = what + " in " + where + ": header length " + std::to_string(length) +
                    " is more than a table may hold (" + std::to_string(kMaxTableBytes >> 20) +
                    " MiB)";
        }
        return false;
    }
    size_t have = probe.size();
    if (have > length) {
        probe.resize(length);
    } else if (have < length) {
        probe.resize(length);
        ssize_t more = ReadFully(file.fd, probe.data() + have, length - have);
        if (more < 0) {
            cause = where + ": " + ErrorText(errno);
            return false;
        }
        if (have + static_cast<size_t>(more) < length) {
            cause = RunsPast(what, where, length, have + static_cast<size_t>(more), "the file's");
            return false;
        }
    }
    return Keep(std::move(probe), kind, what, where, where, found, notes, cause);
}

std::vector<uint8_t> Probe(OpenFile &file, std::string &cause) {
    std::vector<uint8_t> probe(kProbeBytes);
    ssize_t got = ReadFully(file.fd, probe.data(), probe.size());
    if (got < 0) {
        cause = ErrorText(errno);
        probe.clear();
        return probe;
    }
    probe.resize(static_cast<size_t>(got));
    return probe;
}

// "ssdt2" before "ssdt10"; letters without regard to case.
bool NaturalLess(const std::string &a, const std::string &b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) &&
            std::isdigit(static_cast<unsigned char>(b[j]))) {
            while (i < a.size() && a[i] == '0')
                ++i;
            while (j < b.size() && b[j] == '0')
                ++j;
            size_t ai = i, bj = j;
            while (ai < a.size() && std::isdigit(static_cast<unsigned char>(a[ai])))
                ++ai;
            while (bj < b.size() && std::isdigit(static_cast<unsigned char>(b[bj])))
                ++bj;
            if (ai - i != bj - j) return ai - i < bj - j;
            int order = a.compare(i, ai - i, b, j, bj - j);
            if (order != 0) return order < 0;
            i = ai;
            j = bj;
            continue;
        }
        int ca = std::tolower(static_cast<unsigned char>(a[i]));
        int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) return ca < cb;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return a < b;
}

bool ReadFolder(const std::string &path, bool system, Found &found, std::vector<std::string> &notes,
                std::string &cause) {
    std::error_code error;
    std::vector<std::string> names;
    std::filesystem::directory_iterator it(path, error), end;
    for (; !error && it != end; it.increment(error))
        names.push_back(it->path().filename().string());
    if (error) {
        cause = ErrorText(error.value());
        return false;
    }
    std::sort(names.begin(), names.end(), NaturalLess);
    for (const std::string &name : names) {
        OpenFile file;
        std::string why;
        if (!Open(path + "/" + name, file, why)) {
            cause = name + ": " + why;
            if (system && (file.error == EACCES || file.error == EPERM))
                cause += " (root is needed to read this computer's tables)";
            return false;
        }
        if (!S_ISREG(file.info.st_mode)) continue; // "data", "dynamic", ...
        std::vector<uint8_t> probe = Probe(file, why);
        if (!why.empty()) {
            cause = name + ": " + why;
            return false;
        }
        // Text beside the tables (an acpidump.txt, a note) is no binary table.
        if (IsText(probe.data(), probe.size()) || !LooksLikeHeader(probe.data(), probe.size()))
            continue;
        if (!TakeBinary(file, std::move(probe), name, found, notes, cause)) return false;
    }
    return true;
}

bool ReadFile(OpenFile &file, const std::string &name, Found &found,
              std::vector<std::string> &notes, std::string &cause) {
    std::vector<uint8_t> probe = Probe(file, cause);
    if (!cause.empty()) return false;
    if (IsText(probe.data(), probe.size()))
        return ReadAcpidumpText(file.fd, std::move(probe), name, found, notes, cause);
    if (!LooksLikeHeader(probe.data(), probe.size())) {
        cause = "neither an ACPI table nor acpidump text";
        return false;
    }
    return TakeBinary(file, std::move(probe), name, found, notes, cause);
}

} // namespace

} // namespace kovra::tables

namespace kovra {

using namespace tables;

bool ReadTableSource(const std::string &source, const std::string &baseDir,
                     std::vector<TableImage> &tables, std::vector<std::string> &notes,
                     std::string &cause) {
    tables.clear();
    cause.clear();
    bool system = source == "system";
    std::string path = system ? SystemPath(kSystemTables) : source;
    if (!system && !path.empty() && path[0] != '/' && !baseDir.empty()) path = baseDir + "/" + path;

    Found found;
    std::vector<std::string> said;
    OpenFile file;
    bool ok = false;
    if (source.empty()) {
        cause = "no such file or directory";
    } else if (Open(path, file, cause)) {
        if (S_ISDIR(file.info.st_mode))
            ok = ReadFolder(path, system, found, said, cause);
        else if (S_ISREG(file.info.st_mode))
            ok =
                ReadFile(file, std::filesystem::path(path).filename().string(), found, said, cause);
        else
            cause = "neither a file nor a folder";
    }
    if (ok && found.dsdts.empty()) {
        ok = false;
        cause = "no DSDT";
    }
    if (!ok) return false;

    // One DSDT and one FACP: the first of each (in name or dump order) counts.
    for (auto *list : {&found.dsdts, &found.facps})
        for (size_t i = 1; i < list->size(); ++i)
            said.push_back("another " + std::string((*list)[i].signature) + " in " +
                           (*list)[i].origin + " left out; the one in " + (*list)[0].origin +
                           " is used");
    notes.insert(notes.end(), said.begin(), said.end());
    tables.push_back(std::move(found.dsdts[0]));
    for (TableImage &ssdt : found.ssdts)
        tables.push_back(std::move(ssdt));
    if (!found.facps.empty()) tables.push_back(std::move(found.facps[0]));
    return true;
}

} // namespace kovra
