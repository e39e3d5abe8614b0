/*
 * Finds the named objects that ASL source text defines, each with its absolute path, its defining
 * operator and its lines, without a full parse. The text is first cut into tokens, dropping
 * comments; one pass over the tokens then looks up names followed by a parenthesis in a table of
 * defining operators, while a stack of open blocks tells the current scope. Definitions are listed
 * in the order they are met and point to the one enclosing them by its index in that list.
 * Separate helpers tell which object types an operator can make and cut a range of lines out of
 * the text.
 */
#include "src/source/source.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

// ---- Tokens: names, numbers, strings and single punctuation marks ----------

enum TokenKind : uint8_t { TOKEN_NAME, TOKEN_NUMBER, TOKEN_STRING, TOKEN_MARK };

struct Token {
    TokenKind kind;
    char mark; // TOKEN_MARK: the character
    int line;
    uint32_t start;
    uint32_t length;
};

// The root and parent prefixes count as name characters, so "\_SB.PCI0" and "^^LNKA" are one token
// each, ready for CanonicalPath.
bool NameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '\\' || c == '^';
}
bool NamePart(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '\\' || c == '^' ||
           c == '.';
}

std::vector<Token> Tokens(const std::string &text) {
    std::vector<Token> tokens;
    const size_t n = text.size();
    int line = 1;
    size_t i = 0;
    auto add = [&](TokenKind kind, size_t start, size_t end, int startLine) {
        tokens.push_back({kind, kind == TOKEN_MARK ? text[start] : '\0', startLine,
                          static_cast<uint32_t>(start), static_cast<uint32_t>(end - start)});
    };
    while (i < n) {
        char c = text[i];
        if (c == '\n') {
            line++;
            i++;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '/') {
            while (i < n && text[i] != '\n')
                i++;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            i += 2;
            while (i < n && !(text[i] == '*' && i + 1 < n && text[i + 1] == '/')) {
                if (text[i] == '\n') line++;
                i++;
            }
            i = i < n ? i + 2 : n;
        } else if (c == '"') {
            size_t start = i++;
            // A string may span lines; its token keeps the line of the opening quote.
            int startLine = line;
            while (i < n && text[i] != '"') {
                // Steps over the backslash so that an escaped quote does not end the string. The
                // newline test comes after it, so an escaped line break is still counted.
                if (text[i] == '\\' && i + 1 < n) i++;
                if (text[i] == '\n') line++;
                i++;
            }
            i = i < n ? i + 1 : n;
            add(TOKEN_STRING, start, i, startLine);
        } else if (NameStart(c)) {
            size_t start = i;
            while (i < n && NamePart(text[i]))
                i++;
            add(TOKEN_NAME, start, i, line);
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t start = i;
            // Letters are taken too, which keeps "0x1F" a single token instead of a number and a
            // name.
            while (i < n && std::isalnum(static_cast<unsigned char>(text[i])))
                i++;
            add(TOKEN_NUMBER, start, i, line);
        } else {
            add(TOKEN_MARK, i, i + 1, line);
            i++;
        }
    }
    return tokens;
}

// ---- What each defining operator names and what its block holds -----------

enum BlockKind {
    BLOCK_NONE,   // one statement: its closing parenthesis ends it
    BLOCK_SCOPE,  // a block of definitions in the named scope
    BLOCK_SKIP,   // a method body: what it makes exists only while it runs
    BLOCK_FIELDS, // a field list: each named unit is defined in the current scope
};

struct Definer {
    const char *keyword;
    int nameArgument; // which argument names the object; -1 the last; -2 none
    BlockKind block;
};

// Scope and the three field operators have -2 because they add no entry of their own: Scope only
// changes where the names inside it go, and a field list's units are entered one by one.
const Definer DefinerTable[] = {
    {"Scope", -2, BLOCK_SCOPE},
    {"Device", 0, BLOCK_SCOPE},
    {"Processor", 0, BLOCK_SCOPE},
    {"ThermalZone", 0, BLOCK_SCOPE},
    {"PowerResource", 0, BLOCK_SCOPE},
    {"Method", 0, BLOCK_SKIP},
    {"Name", 0, BLOCK_NONE},
    {"OperationRegion", 0, BLOCK_NONE},
    {"DataTableRegion", 0, BLOCK_NONE},
    {"Mutex", 0, BLOCK_NONE},
    {"Event", 0, BLOCK_NONE},
    {"Alias", 1, BLOCK_NONE},
    {"CreateBitField", -1, BLOCK_NONE},
    {"CreateByteField", -1, BLOCK_NONE},
    {"CreateWordField", -1, BLOCK_NONE},
    {"CreateDWordField", -1, BLOCK_NONE},
    {"CreateQWordField", -1, BLOCK_NONE},
    {"CreateField", -1, BLOCK_NONE},
    {"Field", -2, BLOCK_FIELDS},
    {"IndexField", -2, BLOCK_FIELDS},
    {"BankField", -2, BLOCK_FIELDS},
    {"External", -2, BLOCK_NONE},
};

