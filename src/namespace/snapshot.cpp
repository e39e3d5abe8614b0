// The snapshot file: the whole store as 692-byte record images, each followed
// by its child indices and its description text.
#include "platform/os2/os2.h"
#include "src/namespace/namespace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t SNAPSHOT_WRITE_BUFFER = 256 * 1024;

// Offsets of the 32-bit words behind the information block in a record image.
enum ImageOffset {
    IMAGE_HANDLE = 624,
    IMAGE_TYPE = 628,
    IMAGE_CHILDREN = 632,
    IMAGE_CHILD_COUNT = 636,
    IMAGE_CHILD_CAPACITY = 640,
    IMAGE_INDEX = 644,
    IMAGE_PARENT_INDEX = 648,
    IMAGE_LEVEL = 652,
    IMAGE_CONTAINER = 656,
    IMAGE_STORE = 660,
    IMAGE_DESCRIPTION = 664,
    IMAGE_DESCRIPTION_LENGTH = 668,
    IMAGE_COMMENT = 672,
    IMAGE_RESOURCE_COUNT = 676,
    IMAGE_RESOURCES = 680,
    IMAGE_RESERVED_LINK = 684,
    IMAGE_RESERVED_COUNT = 688,
};
static_assert(sizeof(ACPI_DEVICE_INFO) == IMAGE_HANDLE);
static_assert(IMAGE_RESERVED_COUNT + 4 == SNAPSHOT_RECORD_SIZE);

void PutWord(uint8_t *image, int offset, uint32_t value) {
    // Little-endian whatever the host.
    for (int i = 0; i < 4; ++i)
        image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetWord(const uint8_t *image, int offset) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(image[offset + i]) << (8 * i);
    return value;
}

// The text written behind the image: none unless there is a description.
int32_t DescriptionLength(const NamespaceRecord *record) {
    return record->description && record->descriptionLength > 0 ? record->descriptionLength : 0;
}

// The link slots mean nothing in the file; they are written as 0.
void BuildImage(const NamespaceRecord *record, uint8_t image[SNAPSHOT_RECORD_SIZE]) {
    memset(image, 0, SNAPSHOT_RECORD_SIZE);
    memcpy(image, &record->info, sizeof(ACPI_DEVICE_INFO));
    PutWord(image, IMAGE_HANDLE, record->handle);
    PutWord(image, IMAGE_TYPE, record->type);
    PutWord(image, IMAGE_CHILD_COUNT, static_cast<uint32_t>(record->childCount));
    PutWord(image, IMAGE_CHILD_CAPACITY, static_cast<uint32_t>(record->childCapacity));
    PutWord(image, IMAGE_INDEX, static_cast<uint32_t>(record->index));
    PutWord(image, IMAGE_PARENT_INDEX, static_cast<uint32_t>(record->parentIndex));
    PutWord(image, IMAGE_LEVEL, static_cast<uint32_t>(record->level));
    PutWord(image, IMAGE_DESCRIPTION_LENGTH, static_cast<uint32_t>(DescriptionLength(record)));
    PutWord(image, IMAGE_RESOURCE_COUNT, static_cast<uint32_t>(record->resourceCount));
}

// The new snapshot's bytes, written a piece at a time. Each piece is handed
// to the disk as soon as it is written, so the sync at the end waits for
// little more than the last one.
class SnapshotWriter {
  public:
    explicit SnapshotWriter(int fd) : fd_(fd) { piece_.reserve(SNAPSHOT_WRITE_BUFFER); }

    bool Put(const void *data, size_t size) {
        const auto *bytes = static_cast<const uint8_t *>(data);
        while (error_ == 0 && size > 0) {
            size_t room = SNAPSHOT_WRITE_BUFFER - piece_.size();
            size_t taken = size < room ? size : room;
            piece_.insert(piece_.end(), bytes, bytes + taken);
            bytes += taken;
            size -= taken;
            if (piece_.size() == SNAPSHOT_WRITE_BUFFER) WritePiece();
        }
        return error_ == 0;
    }

    bool Ok() const { return error_ == 0; }

    bool Word(uint32_t value) {
        uint8_t bytes[4];
        PutWord(bytes, 0, value);
        return Put(bytes, 4);
    }

    // The rest written and the whole file on disk: 0, or the errno value of
    // the first failure.
    int Finish() {
        if (error_ == 0 && !piece_.empty()) WritePiece();
        if (error_ == 0 && fsync(fd_) != 0) error_ = errno;
        return error_;
    }

  private:
    void WritePiece() {
        error_ = DosWriteAll(fd_, piece_.data(), piece_.size());
        if (error_ != 0) return;
        // Only a hint: the sync at the end is what makes the file safe.
        (void)sync_file_range(fd_, written_, static_cast<off_t>(piece_.size()),
                              SYNC_FILE_RANGE_WRITE);
        written_ += static_cast<off_t>(piece_.size());
        piece_.clear();
    }

