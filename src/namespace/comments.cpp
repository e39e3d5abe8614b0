// The comment file: "Obj.Name=", "Obj.Type=" and "Obj.Comment=" blocks that
// attach a comment to the namespace object they name.
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Type values may name their code.
struct TypeNameCode {
    const char *name;
    uint32_t code;
};
const TypeNameCode CommentTypeTable[] = {
    {"ACPI_TYPE_ANY", 0},         {"ACPI_TYPE_INTEGER", 1},       {"ACPI_TYPE_STRING", 2},
    {"ACPI_TYPE_BUFFER", 3},      {"ACPI_TYPE_PACKAGE", 4},       {"ACPI_TYPE_FIELD_UNIT", 5},
    {"ACPI_TYPE_DEVICE", 6},      {"ACPI_TYPE_EVENT", 7},         {"ACPI_TYPE_METHOD", 8},
    {"ACPI_TYPE_MUTEX", 9},       {"ACPI_TYPE_REGION", 10},       {"ACPI_TYPE_POWER", 11},
    {"ACPI_TYPE_PROCESSOR", 12},  {"ACPI_TYPE_THERMAL", 13},      {"ACPI_TYPE_BUFFER_FIELD", 14},
    {"ACPI_TYPE_DDB_HANDLE", 15}, {"ACPI_TYPE_DEBUG_OBJECT", 16},
};

// A value that is neither a table name nor a hexadecimal number means any type.
uint32_t ParseTypeValue(const char *value) {
    for (const TypeNameCode &row : CommentTypeTable)
        if (strcmp(row.name, value) == 0) return row.code;
    char *end = nullptr;
    unsigned long code = strtoul(value, &end, 16);
    if (end == value) return 0;
    return static_cast<uint32_t>(code);
}

// The first white-space delimited word of text into word. Gives false for no
// word or one longer than the word area holds.
bool FirstWord(const char *text, char word[COMMENT_WORD_SIZE]) {
    while (*text && isspace(static_cast<unsigned char>(*text)))
        ++text;
    size_t length = 0;
    while (text[length] && !isspace(static_cast<unsigned char>(text[length])))
        ++length;
    if (length == 0 || length >= COMMENT_WORD_SIZE) return false;
    memcpy(word, text, length);
    word[length] = 0;
    return true;
}

void CopyLimited(char *destination, const char *source, size_t size) {
    size_t length = strnlen(source, size - 1);
    memcpy(destination, source, length);
    destination[length] = 0;
}

// Record positions by a 32-bit key, in one open-addressed array. Keys may
// repeat; entries of one key are met in the order they went in.
class KeyTable {
  public:
    void Reserve(size_t count) {
        size_t size = 16;
        while (size < 2 * count)
            size *= 2;
        slots_.assign(size, Slot{});
    }
    void Insert(uint32_t key, int32_t index) {
        for (size_t at = Home(key);; at = (at + 1) & (slots_.size() - 1))
            if (slots_[at].index < 0) {
                slots_[at] = {key, index};
                return;
            }
    }
    // Only the first entry of a key: a name that hundreds of records share
    // would make one long run of the array otherwise.
    void InsertFirst(uint32_t key, int32_t index) {
        for (size_t at = Home(key);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at].index < 0) {
                slots_[at] = {key, index};
                return;
            }
            if (slots_[at].key == key) return;
        }
    }
    // Calls take(index) for each entry of `key` in turn until it gives true;
    // gives that index, or -1.
    template <typename Take> int32_t Find(uint32_t key, Take take) const {
        if (slots_.empty()) return -1;
        for (size_t at = Home(key); slots_[at].index >= 0; at = (at + 1) & (slots_.size() - 1))
            if (slots_[at].key == key && take(slots_[at].index)) return slots_[at].index;
        return -1;
    }

  private:
    struct Slot {
        uint32_t key = 0;
        int32_t index = -1;
    };
    size_t Home(uint32_t key) const {
        return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 32) & (slots_.size() - 1);
    }
    std::vector<Slot> slots_;
};