// The object types each defining operator makes.
struct MadeTypes {
    const char *keyword;
    uint32_t types[4]; // ACPI_TYPE_ANY ends the list
};
// Short rows rely on their unset elements being zero, which is ACPI_TYPE_ANY. The Create operators
// and Alias have no row; DefinitionMakesType answers for them apart from the table.
const MadeTypes MadeTypesTable[] = {
    {"Device", {ACPI_TYPE_DEVICE}},
    {"Processor", {ACPI_TYPE_PROCESSOR}},
    {"ThermalZone", {ACPI_TYPE_THERMAL}},
    {"PowerResource", {ACPI_TYPE_POWER}},
    {"Method", {ACPI_TYPE_METHOD}},
    {"Name", {ACPI_TYPE_INTEGER, ACPI_TYPE_STRING, ACPI_TYPE_BUFFER, ACPI_TYPE_PACKAGE}},
    {"OperationRegion", {ACPI_TYPE_REGION}},
    {"DataTableRegion", {ACPI_TYPE_REGION}},
    {"Mutex", {ACPI_TYPE_MUTEX}},
    {"Event", {ACPI_TYPE_EVENT}},
    {"Field", {ACPI_TYPE_FIELD_UNIT, ACPI_TYPE_LOCAL_REGION_FIELD}},
    {"IndexField", {ACPI_TYPE_FIELD_UNIT, ACPI_TYPE_LOCAL_INDEX_FIELD}},
    {"BankField", {ACPI_TYPE_FIELD_UNIT, ACPI_TYPE_LOCAL_BANK_FIELD}},
};

// The lengths must be equal, so "Names" does not match "Name"; case is ignored, as ASL keywords
// are case-insensitive. Definitions keep the table's spelling of the keyword, which lets
// DefinitionMakesType compare exactly.
const Definer *LookupDefiner(const std::string &text, const Token &token) {
    for (const Definer &row : DefinerTable)
        if (strlen(row.keyword) == token.length &&
            strncasecmp(row.keyword, text.data() + token.start, token.length) == 0)
            return &row;
    return nullptr;
}

struct Range {
    size_t first, last; // token indexes, inclusive
};

class Indexer {
  public:
    explicit Indexer(const std::string &text) : text_(text), tokens_(Tokens(text)) {}

    std::vector<AslDefinition> Run();

  private:
    // False past the last token, so callers can look ahead to i + 1 without a check of their own.
    // TextOf has no such check and needs a valid index.
    bool IsMark(size_t i, char mark) const {
        return i < tokens_.size() && tokens_[i].kind == TOKEN_MARK && tokens_[i].mark == mark;
    }
    std::string TextOf(size_t i) const { return text_.substr(tokens_[i].start, tokens_[i].length); }
    size_t Close(size_t open, std::vector<Range> *arguments) const;
    size_t CloseBlock(size_t open) const;
    bool NameIn(const Range &argument, const std::string &scope, std::string *path) const;
    int Add(const std::string &path, const char *keyword, int first, int last, int parent,
            bool fieldUnit = false);
    size_t Fields(size_t open, const std::string &scope, const char *keyword, int keywordLine,
                  int parent);

    // A reference: the text must outlive the indexer, since the tokens hold only offsets into it.
    const std::string &text_;
    std::vector<Token> tokens_;
    std::vector<AslDefinition> found_;
};

