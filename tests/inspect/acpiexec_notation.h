// Results as acpiexec prints them after "returned object", so that the
// inspector's values can be held against acpiexec's whole output: the
// debugger's notation, not ASL's (16-digit integers, "Length" before strings
// and buffers, 16 bytes a dump line, references as nodes).
#pragma once

#include "platform/kovra/kovra32.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace inspect_test {

// Renders ACPI_OBJECT values in acpiexec's notation and cuts acpiexec's own output into blocks, so
// that the two texts can be held against each other. AcpiexecNotation appends one object to a
// string and calls itself for package elements; AcpiexecString escapes string contents and
// AcpiexecDumpLine lays out buffer bytes. AcpiexecBlocks works from the other side, reading
// captured output line by line and collecting a value and its decoded lines for each evaluation.
// Both sides must agree on spaces, line ends and references without an address.
inline void AcpiexecDumpLine(std::string &out, const uint8_t *bytes, size_t length, size_t at) {
    char piece[16];
    snprintf(piece, sizeof piece, "%04zX: ", at);
    out += piece;
    for (size_t i = at; i < at + 16; ++i) {
        if (i < length) {
            snprintf(piece, sizeof piece, "%02X ", bytes[i]);
            out += piece;
        } else {
            // Three spaces stand in for one byte column, so the characters after the " // " mark
            // start at the same place on a short last line.
            out += "   ";
        }
    }
    out += " // ";
    for (size_t i = at; i < at + 16 && i < length; ++i)
        out += bytes[i] >= 0x20 && bytes[i] < 0x7F ? static_cast<char>(bytes[i]) : '.';
    out += "\n";
}

inline std::string AcpiexecString(const char *chars, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(chars[i]);
        // Pairs of a character and what is written after the backslash, so a newline gives \n and
        // a quote gives \". The walk ends at the terminating NUL, so a NUL in the data matches no
        // pair and comes out as \x00 below.
        static const char kEscapes[] = "\"\"\\\\''\aa\bb\ff\nn\rr\tt\vv";
        const char *escape = nullptr;
        for (const char *e = kEscapes; *e; e += 2)
            if (static_cast<unsigned char>(*e) == c) escape = e + 1;
        if (escape) {
            out += '\\';
            out += *escape;
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// `nodeName` gives a reference's "NAME Type" ("LNKA Device").
template <typename NodeName>
void AcpiexecNotation(std::string &out, const ACPI_OBJECT &object, int indent, NodeName nodeName) {
    char text[96];
    // Only the object's first line is indented; the dump lines of a longer buffer start with four
    // spaces however deep the object lies.
    out.append(static_cast<size_t>(indent), ' ');
    switch (object.Type) {
    case ACPI_TYPE_INTEGER:
        snprintf(text, sizeof text, "[Integer] = %016llX\n",
                 static_cast<unsigned long long>(object.Integer.Value));
        out += text;
        break;
    case ACPI_TYPE_STRING:
        snprintf(text, sizeof text, "[String] Length %02X = \"", object.String.Length);
        out += text + AcpiexecString(object.String.Pointer, object.String.Length) + "\"\n";
        break;
    case ACPI_TYPE_BUFFER: {
        snprintf(text, sizeof text, "[Buffer] Length %02X = ", object.Buffer.Length);
        out += text;
        size_t length = object.Buffer.Length;
        if (length == 0) {
            out += "\n";
        } else if (length <= 16) {
            // Up to 16 bytes stay on the heading's line; 20 bytes would give the heading and two
            // lines below it, at 0000 and 0010.
            out += "    ";
            AcpiexecDumpLine(out, object.Buffer.Pointer, length, 0);
        } else {
            out += "\n";
            for (size_t at = 0; at < length; at += 16) {
                out += "    ";
                AcpiexecDumpLine(out, object.Buffer.Pointer, length, at);
            }
        }
        break;
    }
    case ACPI_TYPE_PACKAGE:
        snprintf(text, sizeof text, "[Package] Contains %u Elements:\n", object.Package.Count);
        out += text;
        for (uint32_t i = 0; i < object.Package.Count; ++i)
            AcpiexecNotation(out, object.Package.Elements[i], indent + 2, nodeName);
        break;
    case ACPI_TYPE_PROCESSOR:
        out += "[Processor]\n";
        break;
    // This type covers two cases: value 0 is a null object, and another value is taken as the
    // handle that nodeName resolves.
    case ACPI_TYPE_ANY:
        if (object.Integer.Value == 0)
            out += "[Null Object] (Type=0)\n";
        else
            out += "[Object Reference] = <Node>            Name " +
                   nodeName(static_cast<ACPI_HANDLE>(object.Integer.Value)) + "\n";
        break;
    default:
        snprintf(text, sizeof text, "[type %u]\n", object.Type);
        out += text;
        break;
    }
}

// acpiexec's output for one batch, split at each "Evaluating" line.
struct AcpiexecBlock {
    std::string value;                // the lines after "returned object", addresses left out
    std::vector<std::string> decoded; // lines after the value, as "PLD_Red : 12"
};

inline std::vector<AcpiexecBlock> AcpiexecBlocks(const std::string &out) {
    std::vector<AcpiexecBlock> blocks;
    std::istringstream in(out);
    int part = -1; // 0 before the value, 1 in it, 2 after it
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Evaluating ", 0) == 0) {
            // A new block for every such line, even if no value follows, keeps the blocks in step
            // with the evaluations.
            blocks.emplace_back();
            part = 0;
            continue;
        }
        if (blocks.empty()) continue;
        if (part == 0 && line.find(" returned object ") != std::string::npos) {
            part = 1;
            continue;
        }
        // The first empty line ends the value; from then on only decoded lines are kept.
        if (part == 1 && line.empty()) {
            part = 2;
            continue;
        }
        if (part == 1) {
            // "[Object Reference] = 0x5613... <Node>": the address differs run to run.
            size_t address = line.find("= 0x");
            // Erases from the address up to the '<': with '=' at 19 and " <Node>" at 27, seven
            // characters from 21 go, and "= 0x5613 <Node>" becomes "= <Node>", as AcpiexecNotation
            // writes it.
            size_t node = line.find(" <Node>");
            if (address != std::string::npos && node != std::string::npos)
                line.erase(address + 2, node + 1 - (address + 2));
            blocks.back().value += line + "\n";
        } else if (part == 2 && line.find(" : ") != std::string::npos) {
            blocks.back().decoded.push_back(line);
        }
    }
    return blocks;
}

} // namespace inspect_test
