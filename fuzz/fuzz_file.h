// Fuzz input as a file: the loaders read files by name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline const char *FuzzFile(const uint8_t *data, size_t size) {
    static std::string name;
    if (name.empty()) {
        char pattern[] = "/tmp/orbisk-fuzz-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd < 0) abort();
        close(fd);
        name = pattern;
    }
    FILE *f = fopen(name.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    return name.c_str();
}