// The first record of each four-character name and of each path, for a whole
// comment file: every block looks its object up. Built when a lookup first
// needs it, in one pass over the store (a pass costs the store's size in
// memory reads). Records go in in store order, so the first one found of a
// name or path is the first in the store.
class RecordIndex {
  public:
    explicit RecordIndex(const NamespaceStore *store) : store_(store) {}
    int32_t ByName(const char *name);
    int32_t ByPath(const char *path);

  private:
    void Build();
    const NamespaceStore *store_;
    KeyTable names_, paths_;
    bool built_ = false;
};

// A name as the four-character comparison sees it: up to 4 characters, to the
// first 0, as one number.
uint32_t ShortNameKey(const char *name) {
    uint32_t key = 0;
    size_t length = strnlen(name, 4);
    for (size_t i = 0; i < length; ++i)
        key |= static_cast<uint32_t>(static_cast<unsigned char>(name[i])) << (8 * i);
    return key;
}

// Part of the path's hash: paths of one key are told apart by their text.
uint32_t PathKey(std::string_view path) {
    return static_cast<uint32_t>(std::hash<std::string_view>{}(path));
}

int32_t RecordIndex::ByName(const char *name) {
    Build();
    return names_.Find(ShortNameKey(name), [](int32_t) { return true; });
}

// Each record's path is its parent's and its own name, as BuildObjectPath
// gives it; records are stored after their parents, so each parent's path is
// there to extend. Where that might not hold (the top level, a path too long
// for the path area, whose outer names BuildObjectPath leaves out, a damaged
// store), the path is built whole and not extended.
void RecordIndex::Build() {
    if (built_) return;
    built_ = true;
    const int32_t count = store_->count;
    const NamespaceRecord *records = store_->records;
    std::vector<uint32_t> start(static_cast<size_t>(count)), length(static_cast<size_t>(count));
    std::vector<bool> exact(static_cast<size_t>(count));
    std::string text;
    char built[PATH_SIZE];
    names_.Reserve(static_cast<size_t>(count));
    paths_.Reserve(static_cast<size_t>(count));
    // Records lie far apart: the ones a few steps ahead are fetched meanwhile.
    constexpr int32_t kAhead = 8;
    for (int32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) {
            __builtin_prefetch(&records[i + kAhead].info.Name);
            __builtin_prefetch(&records[i + kAhead].parentIndex);
        }
        const NamespaceRecord *record = &records[i];
        names_.InsertFirst(ShortNameKey(record->info.Name), i);
        int32_t parent = record->parentIndex;
        size_t name = strnlen(record->info.Name, 4);
        start[i] = static_cast<uint32_t>(text.size());
        if (i > 0 && parent > 0 && parent < i && exact[parent] &&
            records[parent].type != ROOT_TYPE && length[parent] + 1 + name <= PATH_SIZE - 1) {
            text.append(text, start[parent], length[parent]);
            text += '.';
            text.append(record->info.Name, name);
            exact[i] = true;
        } else {
            BuildObjectPath(record, built);
            text += built;
            // Under the root, a path is "\" and the name: nothing is left out.
            exact[i] = i > 0 && parent == 0 && records[0].type == ROOT_TYPE;
        }
        length[i] = static_cast<uint32_t>(text.size() - start[i]);
        paths_.Insert(PathKey(std::string_view(text).substr(start[i], length[i])), i);
    }
}

int32_t RecordIndex::ByPath(const char *path) {
    Build();
    // Paths that share a key are told apart by their text.
    char built[PATH_SIZE];
    return paths_.Find(PathKey(path), [&](int32_t index) {
        BuildObjectPath(&store_->records[index], built);
        return strcmp(built, path) == 0;
    });
}