// The token that closes the parenthesis at `open`; the arguments between,
// split at the commas of its own level. An unclosed one ends at the text's end.
size_t Indexer::Close(size_t open, std::vector<Range> *arguments) const {
    int depth = 0;
    size_t argumentStart = open + 1;
    for (size_t i = open; i < tokens_.size(); i++) {
        const Token &t = tokens_[i];
        if (t.kind != TOKEN_MARK) continue;
        if (t.mark == '(' || t.mark == '{') depth++;
        if (t.mark == ')' || t.mark == '}') depth--;
        // Parentheses and braces both add depth, so in Name(ABCD, Package(2){1, 2}) the comma
        // between 1 and 2 is at depth 2 and does not split; the call has two arguments.
        if ((t.mark == ',' && depth == 1) || depth == 0) {
            // An empty argument is left out, so positions in the list count only those that hold
            // tokens, and "()" gives an empty list.
            if (i > argumentStart) arguments->push_back({argumentStart, i - 1});
            argumentStart = i + 1;
        }
        if (depth == 0) return i;
    }
    return tokens_.size() - 1;
}

// `open` must be an opening brace. Only braces are counted here; an unclosed block ends at the
// last token.
size_t Indexer::CloseBlock(size_t open) const {
    int depth = 0;
    for (size_t i = open; i < tokens_.size(); i++) {
        if (IsMark(i, '{')) depth++;
        if (IsMark(i, '}') && --depth == 0) return i;
    }
    return tokens_.size() - 1;
}

// Only an argument that is a single name token is accepted, not an expression or a call. On
// failure `path` keeps its value, as CanonicalPath writes its result last; Run relies on this when
// a Scope's name cannot be resolved.
bool Indexer::NameIn(const Range &argument, const std::string &scope, std::string *path) const {
    if (argument.first != argument.last || tokens_[argument.first].kind != TOKEN_NAME) return false;
    return CanonicalPath(TextOf(argument.first), scope, path);
}

// The outer lines start out equal to the definition's own and are settled later, by Fields for
// units and at the end of Run for the others. The result is an index because a pointer would not
// survive the list growing.
int Indexer::Add(const std::string &path, const char *keyword, int first, int last, int parent,
                 bool fieldUnit) {
    found_.push_back({path, keyword, fieldUnit, first, last, first, last, parent});
    return static_cast<int>(found_.size()) - 1;
}

// The units of the field list at `open`; gives the token that closes it.
size_t Indexer::Fields(size_t open, const std::string &scope, const char *keyword, int keywordLine,
                       int parent) {
    // Marks where this list's units begin, since their outer lines can be set only once the
    // closing brace is found.
    size_t firstUnit = found_.size();
    int depth = 0;
    size_t i = open + 1;
    for (; i < tokens_.size(); i++) {
        const Token &t = tokens_[i];
        if (t.kind == TOKEN_MARK) {
            if (t.mark == '(' || t.mark == '{') depth++;
            if (t.mark == ')' || t.mark == '}') {
                if (depth == 0) break;
                depth--;
            }
            continue;
        }
        std::string path;
        // A unit is a name directly followed by a comma, as in "TMP0, 8". "Offset (0x10)" fails
        // that test, and its argument lies at depth 1.
        if (depth == 0 && t.kind == TOKEN_NAME && IsMark(i + 1, ',') &&
            CanonicalPath(TextOf(i), scope, &path))
            Add(path, keyword, t.line, t.line, parent, true);
    }
    if (i >= tokens_.size()) i = tokens_.size() - 1;
    for (size_t u = firstUnit; u < found_.size(); u++) {
        // A unit's own lines show where its name stands; its outer lines span the whole statement,
        // from the operator's keyword to the closing brace.
        found_[u].outerFirst = keywordLine;
        found_[u].outerLast = tokens_[i].line;
    }
    return i;
}

