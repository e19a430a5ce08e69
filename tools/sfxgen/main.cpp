// Writes the game's sound effects and music as 16-bit WAV files into the folder given as
// the only argument. The output depends only on this source: the same build always writes
// the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Sounds.h"

namespace {

void PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
}
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    // Byte by byte: GCC 12 warns falsely about a range insert here under some sanitizers.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

std::int16_t ToPcm(double s) {
    s = std::clamp(s, -1.0, 1.0);
    return static_cast<std::int16_t>(std::lround(s * 32767.0));
}

// Writes to a temporary name and renames, so an interrupted build never leaves half a file
// behind under the real name.
bool WriteWav(const std::filesystem::path& path, const std::vector<sfx::Buffer>& channels) {
    const std::uint32_t count = static_cast<std::uint32_t>(channels.size());
    const std::uint32_t frames = static_cast<std::uint32_t>(channels[0].size());
    const std::uint32_t dataBytes = frames * count * 2;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(44 + dataBytes);
    PutTag(bytes, "RIFF");
    PutU32(bytes, 36 + dataBytes);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    PutU32(bytes, 16);
    PutU16(bytes, 1);  // PCM
    PutU16(bytes, count);
    PutU32(bytes, sfx::RATE);
    PutU32(bytes, sfx::RATE * count * 2);
    PutU16(bytes, count * 2);
    PutU16(bytes, 16);
    PutTag(bytes, "data");
    PutU32(bytes, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        for (const sfx::Buffer& channel : channels) PutU16(bytes, static_cast<std::uint16_t>(ToPcm(channel[i])));
    }
    std::filesystem::path temporary = path;
    temporary += ".part";
    std::error_code error;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the last buffered bytes: a full disk shows up here, not in write.
        out.close();
        if (!out) {
            std::filesystem::remove(temporary, error);
            return false;
        }
    }
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sfxgen OUTPUT_FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "sfxgen: cannot create %s: %s\n", folder.string().c_str(), error.message().c_str());
        return 1;
    }
    struct Effect {
        const char* name;
        std::function<sfx::Buffer()> make;
    };
    const Effect effects[] = {
        {"Throw", sfx::Whoosh},
        {"Success", sfx::Chime},
        {"LevelComplete", sfx::Fanfare},
        {"Missed", sfx::Missed},
        {"FireworkBurst", sfx::FireworkBurst},
        {"FireworkCrackle", sfx::FireworkCrackle},
        {"Click", sfx::Click},
    };
    struct Music {
        const char* name;
        std::function<sfx::Stereo()> make;
    };
    const Music music[] = {
        {"MusicJingleBells", sfx::JingleBellsLoop},
        {"MusicDeckTheHalls", sfx::DeckTheHallsLoop},
    };
    int failures = 0;
    auto write = [&](const char* name, const std::vector<sfx::Buffer>& channels) {
        std::filesystem::path path = folder / (std::string(name) + ".wav");
        if (!WriteWav(path, channels)) {
            std::fprintf(stderr, "sfxgen: cannot write %s\n", path.string().c_str());
            ++failures;
        }
    };
    for (const Effect& e : effects) write(e.name, {e.make()});
    for (const Music& m : music) {
        sfx::Stereo s = m.make();
        write(m.name, {s.left, s.right});
    }
    return failures == 0 ? 0 : 1;
}
