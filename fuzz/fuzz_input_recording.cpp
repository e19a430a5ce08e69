// Input recordings: any bytes decode to a whole recording or to nothing with a reason; a
// decoded one has consistent frames, known events at finite positions, and encodes back to
// the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/input/InputRecording.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto recording = hearth::InputRecording::Decode(data, size, error);
    if (!recording) {
        if (error.empty()) std::abort();
        return 0;
    }
    uint32_t previous = 0;
    for (uint32_t end : recording->frameEnds) {
        if (end < previous || end > recording->events.size()) std::abort();
        previous = end;
    }
    for (const auto& e : recording->events)
        if (!std::isfinite(e.x) || !std::isfinite(e.y) || e.type > hearth::InputEventType::Last) std::abort();
    auto again = recording->Encode();
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0) std::abort();
    return 0;
}