std::vector<AslDefinition> Indexer::Run() {
    // Open blocks: the scope their definitions go to, the definition that a
    // closing brace ends, and the definition they stand in.
    struct Frame {
        std::string scope;
        int definition;
        int parent;
    };
    // The bottom frame is the root scope. It is not popped even by a stray closing brace, so
    // frames.back() stays valid.
    std::vector<Frame> frames = {{"\\", -1, -1}};
    size_t i = 0;
    while (i < tokens_.size()) {
        const Token &t = tokens_[i];
        if (IsMark(i, '{')) {
            // A brace that no defining operator claimed, such as the body of If or
            // DefinitionBlock: names in it belong to the surrounding scope and parent, and -1
            // means its closing brace ends no definition.
            frames.push_back({frames.back().scope, -1, frames.back().parent});
            i++;
            continue;
        }
        if (IsMark(i, '}')) {
            if (frames.size() > 1) {
                // Replaces the provisional last line, that of the closing parenthesis, now that
                // the block's real end is known.
                if (frames.back().definition >= 0)
                    found_[frames.back().definition].lastLine = t.line;
                frames.pop_back();
            }
            i++;
            continue;
        }
        if (t.kind != TOKEN_NAME || !IsMark(i + 1, '(')) {
            i++;
            continue;
        }
        std::vector<Range> arguments;
        size_t close = Close(i + 1, &arguments);
        size_t next = close + 1;
        bool block = IsMark(next, '{');
        const Definer *definer = LookupDefiner(text_, t);
        // Another operator: its arguments are passed; a block after it (If,
        // While) is read as part of the scope it stands in.
        if (!definer) {
            i = next;
            continue;
        }
        const std::string scopeHere = frames.back().scope;
        const int parentHere = frames.back().parent;
        std::string path;
        bool named = false;
        if (definer->nameArgument != -2 && !arguments.empty()) {
            // For -1 the last argument is taken: CreateField(BUF0, 0, 8, FLD0) has four, so index
            // 3 gives FLD0. A list too short for the wanted index leaves the object unnamed.
            size_t which = definer->nameArgument == -1 ? arguments.size() - 1
                                                       : static_cast<size_t>(definer->nameArgument);
            named = which < arguments.size() && NameIn(arguments[which], scopeHere, &path);
        }
        int lastLine = tokens_[close].line;
        switch (definer->block) {
        case BLOCK_NONE:
            if (named) Add(path, definer->keyword, t.line, lastLine, parentHere);
            i = next;
            break;
        case BLOCK_SKIP: {
            // The whole body is jumped over, so nothing defined inside a method gets an entry, yet
            // the method's last line is that of its closing brace.
            size_t end = block ? CloseBlock(next) : close;
            if (named) Add(path, definer->keyword, t.line, tokens_[end].line, parentHere);
            i = block ? end + 1 : next;
            break;
        }
        case BLOCK_FIELDS:
            i = block ? Fields(next, scopeHere, definer->keyword, t.line, parentHere) + 1 : next;
            break;
        case BLOCK_SCOPE: {
            std::string scope = scopeHere;
            // A Scope, or an operator whose name cannot be resolved, gets no entry. In the second
            // case, as for a Scope with an unresolved name, the block's contents go to the current
            // scope.
            if (definer->nameArgument == -2 && !arguments.empty())
                NameIn(arguments[0], scopeHere, &scope);
            else if (named)
                scope = path;
            // Added before the block is read, so that the definitions inside can name it as their
            // parent.
            int definition = named ? Add(path, definer->keyword, t.line, lastLine, parentHere) : -1;
            if (!block) {
                i = next;
                break;
            }
            // The parent follows the text, not the path: within Device(DEV0), a Scope(\_GPE) block
            // puts its names under \_GPE, but their parent is still DEV0.
            frames.push_back({scope, definition, definition >= 0 ? definition : parentHere});
            // Steps past the brace as well; otherwise the top of the loop would push a second
            // frame for the same block.
            i = next + 1;
            break;
        }
        }
    }
    // Done last, because a block's last line is not final until its closing brace has been read.
    for (AslDefinition &definition : found_)
        if (!definition.fieldUnit) {
            definition.outerFirst = definition.firstLine;
            definition.outerLast = definition.lastLine;
        }
    // Moves the list out of the object, so Run is meant to be called once per Indexer.
    return std::move(found_);
}

} // namespace

bool DefinitionMakesType(const AslDefinition &definition, uint32_t type) {
    if (strncmp(definition.keyword, "Create", 6) == 0) return type == ACPI_TYPE_BUFFER_FIELD;
    for (const MadeTypes &row : MadeTypesTable) {
        if (strcmp(row.keyword, definition.keyword) != 0) continue;
        // Skipping ACPI_TYPE_ANY keeps the unused slots from matching when that type itself is
        // asked for.
        for (uint32_t made : row.types)
            if (made != ACPI_TYPE_ANY && made == type) return true;
        return false;
    }
    return true; // an Alias names an object of any type
}

std::vector<AslDefinition> IndexAslText(const std::string &text) {
    return Indexer(text).Run();
}

std::string TextLines(const std::string &text, int first, int last) {
    if (first < 1) first = 1;
    size_t start = 0;
    for (int line = 1; line < first; line++) {
        start = text.find('\n', start);
        if (start == std::string::npos) return "";
        start++;
    }
    size_t end = start;
    for (int line = first; line <= last && end < text.size(); line++) {
        end = text.find('\n', end);
        end = end == std::string::npos ? text.size() : end + 1;
    }
    return text.substr(start, end - start);
}
