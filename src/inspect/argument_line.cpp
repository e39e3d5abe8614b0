// Method arguments typed as ASL writes them: read whole first, laid out as
// library objects only when the whole line is right.
#include "src/inspect/inspect.h"

#include <cctype>
#include <cstdio>
#include <cstring>

struct ArgumentList::Node {
    uint32_t type = ACPI_TYPE_INTEGER;
    uint64_t integer = 0;
    std::vector<uint8_t> bytes; // a string's characters, or a buffer's bytes
    std::vector<Node> elements; // a package's
};

namespace {

using Node = ArgumentList::Node;

// The library reads argument packages this deep, no deeper.
constexpr int kDeepestPackage = 32;
// A buffer argument larger than this is taken for a mistake.
constexpr uint64_t kLargestBuffer = 1u << 20;

// Recursive descent over one line: the readers from Line down start at pos_, move it past what
// they took, and return false after Fail, which their callers pass straight up. Only a reference
// to the line is kept, so the string must outlive the parser.
class Parser {
  public:
    explicit Parser(const std::string &line) : s_(line) {}

    bool Line(std::vector<Node> &arguments);
    const std::string &Error() const { return error_; }
    size_t ErrorAt() const { return errorAt_; }

  private:
    // The first failure wins, so a later one cannot replace its position. The false result lets a
    // reader fail and return in one statement.
    bool Fail(size_t at, const std::string &message) {
        if (error_.empty()) {
            error_ = message;
            errorAt_ = at;
        }
        return false;
    }
    void Blanks() {
        while (pos_ < s_.size() && isspace(static_cast<unsigned char>(s_[pos_])))
            ++pos_;
    }
    // Skips blanks even when the answer is no: afterwards pos_ is at the next real character or at
    // the end. Size and the list loops rely on this for their error positions.
    bool Peek(char c) {
        Blanks();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    bool Expect(char c, const char *what) {
        if (Peek(c)) {
            ++pos_;
            return true;
        }
        return Fail(pos_, std::string("expected ") + what + Found());
    }
    // What stands at the position, for messages.
    std::string Found() const {
        if (pos_ >= s_.size()) return " at the end of the line";
        return std::string(" before '") + s_[pos_] + "'";
    }
    std::string Word();
    bool Argument(Node &node, int depth);
    bool Integer(uint64_t &value);
    bool Number(uint64_t &value);
    bool String(std::vector<uint8_t> &bytes);
    bool Size(bool &given, uint64_t &size, size_t &sizeAt);
    bool Buffer(Node &node);
    bool Uuid(Node &node);
    bool Package(Node &node, int depth, size_t at);

    const std::string &s_;
    size_t pos_ = 0;
    std::string error_;
    size_t errorAt_ = 0;
};

bool IsWordStart(char c) {
    return isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool SameWord(const std::string &word, const char *keyword) {
    return strcasecmp(word.c_str(), keyword) == 0;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Parser::Word() {
    size_t start = pos_;
    while (pos_ < s_.size() &&
           (IsWordStart(s_[pos_]) || isdigit(static_cast<unsigned char>(s_[pos_]))))
        ++pos_;
    return s_.substr(start, pos_ - start);
}

// An empty or blank line is valid and means no arguments. After a comma another argument must
// follow, unlike in a brace list, where a comma may stand before the closing brace.
bool Parser::Line(std::vector<Node> &arguments) {
    Blanks();
    if (pos_ == s_.size()) return true;
    while (true) {
        Blanks();
        size_t at = pos_;
        if (arguments.size() == ARGUMENT_LIMIT)
            return Fail(at, "more than seven arguments (a method takes Arg0 to Arg6)");
        Node node;
        if (!Argument(node, 0)) return false;
        arguments.push_back(std::move(node));
        Blanks();
        if (pos_ == s_.size()) return true;
        if (s_[pos_] != ',') return Fail(pos_, "expected ',' between arguments" + Found());
        ++pos_;
        Blanks();
        if (pos_ == s_.size()) return Fail(pos_, "an argument is missing after the last ','");
    }
}

// The first character picks the reader: a quote, a digit or a letter. Package calls back here with
// depth + 1 for its elements, which is how packages nest.
bool Parser::Argument(Node &node, int depth) {
    Blanks();
    size_t at = pos_;
    if (pos_ >= s_.size())
        return Fail(at, "expected an argument (a number, a string, Buffer, Package or ToUUID)"
                        " at the end of the line");
    char c = s_[pos_];
    if (c == '"') {
        node.type = ACPI_TYPE_STRING;
        return String(node.bytes);
    }
    if (isdigit(static_cast<unsigned char>(c))) {
        node.type = ACPI_TYPE_INTEGER;
        return Number(node.integer);
    }
    if (c == '-' || c == '+') return Fail(at, "an ASL integer has no sign");
    if (!IsWordStart(c))
        return Fail(at, std::string("expected a number, a string, Buffer, Package or ToUUID, "
                                    "not '") +
                            c + "'");
    std::string word = Word();
    if (SameWord(word, "Buffer")) return Buffer(node);
    if (SameWord(word, "ToUUID")) return Uuid(node);
    if (SameWord(word, "Package")) return Package(node, depth, at);
    // None of the three keywords: step back so that Integer reads the word again as Zero, One or
    // Ones, or reports it at its first character.
    pos_ = at;
    node.type = ACPI_TYPE_INTEGER;
    return Integer(node.integer);
}

// A number or one of the integer constants.
bool Parser::Integer(uint64_t &value) {
    Blanks();
    size_t at = pos_;
    if (pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_]))) return Number(value);
    if (pos_ < s_.size() && IsWordStart(s_[pos_])) {
        std::string word = Word();
        if (SameWord(word, "Zero"))
            value = 0;
        else if (SameWord(word, "One"))
            value = 1;
        else if (SameWord(word, "Ones"))
            value = ~0ull;
        else
            return Fail(at, "'" + word +
                                "' is not an argument here (a number, a string, Buffer, "
                                "Package or ToUUID)");
        return true;
    }
    return Fail(at, "expected a number" + Found());
}

// Needs pos_ on a digit, which both callers have checked. Range errors point at the number's
// start, a stray character after the number at that character.
bool Parser::Number(uint64_t &value) {
    size_t at = pos_;
    value = 0;
    if (s_.compare(pos_, 2, "0x") == 0 || s_.compare(pos_, 2, "0X") == 0) {
        pos_ += 2;
        size_t digits = 0;
        for (; pos_ < s_.size() && HexDigit(s_[pos_]) >= 0; ++pos_, ++digits) {
            // A bit set among the top four would be shifted out by the next digit. Sixteen
            // significant digits fit, a seventeenth does not, and leading zeros cost nothing.
            if (value >> 60) return Fail(at, "the number does not fit in 64 bits");
            value = value << 4 | static_cast<uint64_t>(HexDigit(s_[pos_]));
        }
        if (digits == 0) return Fail(at, "'0x' without hexadecimal digits");
    } else {
        if (s_[pos_] == '0' && pos_ + 1 < s_.size() &&
            isdigit(static_cast<unsigned char>(s_[pos_ + 1])))
            return Fail(
                at,
                "a number with a leading 0 is octal in ASL: write it without the 0 or as 0x...");
        for (; pos_ < s_.size() && isdigit(static_cast<unsigned char>(s_[pos_])); ++pos_) {
            uint64_t digit = static_cast<uint64_t>(s_[pos_] - '0');
            // Tested before multiplying, since the product would wrap. The largest value is
            // 18446744073709551615: after 1844674407370955161 a digit 5 passes, because the
            // quotient equals value, while a digit 6 makes the quotient one smaller and fails.
            if (value > (~0ull - digit) / 10) return Fail(at, "the number does not fit in 64 bits");
            value = value * 10 + digit;
        }
    }
    // Without this, 12ab would end after 12 and the caller would complain of a missing comma
    // instead.
    if (pos_ < s_.size() &&
        (IsWordStart(s_[pos_]) || isdigit(static_cast<unsigned char>(s_[pos_]))))
        return Fail(pos_, std::string("'") + s_[pos_] + "' does not belong to a number");
    return true;
}

// Needs pos_ on the opening quote and leaves it past the closing one. The bytes come without a
// terminator: Buffer adds one to its contents, and Fill adds one behind a string's characters.
bool Parser::String(std::vector<uint8_t> &bytes) {
    size_t at = pos_++;
    while (pos_ < s_.size() && s_[pos_] != '"') {
        char c = s_[pos_];
        if (c != '\\') {
            bytes.push_back(static_cast<uint8_t>(c));
            ++pos_;
            continue;
        }
        size_t escape = pos_++;
        if (pos_ >= s_.size()) break;
        char e = s_[pos_++];
        const char *named = nullptr;
        // The letter comes first in a pair and its character second, so for n the match yields the
        // line feed after it.
        for (const char *k = kAslEscapes; *k; k += 2)
            if (*k == e) named = k + 1;
        if (named) {
            bytes.push_back(static_cast<uint8_t>(*named));
        } else if (e == 'x') {
            int value = 0, digits = 0;
            // At most two digits are taken, so \x41B is the character A followed by a B.
            while (digits < 2 && pos_ < s_.size() && HexDigit(s_[pos_]) >= 0) {
                value = value * 16 + HexDigit(s_[pos_++]);
                ++digits;
            }
            if (digits == 0) return Fail(escape, "'\\x' without hexadecimal digits");
            if (value == 0) return Fail(escape, "a string cannot hold a NUL character");
            bytes.push_back(static_cast<uint8_t>(value));
        } else {
            return Fail(escape, std::string("unknown escape '\\") + e + "' in a string");
        }
    }
    if (pos_ >= s_.size()) return Fail(at, "the string has no closing '\"'");
    ++pos_;
    return true;
}

// "(n)" or "()" after Buffer and Package; `sizeAt` is where n stands.
bool Parser::Size(bool &given, uint64_t &size, size_t &sizeAt) {
    if (!Expect('(', "'('")) return false;
    given = !Peek(')');
    sizeAt = pos_;
    if (given && !Integer(size)) return false;
    return Expect(')', "')'");
}

// The size may exceed the list but not fall short of it: Buffer (4) {1, 2} gives 01 02 00 00,
// Buffer (1) {1, 2} is refused, and Buffer () {1, 2} has two bytes. A string counts with its
// terminator, so "ab" needs a size of at least 3.
bool Parser::Buffer(Node &node) {
    node.type = ACPI_TYPE_BUFFER;
    bool given = false;
    uint64_t size = 0;
    size_t sizeAt = 0;
    if (!Size(given, size, sizeAt)) return false;
    // Checked before the resize below, which would otherwise try to allocate whatever size was
    // typed.
    if (given && size > kLargestBuffer)
        return Fail(sizeAt, "a buffer argument of more than 1048576 bytes");
    if (!Expect('{', "'{' and the buffer's bytes")) return false;
    size_t listAt = pos_;
    if (Peek('"')) {
        if (!String(node.bytes)) return false;
        node.bytes.push_back(0); // a string initializer keeps its terminator
    } else {
        while (!Peek('}')) {
            Blanks();
            size_t at = pos_;
            uint64_t value = 0;
            if (!Integer(value)) return false;
            if (value > 0xFF) return Fail(at, "a byte is 0 to 0xFF, not " + AslInteger(value));
            node.bytes.push_back(static_cast<uint8_t>(value));
            // After a comma the loop looks for the closing brace again, so {1, 2,} is accepted.
            if (Peek(',')) {
                ++pos_;
                continue;
            }
            if (!Peek('}')) return Fail(pos_, "expected ',' or '}' in the byte list" + Found());
        }
    }
    if (!Expect('}', "'}' after the buffer's bytes")) return false;
    if (given && size < node.bytes.size())
        return Fail(listAt, "Buffer (" + std::to_string(size) + ") lists " +
                                std::to_string(node.bytes.size()) + " bytes");
    if (given) node.bytes.resize(size, 0);
    return true;
}

// ToUUID ("aabbccdd-eeff-1122-3344-556677889900") in ACPI's byte order: the
// first three groups little-endian, the last two as written.
bool Parser::Uuid(Node &node) {
    node.type = ACPI_TYPE_BUFFER;
    if (!Expect('(', "'('")) return false;
    Blanks();
    size_t at = pos_;
    std::vector<uint8_t> text;
    if (!Peek('"')) return Fail(pos_, "ToUUID takes a string" + Found());
    if (!String(text)) return false;
    static const int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    const char *kShape = "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx";
    bool right = text.size() == strlen(kShape);
    uint8_t value[16] = {};
    // The length test above keeps i inside kShape. digit counts hexadecimal digits only, and two
    // of them share a byte: for "3e", value[0] becomes 0x03, then 0x03 << 4 | 0xE = 0x3E. The
    // first character out of shape ends the loop.
    for (size_t i = 0, digit = 0; right && i < text.size(); ++i) {
        if (kShape[i] == '-') {
            right = text[i] == '-';
            continue;
        }
        int v = HexDigit(static_cast<char>(text[i]));
        right = v >= 0;
        value[digit / 2] = static_cast<uint8_t>(value[digit / 2] << 4 | (v & 0xF));
        ++digit;
    }
    if (!right)
        return Fail(at, "ToUUID needs a UUID such as \"3e5b41c6-eb1d-4260-9d15-c71fbadae414\"");
    // value holds the bytes as typed, AA BB CC DD for a first group aabbccdd; kOrder begins 3, 2,
    // 1, 0, so DD CC BB AA is stored.
    for (int i = 0; i < 16; ++i)
        node.bytes.push_back(value[kOrder[i]]);
    return Expect(')', "')' after the UUID");
}

bool Parser::Package(Node &node, int depth, size_t at) {
    node.type = ACPI_TYPE_PACKAGE;
    // An outermost package has depth 0, so depths 0 to 31 pass. The limit also bounds the
    // recursion in Fill.
    if (depth >= kDeepestPackage) return Fail(at, "packages nest deeper than 32");
    bool given = false;
    uint64_t size = 0;
    size_t sizeAt = 0;
    if (!Size(given, size, sizeAt)) return false;
    if (!Expect('{', "'{' and the package's elements")) return false;
    size_t listAt = pos_;
    while (!Peek('}')) {
        Node element;
        if (!Argument(element, depth + 1)) return false;
        node.elements.push_back(std::move(element));
        if (Peek(',')) {
            ++pos_;
            continue;
        }
        if (!Peek('}')) return Fail(pos_, "expected ',' or '}' in the package" + Found());
    }
    ++pos_;
    // Unlike a buffer, a package is not padded: Package (3) {1, 2} fails just as Package (1) {1,
    // 2} does.
    if (given && size != node.elements.size())
        return Fail(listAt, "Package (" + std::to_string(size) + ") lists " +
                                std::to_string(node.elements.size()) +
                                " elements: an argument has no room for elements left unset");
    return true;
}

} // namespace