    int fd_;
    std::vector<uint8_t> piece_;
    off_t written_ = 0;
    int error_ = 0;
};

void FreeRecords(NamespaceRecord *records, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        free(records[i].children);
        free(records[i].description);
        free(records[i].comment);
        free(records[i].resources);
    }
    free(static_cast<void *>(records));
}

// A file being read whole: the bytes and a read position.
struct Reader {
    const uint8_t *bytes;
    size_t size;
    size_t position;
    size_t Left() const { return size - position; }
};

// The records of a snapshot, checked against the file before anything is trusted.
// Gives 0, or SNAPSHOT_DAMAGED with everything freed.
int ReadRecords(Reader &reader, NamespaceStore *store, NamespaceRecord **recordsOut,
                int32_t *countOut) {
    if (reader.Left() < 4) return SNAPSHOT_DAMAGED;
    int32_t count = static_cast<int32_t>(GetWord(reader.bytes, reader.position));
    reader.position += 4;
    // Every record needs at least its image.
    if (count < 0 || static_cast<uint64_t>(count) * SNAPSHOT_RECORD_SIZE > reader.Left())
        return SNAPSHOT_DAMAGED;

    auto *records = static_cast<NamespaceRecord *>(
        calloc(static_cast<size_t>(count) + 2, sizeof(NamespaceRecord)));
    if (!records) return SNAPSHOT_DAMAGED;

    for (int32_t i = 0; i < count; ++i) {
        NamespaceRecord &record = records[i];
        if (reader.Left() < SNAPSHOT_RECORD_SIZE) {
            FreeRecords(records, i);
            return SNAPSHOT_DAMAGED;
        }
        const uint8_t *image = reader.bytes + reader.position;
        reader.position += SNAPSHOT_RECORD_SIZE;

        memcpy(&record.info, image, sizeof(ACPI_DEVICE_INFO));
        record.handle = GetWord(image, IMAGE_HANDLE);
        record.type = GetWord(image, IMAGE_TYPE);
        record.index = static_cast<int32_t>(GetWord(image, IMAGE_INDEX));
        record.parentIndex = static_cast<int32_t>(GetWord(image, IMAGE_PARENT_INDEX));
        record.level = static_cast<int32_t>(GetWord(image, IMAGE_LEVEL));
        record.store = store;
        int32_t childCount = static_cast<int32_t>(GetWord(image, IMAGE_CHILD_COUNT));
        int32_t length = static_cast<int32_t>(GetWord(image, IMAGE_DESCRIPTION_LENGTH));

        // A record names its own position; the root is its own parent, every
        // other parent comes before its child.
        bool damaged =
            record.index != i ||
            (i == 0 ? record.parentIndex != 0 : record.parentIndex < 0 || record.parentIndex >= i);
        damaged = damaged || childCount < 0 || length < 0 ||
                  static_cast<uint64_t>(childCount) * 4 > reader.Left();
        if (damaged) {
            FreeRecords(records, i + 1);
            return SNAPSHOT_DAMAGED;
        }

        if (childCount > 0) {
            record.children = static_cast<int32_t *>(
                calloc(static_cast<size_t>(childCount) + 2, sizeof(int32_t)));
            if (!record.children) {
                FreeRecords(records, i + 1);
                return SNAPSHOT_DAMAGED;
            }
            record.childCount = childCount;
            record.childCapacity = childCount + 1;
            for (int32_t c = 0; c < childCount; ++c) {
                int32_t child = static_cast<int32_t>(GetWord(reader.bytes, reader.position));
                reader.position += 4;
                if (child < 0 || child >= count) {
                    FreeRecords(records, i + 1);
                    return SNAPSHOT_DAMAGED;
                }
                record.children[c] = child;
            }
        }

        if (length > 0) {
            if (static_cast<size_t>(length) > reader.Left()) {
                FreeRecords(records, i + 1);
                return SNAPSHOT_DAMAGED;
            }
            record.description = static_cast<char *>(calloc(static_cast<size_t>(length) + 1, 1));
            if (!record.description) {
                FreeRecords(records, i + 1);
                return SNAPSHOT_DAMAGED;
            }
            memcpy(record.description, reader.bytes + reader.position, length);
            record.descriptionLength = length;
            reader.position += length;
        }
    }
    *recordsOut = records;
    *countOut = count;
    return 0;
}

