// Running acpiexec and reading its batch output (see acpiexec.h).
#include "tables/acpiexec.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts acpiexec as a child process, captures what it prints and turns that text into namespace
// listings and evaluation results. RunAcpiexec is the base: it builds the argument vector, drains
// both pipes against a deadline and reaps the child. AcpiexecLoadNamespace scans the captured
// lines for counts, tables and objects, while AcpiexecEvaluateAll joins its requests into one
// batch command and pairs the printed outcomes with them by order, reading values through
// ParseValue. Failures come back in the returned structs, so look at `ok` or `started` before the
// rest. No mutable global is kept here, which lets AcpiexecStartChunks make several runs at once.
extern char **environ;

#ifndef ORBISK_ACPIEXEC
#define ORBISK_ACPIEXEC ""
#endif

namespace {

// acpiexec's output for the big dumps stays far below this; a runaway child
// must not take the test's memory with it.
constexpr size_t kOutputLimit = 256u << 20;

// ACPICA's type names, indexed by type number.
constexpr const char *kTypeNames[] = {
    "Untyped",     "Integer",      "String",      "Buffer",    "Package",     "FieldUnit",
    "Device",      "Event",        "Method",      "Mutex",     "Region",      "Power",
    "Processor",   "Thermal",      "BufferField", "DdbHandle", "DebugObject", "RegionField",
    "BankField",   "IndexField",   "Reference",   "Alias",     "MethodAlias", "Notify",
    "AddrHandler", "ResourceDesc", "ResourceFld", "Scope",
};

// The index in the table is the type number, so "Device" gives 6. An unknown name gives -1 and its
// object is still listed, so a type missing from the table stays visible to callers.
int TypeNumber(const std::string &name) {
    for (size_t i = 0; i < std::size(kTypeNames); ++i)
        if (name == kTypeNames[i]) return static_cast<int>(i);
    return -1;
}

// A configured program wins. The fallback has no slash in it, and RunAcpiexec takes that as the
// sign to search PATH.
std::string Program() {
    const char *configured = ORBISK_ACPIEXEC;
    return configured[0] ? configured : "acpiexec";
}

// A relative file name such as "-dsdt.aml" would be read as an option.
std::string AsFileArgument(const std::string &file) {
    if (!file.empty() && file[0] == '-') return "./" + file;
    return file;
}

// Object paths go into the batch command line: only name characters, the
// root prefix, parent prefixes and dots, so nothing can end the command.
bool IsAcpiPath(const std::string &path) {
    if (path.empty() || path.size() > 1024) return false;
    for (char c : path) {
        // Blanks are refused as well as ';', since a blank would end the path and make the rest of
        // it an argument of the evaluate command. Lower case is refused too, so "\mstr" never
        // reaches acpiexec.
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '\\' ||
                  c == '^' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // getline removes only the '\n'. A '\r' left behind would become part of anything read up
        // to the end of the line, such as the status "AE_NOT_FOUND".
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// ParseValue compares these counts to tell which lines belong to a value. Only spaces count, and a
// blank line gives its full length, which compare() and substr() still accept as a position.
size_t Indent(const std::string &line) {
    size_t n = 0;
    while (n < line.size() && line[n] == ' ')
        ++n;
    return n;
}

// `at` may equal text.size(), where a non-empty prefix simply does not match; anything larger
// makes compare() throw std::out_of_range.
bool StartsWith(const std::string &text, size_t at, const char *prefix) {
    return text.compare(at, std::strlen(prefix), prefix) == 0;
}

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Call it only after IsHex has accepted the character: whatever is not a digit or a-f is treated
// as A-F. For 'C' that gives 2 + 10 = 12.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// The bytes of one dump line "    0000: AA BB CC   // ...", or of the tail
// after "= " in the one-line form.
void ReadHexBytes(const std::string &line, size_t from, std::vector<uint8_t> &bytes) {
    // The colon ends the dump offset, so the digits of "0000" are not taken for data. A `from` of
    // npos, which ParseValue passes when the line has no '=', finds no colon and adds nothing.
    size_t colon = line.find(':', from);
    if (colon == std::string::npos) return;
    // The text after "//" is cut off because it shows the same bytes as characters, and two of
    // those could look like a hex pair.
    size_t end = line.find("//", colon);
    if (end == std::string::npos) end = line.size();
    for (size_t i = colon + 1; i + 1 < end; ++i) {
        // A byte is exactly two hex digits with a space before and a space or the end after. In
        // "0000: AA BB" the first pair gives 10 * 16 + 10 = 170, and the extra ++i steps over its
        // second digit.
        if (IsHex(line[i]) && IsHex(line[i + 1]) && line[i - 1] == ' ' &&
            (i + 2 >= end || line[i + 2] == ' ')) {
            bytes.push_back(static_cast<uint8_t>(HexValue(line[i]) * 16 + HexValue(line[i + 1])));
            ++i;
        }
    }
}

// ACPICA's string printer escapes \" \\ \n ... and shows other controls as \xHH.
std::string Unescape(const std::string &text, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) {
        // A backslash in the last position has nothing to escape and is kept as it is.
        if (text[i] != '\\' || i + 1 >= to) {
            out += text[i];
            continue;
        }
        char c = text[++i];
        switch (c) {
        case 'a':
            out += '\a';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        case 'x':
            // Both digits must lie before `to`, so the closing quote and what follows it are never
            // read as part of the escape. "\x1B" gives 1 * 16 + 11 = 27.
            if (i + 2 < to && IsHex(text[i + 1]) && IsHex(text[i + 2])) {
                out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
                i += 2;
            }
            break;
        // Covers the escaped quote and the escaped backslash, which stand for themselves.
        default:
            out += c;
            break;
        }
    }
    return out;
}

// Reads the value whose "[Kind] ..." line is lines[at], with its element and
// dump lines below it; gives the index after the last line it used.
size_t ParseValue(const std::vector<std::string> &lines, size_t at, AcpiexecValue &value) {
    // `at` must be a valid index, so callers check it against lines.size() first. Nesting follows
    // from indentation alone: lines deeper than this one may belong to its value, and a line at
    // the same depth or less ends it.
    const std::string &line = lines[at];
    size_t indent = Indent(line);
    size_t close = line.find(']', indent);
    // A line without a bracketed type becomes the kind as a whole, so the value still has some
    // text to show and compare.
    if (line.compare(indent, 1, "[") != 0 || close == std::string::npos) {
        value.kind = line.substr(indent);
        return at + 1;
    }
    value.kind = line.substr(indent + 1, close - indent - 1);
    std::string rest = line.substr(close + 1);
    size_t next = at + 1;
    if (value.kind == "Integer") {
        // Base 16 is given outright because the digits are hex with or without a "0x" prefix: "=
        // 13" is read as 19.
        size_t eq = rest.find('=');
        if (eq != std::string::npos)
            value.integer = std::strtoull(rest.c_str() + eq + 1, nullptr, 16);
    } else if (value.kind == "String") {
        size_t open = rest.find('"');
        // The last quote closes the string, as quotes inside it are printed escaped. With a single
        // quote on the line `last` equals `open`, and the string stays empty.
        size_t last = rest.rfind('"');
        if (open != std::string::npos && last > open) {
            value.string = Unescape(rest, open + 1, last);
            value.truncated = rest.compare(last + 1, 3, "...") == 0;
        }
    } else if (value.kind == "Buffer") {
        // Takes the bytes that share the header's line, if there are any. The loop below then
        // appends the deeper dump lines in order, stopping at a line that starts with '[', which
        // belongs to another value.
        ReadHexBytes(rest, rest.find('='), value.buffer);
        // Longer buffers continue on deeper lines "    0000: ...".
        while (next < lines.size() && Indent(lines[next]) > indent &&
               lines[next].find(':') != std::string::npos &&
               lines[next].compare(Indent(lines[next]), 1, "[") != 0) {
            ReadHexBytes(lines[next], 0, value.buffer);
            ++next;
        }
    } else if (value.kind == "Package") {
        while (next < lines.size() && Indent(lines[next]) > indent &&
               lines[next].compare(Indent(lines[next]), 1, "[") == 0) {
            AcpiexecValue element;
            // The recursive call consumes the element with all its nested lines, so `next` lands
            // on the following sibling. With a package at indent 2 and elements at 4, an inner
            // package takes its own elements at 6 before the loop sees the next line at 4.
            next = ParseValue(lines, next, element);
            value.elements.push_back(std::move(element));
        }
    } else if (value.kind == "Object Reference") {
        // "= 0x55d0 <Node>            Name PCI0 Device"
        size_t name = rest.find(" Name ");
        if (name != std::string::npos) {
            // The 6 is the length of " Name ". Splitting on blanks copes with the padding between
            // the two words.
            std::istringstream words(rest.substr(name + 6));
            words >> value.referenceName >> value.referenceType;
        }
    }
    return next;
}

} // namespace

const char *AcpiexecTypeName(int type) {
    // The negative test has to come before the cast, which would turn -1 into a huge index.
    if (type < 0 || static_cast<size_t>(type) >= std::size(kTypeNames)) return "";
    return kTypeNames[type];
}

// Blocks until the child is reaped. Of the outcomes, only a failed pipe or spawn leaves `started`
// false with a reason in `failure`; a timeout still returns the output read so far.
AcpiexecRun RunAcpiexec(const std::vector<std::string> &arguments, int timeoutMs) {
    AcpiexecRun run;
    std::string program = Program();
    std::vector<char *> argv;
    argv.push_back(program.data());
    // posix_spawn takes char * while `arguments` is const, so argv points into these copies. They
    // must outlive the spawn, and the vector must not grow once the pointers are taken.
    std::vector<std::string> copies(arguments);
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec matters because AcpiexecStartChunks spawns from several threads: a child that
    // inherited another run's write end would hold that pipe open and delay its end of file. The
    // dup2 copies made for the child's own descriptors 1 and 2 do not carry the flag.
    if (pipe2(outPipe, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe: ") + std::strerror(errno);
        return run;
    }
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        run.failure = std::string("pipe: ") + std::strerror(errno);
        close(outPipe[0]);
        close(outPipe[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t pid = -1;
    int spawned = program.find('/') == std::string::npos
                      ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                      : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see end of file after
    // the child exits.
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        // posix_spawn returns the error number itself and does not report through errno, hence
        // strerror(spawned).
        run.failure = program + ": " + std::strerror(spawned);
        close(outPipe[0]);
        close(errPipe[0]);
        return run;
    }
    run.started = true;

    // Read both pipes until the child closes them or the time is up.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // fds and sinks share their index: 0 is standard output, 1 standard error. Both are polled
    // together because a child blocked on one full pipe would never finish writing to the other.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string *sinks[2] = {&run.out, &run.err};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        // The remaining time is rounded down to whole milliseconds, so less than one millisecond
        // left already counts as expired.
        if (left <= 0) {
            run.timedOut = true;
            break;
        }
        int ready = poll(fds, 2, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        // A poll that timed out comes back here with 0, and the deadline test at the top of the
        // loop then ends the run.
        if (ready <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // POLLHUP leads to a read as well, since data may still be in the pipe and only a read
            // of 0 bytes marks its end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            // Once a sink has reached the limit, further bytes are read and dropped, so the child
            // does not block on a full pipe. The test comes before the append, so a sink can pass
            // the limit by less than one chunk.
            if (got > 0 && sinks[i]->size() < kOutputLimit) {
                sinks[i]->append(chunk, static_cast<size_t>(got));
            } else if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can go on alone; the -1
                // also keeps the cleanup below from closing this one twice.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // The child has not been waited for yet, so its pid cannot have passed to another process.
    if (run.timedOut) kill(pid, SIGKILL);
    for (pollfd &fd : fds)
        if (fd.fd >= 0) close(fd.fd);

    int status = 0;
    rusage usage{};
    // Reaps the child even after a kill, which avoids leaving a zombie and fills in `usage`. A
    // signal that interrupts the wait only restarts it.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // Just one of these two applies: a killed child keeps exitCode at -1, and one that exits
    // normally keeps signal at 0.
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    return run;
}

bool AcpiexecAvailable() {
    // Looking for the banner as well as exit status 0 keeps some other program of the same name
    // from passing as acpiexec.
    AcpiexecRun run = RunAcpiexec({"-v"}, 10000);
    return run.started && run.exitCode == 0 &&
           run.out.find("AML Execution/Debug Utility") != std::string::npos;
}

// One pass over the output picks out four kinds of line and, between the listing's heading and its
// node count, the object rows. Whether the run succeeded is judged by the node count and not by
// the exit status.
AcpiexecNamespace AcpiexecLoadNamespace(const std::vector<std::string> &amlFiles, int timeoutMs) {
    AcpiexecNamespace result;
    std::vector<std::string> arguments = {"-b", "namespace"};
    for (const std::string &file : amlFiles)
        arguments.push_back(AsFileArgument(file));
    result.run = RunAcpiexec(arguments, timeoutMs);
    if (!result.run.started) {
        result.failure = result.run.failure;
        return result;
    }
    if (result.run.timedOut) {
        result.failure = "acpiexec timed out";
        return result;
    }

    // The listing: " D  NAME Type  0x... details", D the depth below the root.
    //  0  _SB_ Device       0x5653526fe7e0 000 Notify Object: 0x565352704360
    //  1    PCI0 Device       0x5653527087f0 001
    std::vector<std::string> segments;
    bool listing = false;
    for (const std::string &line : Lines(result.run.out)) {
        long count = 0;
        if (std::sscanf(line.c_str(), "Namespace node count: %ld", &count) == 1) {
            result.nodeCount = count;
            listing = false;
            continue;
        }
        // %4c and %8c copy exactly that many characters, blanks included, and add no terminator.
        // The extra zeroed byte in each array provides it.
        char signature[5] = {}, tableId[9] = {};
        unsigned id = 0;
        if (std::sscanf(line.c_str(), "Table [%4c: %8c] (id %x) - %ld Objects", signature, tableId,
                        &id, &count) == 4) {
            result.tables.push_back({signature, tableId, count});
            continue;
        }
        // Searched for anywhere in the line, so text printed ahead of it does no harm.
        size_t contains = line.find("Namespace contains ");
        if (contains != std::string::npos &&
            std::sscanf(line.c_str() + contains, "Namespace contains %ld", &count) == 1) {
            result.objectCount = count;
            continue;
        }
        if (line.find("ACPI Namespace (from Namespace Root):") != std::string::npos) {
            listing = true;
            continue;
        }
        if (!listing) continue;
        unsigned depth = 0;
        char name[5] = {}, type[32] = {};
        int used = 0;
        // %n is not counted by sscanf, so 3 means depth, name and type were read. `used` then
        // points past the blanks after the type, where a real row has its "0x" address.
        if (std::sscanf(line.c_str(), " %u %4[A-Z0-9_] %31s %n", &depth, name, type, &used) < 3 ||
            std::strlen(name) != 4 || !StartsWith(line, static_cast<size_t>(used), "0x"))
            continue; // a value that ran onto a line of its own
        // A row may go at most one level below the row before it; a deeper one has no known parent
        // and is passed over.
        if (depth > segments.size()) continue;
        // Cuts the chain back to the row's ancestors before adding its own name. After \_SB_.PCI0
        // a row "1 DEV2" keeps only _SB_ and gives \_SB_.DEV2.
        segments.resize(depth);
        segments.push_back(name);
        std::string path = "\\";
        for (size_t i = 0; i < segments.size(); ++i)
            path += (i ? "." : "") + segments[i];
        result.objects.push_back({path, type, TypeNumber(type)});
    }
    // nodeCount starts at -1 and is set only by the line that closes the listing, so a negative
    // value means that line never came.
    if (result.nodeCount < 0) {
        result.failure =
            "acpiexec printed no namespace (exit " + std::to_string(result.run.exitCode) + ")";
        return result;
    }
    result.ok = true;
    return result;
}

// Gives one text per value so that tests can compare whole results as strings. Packages recurse,
// and an empty buffer or package gives "{}" or "[]".
std::string AcpiexecValueText(const AcpiexecValue &value) {
    char hex[32];
    if (value.kind == "Integer") {
        std::snprintf(hex, sizeof hex, "0x%llX", static_cast<unsigned long long>(value.integer));
        return hex;
    }
    if (value.kind == "String") {
        std::string text = "\"";
        for (char c : value.string) {
            if (c == '"' || c == '\\') text += '\\';
            // The cast matters where char is signed: a byte such as 0xE9 would be negative there
            // and be escaped as a control character. A newline comes out as \x0A, whatever escape
            // acpiexec used for it.
            if (static_cast<unsigned char>(c) < 0x20) {
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
                text += hex;
            } else {
                text += c;
            }
        }
        return text + (value.truncated ? "\"..." : "\"");
    }
    if (value.kind == "Buffer") {
        std::string text = "{";
        for (size_t i = 0; i < value.buffer.size(); ++i) {
            std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", value.buffer[i]);
            text += hex;
        }
        return text + "}";
    }
    if (value.kind == "Package") {
        std::string text = "[";
        for (size_t i = 0; i < value.elements.size(); ++i)
            text += (i ? ", " : "") + AcpiexecValueText(value.elements[i]);
        return text + "]";
    }
    if (value.kind == "Object Reference")
        return "ref " + value.referenceName + " " + value.referenceType;
    return value.kind;
}

std::vector<AcpiexecEvaluation> AcpiexecEvaluateAll(const std::vector<std::string> &amlFiles,
                                                    const std::vector<AcpiexecRequest> &requests,
                                                    int timeoutMs) {
    std::vector<AcpiexecEvaluation> results(requests.size());
    std::string command;
    char number[32];
    for (size_t r = 0; r < requests.size(); ++r) {
        // One bad path refuses the whole batch before a process is started, and every result then
        // carries the same failure.
        if (!IsAcpiPath(requests[r].path)) {
            for (AcpiexecEvaluation &result : results)
                result.failure = "not an ACPI path: " + requests[r].path;
            return results;
        }
        // Two requests become "evaluate \MADD 0x3 0x10;evaluate \MSTR". The whole line is a single
        // argv element, so its blanks need no quoting.
        command += (r ? ";evaluate " : "evaluate ") + requests[r].path;
        for (uint64_t argument : requests[r].arguments) {
            std::snprintf(number, sizeof number, " 0x%llX",
                          static_cast<unsigned long long>(argument));
            command += number;
        }
    }
    std::vector<std::string> argv = {"-b", command};
    for (const std::string &file : amlFiles)
        argv.push_back(AsFileArgument(file));
    AcpiexecRun run = RunAcpiexec(argv, timeoutMs);
    for (AcpiexecEvaluation &result : results) {
        result.run = run;
        if (!run.started || run.timedOut)
            result.failure = run.timedOut ? "acpiexec timed out" : run.failure;
    }
    if (!run.started || run.timedOut) return results;

    // Each outcome starts with "Evaluating \X", then one of:
    //   "Evaluation of \X returned object 0x..., external buffer length 18" and the value below it,
    //   "No object was returned from evaluation of \X",
    //   "Evaluation of \X failed with status AE_NOT_FOUND".
    std::vector<std::string> lines = Lines(run.out);
    // `r` is the request whose outcome is awaited, and `open` says that its "Evaluating" line has
    // been seen. Results are matched by order, not by the path in the text.
    size_t r = 0;
    bool open = false;
    for (size_t i = 0; i < lines.size() && r < results.size(); ++i) {
        const std::string &line = lines[i];
        if (StartsWith(line, 0, "Evaluating ")) {
            // Moving on keeps later outcomes with their own requests. If the second of three
            // prints none, the third "Evaluating" line takes r from 1 to 2 and results[1] gets its
            // failure after the loop.
            if (open) ++r; // the previous one printed no outcome
            open = r < results.size();
            continue;
        }
        if (!open) continue;
        AcpiexecEvaluation &result = results[r];
        bool done = false;
        if (StartsWith(line, 0, "No object was returned from evaluation of ")) {
            result.status = "AE_OK";
            done = true;
        } else if (StartsWith(line, 0, "Evaluation of ")) {
            size_t failed = line.find(" failed with status ");
            if (failed != std::string::npos) {
                // The 20 is the length of " failed with status "; the rest of the line is the
                // status name.
                result.status = line.substr(failed + 20);
                done = true;
            } else if (line.find(" returned object ") != std::string::npos &&
                       i + 1 < lines.size()) {
                result.status = "AE_OK";
                result.returned = true;
                // The returned index is not needed: with `open` false, the loop passes over the
                // value's lines until the next "Evaluating".
                ParseValue(lines, i + 1, result.value);
                done = true;
            }
        }
        if (done) {
            // An evaluation that failed inside acpiexec is ok too, because its status is an
            // outcome; its text is "none", as for a method that returned nothing.
            result.ok = true;
            result.text = result.returned ? AcpiexecValueText(result.value) : "none";
            open = false;
            ++r;
        }
    }
    for (size_t k = 0; k < results.size(); ++k)
        if (!results[k].ok && results[k].failure.empty())
            results[k].failure = "acpiexec printed no outcome for " + requests[k].path;
    return results;
}

AcpiexecEvaluation AcpiexecEvaluate(const std::vector<std::string> &amlFiles,
                                    const std::string &path, const std::vector<uint64_t> &arguments,
                                    int timeoutMs) {
    // One request gives a list of one on every path, refusals and failed starts included, so
    // element 0 exists.
    return AcpiexecEvaluateAll(amlFiles, {{path, arguments}}, timeoutMs)[0];
}

std::vector<std::vector<AcpiexecRequest>>
AcpiexecChunks(const std::vector<AcpiexecRequest> &requests) {
    // Starts with one chunk so that back() is valid; an empty request list therefore gives a
    // single empty chunk.
    std::vector<std::vector<AcpiexecRequest>> chunks(1);
    size_t length = 0;
    for (const AcpiexecRequest &request : requests) {
        // The 10 is the length of ";evaluate ". Paths of 15 characters cost 25 each, so 40 of them
        // reach exactly 1000 and still fit, and the 41st opens a new chunk.
        if (length + request.path.size() + 10 > 1000) {
            chunks.emplace_back();
            length = 0;
        }
        chunks.back().push_back(request);
        length += request.path.size() + 10;
    }
    return chunks;
}

// Each chunk gets a thread and an acpiexec process of its own. Keep the returned futures: the
// destructor of one made by std::async waits for its run to end.
std::vector<std::future<std::vector<AcpiexecEvaluation>>>
AcpiexecStartChunks(const std::vector<std::string> &amlFiles,
                    const std::vector<std::vector<AcpiexecRequest>> &chunks) {
    std::vector<std::future<std::vector<AcpiexecEvaluation>>> runs;
    for (const auto &chunk : chunks)
        runs.push_back(std::async(std::launch::async, [amlFiles, chunk] {
            // Works on the lambda's own copies of the file list and the chunk, so the caller's
            // vectors may be gone by the time it runs. The default timeout applies to each run
            // separately.
            return AcpiexecEvaluateAll(amlFiles, chunk);
        }));
    return runs;
}
