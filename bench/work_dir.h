// What the bench programs share: a clock, a whole-file read and a working
// directory of their own with a comment file in it.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

inline std::vector<char> ReadAll(const char *name) {
    std::vector<char> bytes;
    FILE *f = fopen(name, "rb");
    if (!f) return bytes;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    bytes.resize(size > 0 ? size : 0);
    if (size > 0 && fread(bytes.data(), 1, size, f) != static_cast<size_t>(size)) bytes.clear();
    fclose(f);
    return bytes;
}

// The files of one run stay in a fresh directory, which is the current one
// while the object lives. A few comment blocks, by short name and by path:
// a block that matches no short name costs a path pass over the whole store,
// and one that matches nothing costs both passes.
struct WorkDir {
    std::string path;
    std::string previous;
    WorkDir() {
        char here[4096];
        if (getcwd(here, sizeof here)) previous = here;
        char name[] = "/tmp/orbisk-bench-XXXXXX";
        if (!mkdtemp(name)) abort();
        path = name;
        if (chdir(path.c_str()) != 0) abort();
        FILE *cfg = fopen("Orbisk.cfg", "w");
        fputs("; comments for the benchmark machines\n"
              "Obj.Name=\\_SB_.B000.D000\nObj.Comment=first device\n"
              "Obj.Name=\\_SB_.WIDE.W000\nObj.Comment=first wide device\n"
              "Obj.Name=_PR_\nObj.Comment=processors\n"
              "Obj.Name=THRM\nObj.Type=ACPI_TYPE_THERMAL\nObj.Comment=zone\n"
              "Obj.Name=\\_SB_.B001.D020._STR\nObj.Type=ACPI_TYPE_STRING\nObj.Comment=a name\n"
              "Obj.Name=NONE\nObj.Type=0\nObj.Comment=matches nothing\n"
              "Obj.Name=\\_SB_.NONE\nObj.Comment=matches nothing either\n",
              cfg);
        fclose(cfg);
    }
    ~WorkDir() {
        for (const char *f : {"AcpiInfo.dat", "AcpiInfo.dat.tmp", "AcpiLstInfo.lst", "Orbisk.log",
                              "Orbisk.cfg", "bound.lst", "bound.dat", "bound.dat.tmp"})
            unlink(f);
        if (chdir(previous.empty() ? "/tmp" : previous.c_str()) == 0) rmdir(path.c_str());
    }
};

} // namespace bench
