// Little-endian reads and writes of the machine's table and resource bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kovra {

// `width` bytes (at most 8) at `p`, least significant first.
inline uint64_t GetLe(const uint8_t *p, unsigned width) {
    uint64_t value = 0;
    for (unsigned i = 0; i < width; i++)
        value |= static_cast<uint64_t>(p[i]) << (8 * i);
    return value;
}
inline uint16_t GetLe16(const uint8_t *p) { return static_cast<uint16_t>(GetLe(p, 2)); }
inline uint32_t GetLe32(const uint8_t *p) { return static_cast<uint32_t>(GetLe(p, 4)); }
inline uint64_t GetLe64(const uint8_t *p) { return GetLe(p, 8); }

inline void PutLe(uint8_t *p, unsigned width, uint64_t value) {
    for (unsigned i = 0; i < width; i++)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace kovra
