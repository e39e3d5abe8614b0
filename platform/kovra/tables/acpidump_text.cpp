// acpidump's text output, read line by line: a line holds at most
// kMaxLineBytes, so a huge file is never slurped.
#include "platform/kovra/tables/table_reading.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace kovra::tables {

namespace {

// acpidump's text output: per table a line "DSDT @ 0x00000000BFE4A000", then
// lines "    0000: 44 53 44 54 E0 90 00 00 02 C2 4F 45 4D 52 00 00  DSDT......OEMR..",
// a blank line after the last.
class DumpReader {
  public:
    DumpReader(int fd, std::vector<uint8_t> probe, std::string name, Found &found,
               std::vector<std::string> &notes)
        : fd_(fd), buffer_(std::move(probe)), name_(std::move(name)), found_(found), notes_(notes) {
    }

    bool Read(std::string &cause) {
        std::string_view line;
        bool overlong = false;
        while (NextLine(line, overlong, cause)) {
            ++lineNumber_;
            // A line too long for a dump line ends the table like any other text.
            if (!(overlong ? Finish(cause) : Line(line, cause))) return false;
        }
        return cause.empty() && Finish(cause);
    }

  private:
    // One line of at most kMaxLineBytes; a longer one is cut and marked. The
    // line is seen where it lies in the buffer; only one that runs past the
    // buffer's end is gathered in a string of its own. Valid until the next call.
    bool NextLine(std::string_view &line, bool &overlong, std::string &cause) {
        overlong = false;
        bool gathering = false;
        carry_.clear();
        for (;;) {
            if (at_ == buffer_.size()) {
                if (ended_) {
                    if (!gathering) return false;
                    break;
                }
                buffer_.resize(65536);
                at_ = 0;
                ssize_t got = ReadFully(fd_, buffer_.data(), buffer_.size());
                if (got < 0) {
                    cause = name_ + ": " + ErrorText(errno);
                    return false;
                }
                buffer_.resize(static_cast<size_t>(got));
                if (buffer_.size() < 65536) ended_ = true;
                continue;
            }
            // The rest of the line in this buffer, taken whole.
            const char *from = reinterpret_cast<const char *>(buffer_.data()) + at_;
            size_t left = buffer_.size() - at_;
            const void *newline = std::memchr(from, '\n', left);
            size_t run =
                newline ? static_cast<size_t>(static_cast<const char *>(newline) - from) : left;
            at_ += run + (newline ? 1 : 0);
            if (newline && !gathering) {
                line = std::string_view(from, std::min(run, kMaxLineBytes));
                overlong = run > kMaxLineBytes;
                break;
            }
            gathering = true;
            size_t room = kMaxLineBytes - std::min(carry_.size(), kMaxLineBytes);
            carry_.append(from, std::min(run, room));
            if (run > room) overlong = true;
            if (newline) break;
        }
        if (gathering) line = carry_;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }

    // Each character's value as a hexadecimal digit, or 0xFF.
    static const uint8_t *HexValues() {
        static const auto table = [] {
            std::array<uint8_t, 256> values{};
            values.fill(0xFF);
            for (int c = 0; c < 10; ++c)
                values['0' + c] = static_cast<uint8_t>(c);
            for (int c = 0; c < 6; ++c)
                values['a' + c] = values['A' + c] = static_cast<uint8_t>(10 + c);
            return values;
        }();
        return table.data();
    }

    static bool HexDigit(char c, unsigned &value) {
        uint8_t digit = HexValues()[static_cast<uint8_t>(c)];
        if (digit == 0xFF) return false;
        value = digit;
        return true;
    }