// Short names first: "PCI0XYZ" takes the first record named PCI0. Then full
// paths: "\_SB_.PCI0". A record found of another type than asked is no match.
NamespaceRecord *Lookup(NamespaceStore *store, RecordIndex &index, const char *name,
                        uint32_t typeCode) {
    int32_t at = index.ByName(name);
    if (at < 0) at = index.ByPath(name);
    if (at < 0) return nullptr;
    NamespaceRecord *taken = &store->records[at];
    if (typeCode == 0 || taken->type == typeCode) return taken;
    return nullptr;
}

void AttachComment(NamespaceStore *store, RecordIndex &index, const char *name, uint32_t type,
                   const char *comment) {
    NamespaceRecord *record = Lookup(store, index, name, type);
    if (record) SetComment(record, comment);
}

} // namespace

int ReadCommentLine(FILE *file, char section[COMMENT_WORD_SIZE], char key[COMMENT_WORD_SIZE],
                    char value[COMMENT_LINE_SIZE]) {
    char line[COMMENT_LINE_SIZE];
    // A longer line comes in pieces, each read as a line of its own.
    while (fgets(line, sizeof line, file)) {
        size_t length = strlen(line);
        if (length > 0 && line[length - 1] == '\n') line[--length] = 0;
        if (length == 0) continue;

        size_t first = 0;
        while (first < length && static_cast<unsigned char>(line[first]) <= ' ')
            ++first;
        if (first == length || line[first] == ';') continue;

        // Trailing blanks and control characters go; the first character stays.
        for (size_t i = length - 1; i > 0 && static_cast<unsigned char>(line[i]) <= ' '; --i)
            line[i] = 0;

        char *equals = strchr(line, '=');
        if (!equals) continue;
        *equals = 0;
        char *dot = strchr(line, '.');
        if (!dot) continue;
        *dot = 0;

        if (!FirstWord(line, section) || !FirstWord(dot + 1, key)) continue;
        CopyLimited(value, equals + 1, COMMENT_LINE_SIZE);
        return 1;
    }
    return 0;
}

int ReadCommentFile(NamespaceStore *store, const char *fileName) {
    if (!fileName) return 1;
    FILE *file = fopen(fileName, "r");
    if (file) {
        // A file too short to hold one block gives way to the backup.
        long size = -1;
        if (fseek(file, 0, SEEK_END) == 0) size = ftell(file);
        if (size < 16) {
            fclose(file);
            file = nullptr;
        } else {
            rewind(file);
        }
    }
    if (!file) {
        std::string backup = std::string(fileName) + ".bak";
        file = fopen(backup.c_str(), "r");
        if (!file) return 1;
    }

    RecordIndex index(store);
    char name[COMMENT_LINE_SIZE] = {};
    char comment[COMMENT_LINE_SIZE] = {};
    uint32_t type = 0;
    bool pending = false;
    NamespaceRecord *current = nullptr;

    char section[COMMENT_WORD_SIZE], key[COMMENT_WORD_SIZE], value[COMMENT_LINE_SIZE];
    while (ReadCommentLine(file, section, key, value)) {
        if (strcasecmp(section, "Obj") == 0) {
            bool startsBlock = strcasecmp(key, "Name") == 0;
            if (startsBlock && pending) AttachComment(store, index, name, type, comment);
            if (startsBlock) pending = true;
            if (strcmp(key, "Name") == 0)
                CopyLimited(name, value, sizeof name);
            else if (strcmp(key, "Comment") == 0)
                CopyLimited(comment, value, sizeof comment);
            else if (strcmp(key, "Type") == 0)
                type = ParseTypeValue(value);
            current = nullptr;
        } else {
            // The block's object is looked up once, at the first line of another section.
            if (!current) current = Lookup(store, index, name, type);
            if (pending && current) {
                SetComment(current, comment);
                pending = false;
            }
            // "par" and "rez" notes are accepted and have no effect.
        }
    }
    fclose(file);
    if (pending) AttachComment(store, index, name, type, comment);
    return 0;
}

NamespaceRecord *FindRecord(NamespaceStore *store, const char *name, uint32_t typeCode) {
    RecordIndex index(store);
    return Lookup(store, index, name, typeCode);
}
