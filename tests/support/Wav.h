/*
 * Assembles a WAV file byte by byte: a spec gives the format fields, the payload gives the sample
 * bytes, and the result can be kept in memory or written to disk. All numbers go through one
 * little-endian writer, so the bytes do not depend on the host's byte order.
 */
#pragma once
// Builds WAV files in memory for the audio tests.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace hearth::testing {

struct WavSpec {
    std::uint16_t format = 1;  // 1 PCM, 3 float
    std::uint16_t channels = 1;
    std::uint32_t rate = 48000;
    std::uint16_t bits = 16;
    bool extensible = false;
};

// Lowest byte first: 0xFFFE in 2 bytes becomes FE FF. Bytes above the given count are dropped.
inline void PutLE(std::vector<std::uint8_t>& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
}

inline void PutTag(std::vector<std::uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// A RIFF/WAVE file with `payload` as its sample data.
inline std::vector<std::uint8_t> MakeWav(const WavSpec& spec, const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> fmt;
    // Bytes of one sample across all channels: 2 channels of 16 bits give 4.
    std::uint16_t blockAlign = static_cast<std::uint16_t>(spec.channels * spec.bits / 8);
    PutLE(fmt, spec.extensible ? 0xFFFE : spec.format, 2);
    PutLE(fmt, spec.channels, 2);
    PutLE(fmt, spec.rate, 4);
    PutLE(fmt, spec.rate * blockAlign, 4);
    PutLE(fmt, blockAlign, 2);
    PutLE(fmt, spec.bits, 2);
    // The extension is 22 bytes: 2 for the valid bits, 4 for the channel mask and 16 for the GUID.
    // It grows the fmt chunk from 16 to 40 bytes.
    if (spec.extensible) {
        PutLE(fmt, 22, 2);
        PutLE(fmt, spec.bits, 2);
        PutLE(fmt, 0, 4);
        PutLE(fmt, spec.format, 2);  // sub-format GUID: the code, then the fixed tail
        static const std::uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), tail, tail + 14);
    }
    std::vector<std::uint8_t> out;
    PutTag(out, "RIFF");
    // Counts everything after this field: "WAVE", then the fmt, data and LIST chunks with their
    // 8-byte headers. A 16-byte fmt and a 4-byte payload give 50, in a file of 58 bytes.
    PutLE(out, 4 + 8 + fmt.size() + 8 + payload.size() + 8 + 2, 4);
    PutTag(out, "WAVE");
    // An unknown chunk first, with an odd size and its pad byte: readers must skip it.
    PutTag(out, "LIST");
    // The chunk's own size leaves out the pad byte, while the RIFF size above counts it.
    PutLE(out, 1, 4);
    out.push_back('x');
    out.push_back(0);
    PutTag(out, "fmt ");
    PutLE(out, fmt.size(), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    PutTag(out, "data");
    PutLE(out, payload.size(), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Samples go out as two's complement: -2 becomes FE FF.
inline std::vector<std::uint8_t> Pcm16(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    for (std::int16_t s : samples) PutLE(out, static_cast<std::uint16_t>(s), 2);
    return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace hearth::testing
