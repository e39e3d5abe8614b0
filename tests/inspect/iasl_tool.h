// The ASL compiler as a tool for the inspector's tests: iasl (Debian's
// acpica-tools 20200925) compiles fixtures and disassembles AML, started with
// an argument vector (never through a shell) and ended at a deadline.
#pragma once

#include "namespace/temp_dir.h"

#include <map>
#include <string>
#include <vector>

// True when an iasl can be started here.
bool IaslAvailable();

// Compiles the ASL text as `stem`.asl in `dir`; gives the AML file, or "" with
// iasl's report in `log`. With `force`, iasl writes the AML despite errors
// that are not syntax errors (as it refuses a fixed-range window of length 0
// that firmware carries, and its own disassembly of it).
std::string CompileAsl(const TempDir &dir, const std::string &stem, const std::string &asl,
                       std::string &log, bool force = false);

// Disassembles an AML file into `stem`.dsl in `dir`; gives its text, or "" with `log`.
std::string DisassembleAml(const TempDir &dir, const std::string &stem, const std::string &aml,
                           std::string &log);

// The values of the root's Name () objects in a disassembly, by name: the text
// after "Name (XXXX, " up to the Name's closing parenthesis, its lines as iasl
// wrote them (the Name at level 1).
std::map<std::string, std::string> NameValues(const std::string &dsl);

// The insides of Name (XXXX, ResourceTemplate () {...}) in a disassembly, by
// name, moved to level 0.
std::map<std::string, std::string> TemplateBodies(const std::string &dsl);

// A definition block that names each template: Name (Rnnn, Buffer () {...})
// with `buffers` true, else Name (Rnnn, ResourceTemplate () { text }).
std::string TemplateBatch(const std::vector<std::string> &contents, bool buffers);
std::string BatchName(size_t index);
// Bytes as a Buffer's initializer: "0x01, 0x02".
std::string ByteInitializer(const std::vector<uint8_t> &bytes);
