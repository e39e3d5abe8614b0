// Running iasl and reading back what it disassembled (see iasl_tool.h).
#include "inspect/iasl_tool.h"

#include "platform/os2/os2.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#ifndef ORBISK_IASL
// Drives iasl for the tests and cuts its disassembly into values by name. CompileAsl and
// DisassembleAml start it through RunIasl and have its files written to the caller's directory;
// NameValues and TemplateBodies find root names by their fixed columns. A batch can go through
// TemplateBatch, CompileAsl, DisassembleAml and TemplateBodies in turn, with BatchName giving the
// key for each index. A build may define another program here.
#define ORBISK_IASL "iasl"
#endif

namespace {

// A fixture batch takes iasl well under a second; a hung one is ended here.
constexpr int kDeadlineMs = 60000;

// Runs iasl with `arguments` (no shell, with a deadline), its output into
// `log`; gives its exit code, or -1 when it could not start or was ended.
int RunIasl(const std::vector<std::string> &arguments, std::string &log) {
    ProgramResult result;
    DosRunProgram(ORBISK_IASL, arguments, nullptr, kDeadlineMs, &result);
    log = result.outcome == RUN_EXITED ? result.output : result.failure;
    // CompileAsl tests for an exit code above 0, so -1 keeps a run that did not finish apart from
    // one that reported errors.
    return result.outcome == RUN_EXITED ? result.exitCode : -1;
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// "    Name (R000, ..." at the root's level: the name, else "".
std::string RootName(const std::string &line) {
    // The prefix is 10 characters, the name fills 10 to 13, the comma is at 14 and the value
    // starts at 16; the length check lets NameValues take substr(16). Names nested deeper have
    // more spaces in front and fail the prefix.
    if (line.rfind("    Name (", 0) != 0 || line.size() < 16 || line[14] != ',') return "";
    return line.substr(10, 4);
}

} // namespace

bool IaslAvailable() {
    TempDir dir;
    std::string log;
    return RunIasl({"-v"}, log) == 0 && log.find("ASL+ Optimizing Compiler") != std::string::npos;
}

std::string CompileAsl(const TempDir &dir, const std::string &stem, const std::string &asl,
                       std::string &log, bool force) {
    std::string source = dir.File(stem + ".asl");
    WriteText(source, asl);
    std::vector<std::string> arguments = {"-p", dir.File(stem), source};
    if (force) arguments.insert(arguments.begin(), "-f");
    int exit = RunIasl(arguments, log);
    std::string aml = dir.File(stem + ".aml");
    // With force, errors are tolerated only if iasl exited by itself and an AML file is there; -1
    // fails in both modes.
    if (exit != 0 && !(force && exit > 0 && std::filesystem::exists(aml))) return "";
    return aml;
}

std::string DisassembleAml(const TempDir &dir, const std::string &stem, const std::string &aml,
                           std::string &log) {
    if (RunIasl({"-p", dir.File(stem), "-d", aml}, log) != 0) return "";
    return ReadText(dir.File(stem + ".dsl"));
}

std::map<std::string, std::string> NameValues(const std::string &dsl) {
    std::map<std::string, std::string> values;
    std::vector<std::string> lines = Lines(dsl);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name = RootName(lines[i]);
        if (name.empty()) continue;
        std::string value = lines[i].substr(16);
        // A final ')' closes the Name only when no block follows: "0x05)" gives "0x05", but in
        // "Package (0x02)" before a brace line it belongs to the package.
        if (value.size() > 1 && value.back() == ')' &&
            (i + 1 >= lines.size() || lines[i + 1] != "    {")) {
            values[name] = value.substr(0, value.size() - 1);
            continue;
        }
        // A block: up to the line "    })" that closes the Name.
        for (++i; i < lines.size() && lines[i] != "    })"; ++i)
            value += "\n" + lines[i];
        // Puts back the brace of the closing line without the Name's own parenthesis.
        values[name] = value + "\n    }";
    }
    return values;
}

std::map<std::string, std::string> TemplateBodies(const std::string &dsl) {
    std::map<std::string, std::string> bodies;
    std::vector<std::string> lines = Lines(dsl);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::string name = RootName(lines[i]);
        if (name.empty() || lines[i].find("ResourceTemplate ()") == std::string::npos) continue;
        std::string body;
        // Steps over the Name line and the brace below it, then drops 8 columns of indentation;
        // shorter lines, such as blank ones, stay as they are.
        for (i += 2; i < lines.size() && lines[i] != "    })"; ++i)
            body += (lines[i].size() >= 8 ? lines[i].substr(8) : lines[i]) + "\n";
        bodies[name] = body;
    }
    return bodies;
}

std::string BatchName(size_t index) {
    char name[24];
    // Index 10 gives R00A. Up to 4095 the name has the four characters RootName expects; 4096
    // would give R1000, which it does not find.
    snprintf(name, sizeof name, "R%03zX", index);
    return name;
}

std::string ByteInitializer(const std::vector<uint8_t> &bytes) {
    std::string text;
    char piece[8];
    for (size_t i = 0; i < bytes.size(); ++i) {
        snprintf(piece, sizeof piece, "%s0x%02X", i ? ", " : "", bytes[i]);
        text += piece;
    }
    return text;
}

std::string TemplateBatch(const std::vector<std::string> &contents, bool buffers) {
    std::string asl = "DefinitionBlock (\"\", \"DSDT\", 2, \"ORBISK\", \"BATCH\", 2)\n{\n";
    for (size_t i = 0; i < contents.size(); ++i) {
        // Resource text must bring its own final newline, as the closing line is added right
        // behind it; bodies from TemplateBodies end with one. Byte lists go inside the braces of a
        // single line.
        if (buffers)
            asl += "    Name (" + BatchName(i) + ", Buffer () { " + contents[i] + " })\n";
        else
            asl += "    Name (" + BatchName(i) + ", ResourceTemplate ()\n    {\n" + contents[i] +
                   "    })\n";
    }
    return asl + "}\n";
}