// Clearing arrays_ frees the old objects, so list_ is reset with them, and object pointers taken
// from an earlier List() are dead after this call. Nothing is laid out until the whole line has
// parsed, which is why a failure leaves Count at 0.
bool ArgumentList::Parse(const std::string &line) {
    arrays_.clear();
    bytes_.clear();
    list_ = {0, nullptr};
    error_.clear();
    column_ = 0;
    std::vector<Node> arguments;
    Parser parser(line);
    if (!parser.Line(arguments)) {
        error_ = parser.Error();
        column_ = static_cast<int>(parser.ErrorAt()) + 1;
        return false;
    }
    LayOut(arguments);
    return true;
}

void ArgumentList::LayOut(const std::vector<Node> &arguments) {
    if (arguments.empty()) return;
    arrays_.emplace_back(arguments.size(), ACPI_OBJECT{});
    // Each array's buffer stays where it is while the list of arrays grows.
    ACPI_OBJECT *top = arrays_.back().data();
    for (size_t i = 0; i < arguments.size(); ++i)
        Fill(top[i], arguments[i]);
    list_ = {static_cast<uint32_t>(arguments.size()), top};
}

// Copies one node and, for a package, its elements by recursion. object lies in the buffer of an
// inner vector, which stays put when the recursion adds to arrays_, so the reference remains good.
void ArgumentList::Fill(ACPI_OBJECT &object, const Node &node) {
    object.Type = node.type;
    switch (node.type) {
    case ACPI_TYPE_INTEGER:
        object.Integer.Value = node.integer;
        break;
    case ACPI_TYPE_STRING: {
        bytes_.emplace_back(node.bytes);
        // The terminator goes in before data() is taken, since push_back may move the buffer;
        // Length leaves it out. When bytes_ grows later, its vectors move but their buffers do
        // not, so the pointers stored in objects hold.
        bytes_.back().push_back(0);
        object.String.Length = static_cast<uint32_t>(node.bytes.size());
        object.String.Pointer = reinterpret_cast<char *>(bytes_.back().data());
        break;
    }
    case ACPI_TYPE_BUFFER:
        bytes_.emplace_back(node.bytes);
        object.Buffer.Length = static_cast<uint32_t>(node.bytes.size());
        // data() of an empty vector need not be null, so null is set explicitly.
        object.Buffer.Pointer = node.bytes.empty() ? nullptr : bytes_.back().data();
        break;
    case ACPI_TYPE_PACKAGE: {
        object.Package.Count = static_cast<uint32_t>(node.elements.size());
        if (node.elements.empty()) break;
        arrays_.emplace_back(node.elements.size(), ACPI_OBJECT{});
        ACPI_OBJECT *elements = arrays_.back().data();
        object.Package.Elements = elements;
        for (size_t i = 0; i < node.elements.size(); ++i)
            Fill(elements[i], node.elements[i]);
        break;
    }
    default:
        break;
    }
}

// ASL_TEMPLATES is not passed, so a buffer is shown as Buffer even when its bytes form a resource
// template.
std::string ArgumentList::Text() const {
    std::string text;
    for (uint32_t i = 0; i < list_.Count; ++i)
        text += (i ? ", " : "") + WriteAslObject(list_.Pointer[i], 0, ASL_ONE_LINE);
    return text;
}
