// Files Orbisk writes: where a name leads, and text streams that say on the
// console when the system refuses their bytes.
#include "platform/os2/os2.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// As many links as the kernel follows in one name.
#define MAX_LINKS 40

// The kernel's protected-symlinks rule for a link found in folder.
bool MayFollow(const std::string &folder, const struct stat &link) {
    if (link.st_uid == geteuid()) return true;
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return false;
    bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || link.st_uid == info.st_uid;
}

// The parts of a path between its slashes, "." and empty parts left out.
void AddParts(const std::string &path, std::deque<std::string> *parts) {
    std::deque<std::string> found;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        if (!part.empty() && part != ".") found.push_back(part);
        start = slash + 1;
    }
    parts->insert(parts->begin(), found.begin(), found.end());
}

// One stream's file: its descriptor, its name as given, and whether its
// failure was said.
struct WriteFile {
    int fd;
    bool said;
    std::string name;
};

// Every open stream's record. The system keeps a stream's cookie where the
// leak checker cannot see it; kept here, a file open to the end (the
// evaluation log) stays reachable.
std::mutex openFilesLock;
std::list<WriteFile> openFiles;

WriteFile *AddOpenFile(int fd, const char *name) {
    std::lock_guard<std::mutex> guard(openFilesLock);
    openFiles.push_back(WriteFile{fd, false, name});
    return &openFiles.back();
}

void RemoveOpenFile(WriteFile *file) {
    std::lock_guard<std::mutex> guard(openFilesLock);
    openFiles.remove_if([file](const WriteFile &open) { return &open == file; });
}

void SayFailure(WriteFile *file, int error) {
    if (file->said) return;
    file->said = true;
    printf("Cannot write %s: %s\n", file->name.c_str(), strerror(error));
    fflush(stdout);
    errno = error;
}

// A short count marks the stream failed; the rest of its buffer is dropped.
ssize_t WriteBytes(void *cookie, const char *data, size_t size) {
    auto *file = static_cast<WriteFile *>(cookie);
    size_t done = 0;
    if (int error = DosWriteAll(file->fd, data, size, &done)) SayFailure(file, error);
    return static_cast<ssize_t>(done);
}

int CloseFile(void *cookie) {
    auto *file = static_cast<WriteFile *>(cookie);
    int rc = close(file->fd);
    if (rc != 0) SayFailure(file, errno);
    int error = errno;
    RemoveOpenFile(file);
    errno = error;
    return rc;
}

} // namespace

int DosWriteAll(int fd, const void *data, size_t size, size_t *done) {
    const auto *bytes = static_cast<const char *>(data);
    size_t written = 0;
    int error = 0;
    while (written < size) {
        ssize_t n = write(fd, bytes + written, size - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? errno : ENOSPC;
            break;
        }
        written += static_cast<size_t>(n);
    }
    if (done) *done = written;
    return error;
}

int DosWriteTarget(const char *fileName, std::string *target) {
    if (!fileName || !*fileName) return ENOENT;
    std::string name = fileName;
    if (name.back() == '/') return EISDIR;
    // What is resolved so far holds no link; "" stands for the root.
    std::string done = name[0] == '/' ? "" : ".";
    std::deque<std::string> parts;
    AddParts(name, &parts);
    int links = 0;
    while (!parts.empty()) {
        std::string next = done + "/" + parts.front();
        parts.pop_front();
        struct stat info;
        if (lstat(next.c_str(), &info) != 0) {
            if (errno != ENOENT || !parts.empty()) return errno;
            *target = next; // the file a create makes
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (!parts.empty() && !S_ISDIR(info.st_mode)) return ENOTDIR;
            done = next;
            continue;
        }
        if (!MayFollow(done.empty() ? "/" : done, info)) return FILE_FOREIGN_LINK;
        if (++links > MAX_LINKS) return ELOOP;
        std::string link(PATH_MAX, '\0');
        ssize_t length = readlink(next.c_str(), link.data(), link.size());
        if (length < 0) return errno;
        if (length == 0) return ENOENT;
        if (static_cast<size_t>(length) >= link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(length));
        if (link[0] == '/') done = "";
        AddParts(link, &parts);
    }
    *target = done.empty() ? "/" : done;
    return 0;
}

const char *DosFileCauseText(int cause) {
    switch (cause) {
    case FILE_FOREIGN_LINK:
        return "another user's symbolic link in a shared folder is not followed";
    case FILE_NOT_REGULAR:
        return "not a regular file";
    default:
        return strerror(cause);
    }
}

FILE *DosOpenWriteFile(const char *fileName, const char *mode, int *cause) {
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    flags |= mode && mode[0] == 'a' ? O_APPEND : O_TRUNC;
    int fd = -1;
    // A link put in place after the name was followed is looked at again.
    for (int attempt = 0; fd < 0 && attempt < 4; ++attempt) {
        std::string target;
        int refused = DosWriteTarget(fileName, &target);
        if (refused != 0) {
            *cause = refused;
            return nullptr;
        }
        fd = open(target.c_str(), flags, 0666);
        if (fd < 0 && errno != ELOOP) {
            *cause = errno;
            return nullptr;
        }
    }
    if (fd < 0) {
        *cause = ELOOP;
        return nullptr;
    }
    WriteFile *file = AddOpenFile(fd, fileName);
    cookie_io_functions_t functions{nullptr, WriteBytes, nullptr, CloseFile};
    FILE *stream = fopencookie(file, mode, functions);
    if (!stream) {
        *cause = errno;
        close(fd);
        RemoveOpenFile(file);
    }
    return stream;
}
