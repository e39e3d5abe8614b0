// The comment file: "Obj.Name=", "Obj.Type=" and "Obj.Comment=" blocks that
// attach a comment to the namespace object they name.
#include "src/eval/eval.h"
#include "src/namespace/namespace.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unordered_map>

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

// The first record of each four-character name and of each path, built once
// for a whole comment file: every block looks its object up.
struct RecordIndex {
    std::unordered_map<std::string, int32_t> byName;
    std::unordered_map<std::string, int32_t> byPath;
};

// A name as the four-character comparison sees it: up to 4 characters, to the first 0.
std::string ShortName(const char *name) {
    return std::string(name, strnlen(name, 4));
}

void BuildIndex(const NamespaceStore *store, RecordIndex *index) {
    index->byName.reserve(static_cast<size_t>(store->count));
    index->byPath.reserve(static_cast<size_t>(store->count));
    for (int32_t i = 0; i < store->count; ++i) {
        const NamespaceRecord *record = &store->records[i];
        index->byName.emplace(ShortName(record->info.Name), i); // the first one stays
        char path[PATH_SIZE];
        BuildObjectPath(record, path);
        index->byPath.emplace(path, i);
    }
}

// Short names first: "PCI0XYZ" takes the first record named PCI0. Then full
// paths: "\_SB_.PCI0". A record found of another type than asked is no match.
NamespaceRecord *Lookup(NamespaceStore *store, const RecordIndex &index, const char *name,
                        uint32_t typeCode) {
    int32_t at = -1;
    auto named = index.byName.find(ShortName(name));
    if (named != index.byName.end()) {
        at = named->second;
    } else {
        auto path = index.byPath.find(name);
        if (path == index.byPath.end()) return nullptr;
        at = path->second;
    }
    NamespaceRecord *taken = &store->records[at];
    if (typeCode == 0 || taken->type == typeCode) return taken;
    return nullptr;
}

void AttachComment(NamespaceStore *store, const RecordIndex &index, const char *name, uint32_t type,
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

    RecordIndex index;
    BuildIndex(store, &index);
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
    RecordIndex index;
    BuildIndex(store, &index);
    return Lookup(store, index, name, typeCode);
}