    // "DSDT @ 0x00000000BFE4A000"
    static bool IsTableLine(std::string_view line) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string_view::npos || i + 10 > line.size()) return false;
        for (size_t k = 0; k < 4; ++k)
            if (!IsNameChar(static_cast<uint8_t>(line[i + k]))) return false;
        if (line.compare(i + 4, 5, " @ 0x") != 0) return false;
        size_t digits = 0;
        unsigned ignored = 0;
        for (i += 9; i < line.size() && HexDigit(line[i], ignored); ++i)
            ++digits;
        return digits > 0 && line.find_first_not_of(" \t", i) == std::string_view::npos;
    }

    // "    0010: 4F 20 45 20 ...  ascii": the offset and up to 16 bytes.
    static bool ReadHexLine(std::string_view line, uint64_t &offset, uint8_t bytes[16],
                            size_t &count) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string_view::npos) return false;
        offset = 0;
        size_t digits = 0;
        unsigned value = 0;
        for (; i < line.size() && HexDigit(line[i], value); ++i, ++digits)
            offset = offset << 4 | value;
        if (digits == 0 || digits > 8 || i >= line.size() || line[i] != ':') return false;
        ++i;
        count = 0;
        unsigned high = 0, low = 0;
        while (count < 16 && i + 2 < line.size() && line[i] == ' ' && HexDigit(line[i + 1], high) &&
               HexDigit(line[i + 2], low) && (i + 3 == line.size() || line[i + 3] == ' ')) {
            bytes[count++] = static_cast<uint8_t>(high << 4 | low);
            i += 3;
        }
        return count != 0;
    }

    bool Line(std::string_view line, std::string &cause) {
        if (IsTableLine(line)) {
            if (!Finish(cause)) return false;
            open_ = true;
            tableLine_ = lineNumber_;
            table_.clear();
            return true;
        }
        uint64_t offset = 0;
        uint8_t row[16];
        size_t count = 0;
        if (open_ && ReadHexLine(line, offset, row, count)) {
            if (offset != table_.size()) {
                cause = name_ + " line " + std::to_string(lineNumber_) + ": offset " + Hex(offset) +
                        " where " + Hex(table_.size()) + " was due";
                return false;
            }
            if (table_.size() + count > kMaxTableBytes) {
                cause = name_ + " line " + std::to_string(tableLine_) + ": a table of more than " +
                        std::to_string(kMaxTableBytes >> 20) + " MiB";
                return false;
            }
            bool lengthRead = table_.size() < 8 && table_.size() + count >= 8;
            table_.insert(table_.end(), row, row + count);
            // The header's length, once read, tells how much room the table needs.
            if (lengthRead)
                table_.reserve(std::min<size_t>(LengthOf(table_.data()), kMaxTableBytes));
            return true;
        }
        return Finish(cause); // a blank line or anything else ends the table
    }

    // The table whose dump has just ended.
    bool Finish(std::string &cause) {
        if (!open_) return true;
        open_ = false;
        if (!LooksLikeHeader(table_.data(), table_.size())) return true;
        Kind kind = KindOf(table_.data());
        if (kind == Kind::kOther) return true;
        std::string what = Signature(table_.data());
        if (kind == Kind::kSsdt) what += " #" + std::to_string(++ssdts_);
        uint32_t length = LengthOf(table_.data());
        if (length > table_.size()) {
            cause = RunsPast(what, name_, length, table_.size(), "its dump's");
            return false;
        }
        table_.resize(length);
        return Keep(std::move(table_), kind, what, name_, name_ + ": " + what, found_, notes_,
                    cause);
    }

    int fd_;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0;
    bool ended_ = false;
    std::string name_;
    std::string carry_; // a line that runs past the buffer's end
    Found &found_;
    std::vector<std::string> &notes_;
    size_t lineNumber_ = 0, tableLine_ = 0;
    bool open_ = false;
    std::vector<uint8_t> table_;
    int ssdts_ = 0;
};

} // namespace

bool ReadAcpidumpText(int fd, std::vector<uint8_t> probe, const std::string &name, Found &found,
                      std::vector<std::string> &notes, std::string &cause) {
    return DumpReader(fd, std::move(probe), name, found, notes).Read(cause);
}

} // namespace kovra::tables
