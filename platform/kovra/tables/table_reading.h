// Inside the table source reader: what its binary and text readers share
// (tables_source.cpp, acpidump_text.cpp).
#pragma once

#include "platform/kovra/tables/kovra_tables.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace kovra::tables {

constexpr size_t kHeaderBytes = 36;
constexpr uint32_t kMaxTableBytes = 16u << 20; // far above any firmware table
constexpr size_t kMaxLineBytes = 4096;         // a dump line is 75 bytes

enum class Kind { kDsdt, kSsdt, kFacp, kOther };

Kind KindOf(const uint8_t *signature);
bool IsNameChar(uint8_t c);
// The header's length field.
uint32_t LengthOf(const uint8_t *header);
// A table header: four name characters, then a length that holds at least a header.
bool LooksLikeHeader(const uint8_t *bytes, size_t size);
std::string Signature(const uint8_t *bytes);
// strerror's text, starting in lower case.
std::string ErrorText(int error);
std::string Hex(uint64_t value, int digits = 1);

// The tables found so far, in the order they are kept.
struct Found {
    std::vector<TableImage> dsdts, ssdts, facps;
    size_t totalBytes = 0;
    size_t count = 0;
};

// Takes one kept table: `bytes` is exactly its header length.
bool Keep(std::vector<uint8_t> bytes, Kind kind, const std::string &what, const std::string &where,
          const std::string &origin, Found &found, std::vector<std::string> &notes,
          std::string &cause);

std::string RunsPast(const std::string &what, const std::string &where, uint32_t length,
                     uint64_t available, const char *whose);

// Reads until `size` bytes or the end of the file; gives the count, or -1.
ssize_t ReadFully(int fd, uint8_t *into, size_t size);

// The tables in acpidump's text output, read from `fd` after the `probe`
// bytes already read from it; `name` is the file's, for the causes.
bool ReadAcpidumpText(int fd, std::vector<uint8_t> probe, const std::string &name, Found &found,
                      std::vector<std::string> &notes, std::string &cause);

} // namespace kovra::tables