// The folder of a path, "." for a bare name.
std::string DirectoryOf(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// The mask a plain create applies, read without changing it where the system
// tells it: other threads may create files meanwhile.
mode_t CreationMask() {
    if (FILE *status = fopen("/proc/self/status", "r")) {
        char line[128];
        unsigned mask = 0;
        bool found = false;
        while (!found && fgets(line, sizeof line, status))
            found = sscanf(line, "Umask: %o", &mask) == 1;
        fclose(status);
        if (found) return static_cast<mode_t>(mask);
    }
    mode_t mask = umask(022);
    umask(mask);
    return mask;
}

// The new file gets the old one's permissions (and owner, where allowed), or
// for a new snapshot those a plain create would give.
void KeepOwnerAndMode(int fd, const struct stat *old) {
    if (!old) {
        fchmod(fd, 0666 & ~CreationMask());
        return;
    }
    if (old->st_uid != geteuid() || old->st_gid != getegid())
        (void)!fchown(fd, old->st_uid, old->st_gid);
    fchmod(fd, old->st_mode & 0777);
}

void CloseAside(int fd) {
    try {
        std::thread([fd] { close(fd); }).detach();
    } catch (const std::system_error &) {
        close(fd);
    }
}

} // namespace

int SaveSnapshot(NamespaceStore *store, const char *fileName, int *cause) {
    int ignored = 0;
    if (!cause) cause = &ignored;
    *cause = 0;
    if (!fileName) {
        *cause = ENOENT;
        return 1;
    }
    // A link stays and its target is updated, where links may be followed.
    std::string target;
    *cause = DosWriteTarget(fileName, &target);
    if (*cause != 0) return 1;
    // Only a snapshot is replaced, never a folder, a device or a pipe.
    struct stat old;
    bool exists = stat(target.c_str(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        *cause = S_ISDIR(old.st_mode) ? EISDIR : FILE_NOT_REGULAR;
        return 1;
    }

    // The new file is written beside the old one under a name of its own and
    // moved into place only when complete and on disk, so a failed save, a
    // crash or a power loss keeps the previous snapshot.
    std::string temporary = DirectoryOf(target) + "/AcpiInfo.XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        *cause = errno;
        return 1;
    }
    KeepOwnerAndMode(fd, exists ? &old : nullptr);

    // The writer keeps its first failure; what comes after it is not written.
    SnapshotWriter file(fd);
    file.Word(SNAPSHOT_RECORD_SIZE);
    file.Word(static_cast<uint32_t>(store->count));
    for (int32_t i = 0; i < store->count && file.Ok(); ++i) {
        const NamespaceRecord *record = &store->records[i];
        uint8_t image[SNAPSHOT_RECORD_SIZE];
        BuildImage(record, image);
        file.Put(image, sizeof image);
        for (int32_t c = 0; c < record->childCount; ++c)
            file.Word(static_cast<uint32_t>(record->children[c]));
        file.Put(record->description, static_cast<size_t>(DescriptionLength(record)));
    }
    *cause = file.Finish();
    bool written = *cause == 0;
    if (close(fd) != 0 && written) {
        written = false;
        *cause = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        return 2;
    }
    // The old snapshot, held open across the rename, is let go on a thread
    // of its own: dropping a file of megabytes is work the start need not wait for.
    int previous =
        exists ? open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK) : -1;
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        *cause = errno;
        unlink(temporary.c_str());
        if (previous >= 0) close(previous);
        return 1;
    }
    if (previous >= 0) CloseAside(previous);
    // The new name reaches the disk with its directory. The snapshot is in
    // place either way; should this fail, the next save tries again.
    int directory = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}

int LoadSnapshot(NamespaceStore *store, const char *fileName) {
    FILE *file = fileName ? fopen(fileName, "rb") : nullptr;
    if (!file) return 1;

    uint8_t header[4];
    if (fread(header, 1, 4, file) != 4) {
        fclose(file);
        return 2;
    }
    if (GetWord(header, 0) != SNAPSHOT_RECORD_SIZE) {
        fclose(file);
        return 3;
    }

    // Read the rest whole, so every count can be checked against what the file holds.
    std::string rest;
    struct stat info;
    // One allocation for the whole file where its size is plausible for a snapshot.
    const off_t plausibleSize = off_t(256) << 20;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 4 &&
        info.st_size <= plausibleSize)
        rest.reserve(static_cast<size_t>(info.st_size - 4));
    char chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, file)) > 0)
        rest.append(chunk, got);
    bool readFailed = ferror(file) != 0;
    fclose(file);
    if (readFailed) return SNAPSHOT_DAMAGED;

    Reader reader{reinterpret_cast<const uint8_t *>(rest.data()), rest.size(), 0};
    NamespaceRecord *records = nullptr;
    int32_t count = 0;
    int rc = ReadRecords(reader, store, &records, &count);
    if (rc != 0) return rc;

    // The store is expected empty; whatever it held is replaced.
    FreeRecords(store->records, store->count);
    store->records = records;
    store->count = count;
    store->capacity = count + 2;
    printf("\n");
    return 0;
}
