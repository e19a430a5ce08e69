// Input recordings: any bytes decode to a whole recording or to nothing with a reason; a
// decoded one has consistent frames, known events at finite positions, and encodes back to
// the same bytes.
//
// The first byte picks the mode. Even: the rest has its checksum made right first (through
// the reader's own Crc32), so mutations reach the frames and values behind the checksum
// instead of all failing it. Odd: the rest is decoded as it stands, the checksum path too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/input/InputRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool repair = (data[0] & 1) == 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (repair && bytes.size() >= 4) {
        const std::uint32_t crc = hearth::Crc32(bytes.data(), bytes.size() - 4);
        for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    std::string error;
    auto recording = hearth::InputRecording::Decode(bytes.data(), bytes.size(), error);
    if (!recording) {
        if (error.empty()) std::abort();
        return 0;
    }
    uint32_t previous = 0;
    for (uint32_t end : recording->frameEnds) {
        if (end < previous || end > recording->events.size()) std::abort();
        previous = end;
    }
    if (!recording->frameEnds.empty() && recording->frameEnds.back() != recording->events.size()) std::abort();
    if (recording->buildVersion.empty() || !(recording->frameStep > 0 && recording->frameStep <= 1)) std::abort();
    for (const auto& e : recording->events)
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || e.type > hearth::InputEventType::Last ||
            e.type < hearth::InputEventType::KeyDown)
            std::abort();
    auto again = recording->Encode();
    if (again.size() != bytes.size() || std::memcmp(again.data(), bytes.data(), bytes.size()) != 0) std::abort();
    return 0;
}
