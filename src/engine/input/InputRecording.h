#pragma once
// A recorded run's input: the seed, the build that recorded it, the frame step, the screen
// size and every frame's raw input. Replaying it on the same build, with the same seed and
// frame step, gives the same run.
//
// The file (little-endian):
//   "HEARTHIR"                     8 bytes, the mark of an input recording
//   format version                 u16 (1, or 2 when a player or records are carried)
//   reserved                       u16 (0)
//   seed                           u64
//   frame step                     f32, seconds, MIN_FRAME_STEP <= step <= 1
//   screen width, height           u32, u32, pixels: both 0 (none recorded) or each
//                                  MIN_SCREEN_SIDE..MAX_SCREEN_SIDE
//   build                          u8 length (1..64), then that many printable ASCII bytes:
//                                  the recording build's label (its identity, then details)
//   player (format 2 only)         u8 length (0..64), then that many printable ASCII bytes
//                                  without blanks: the player whose run it is (its id on the
//                                  game services)
//   records (format 2 only)        u32 length (0..MAX_RECORDS_BYTES), then the player's records
//                                  as they stood when the run began (the records' JSON), which
//                                  a replay starts from
//   final state                    u64, a digest of the recorded run's end (0: none)
//   frame count                    u32
//   each frame: event count        u16, then each event in 12 bytes:
//                                  u8 type, u8 flags, u16 code, f32 x, f32 y
//   CRC-32 (IEEE 802.3)            u32 of every byte before it
// A file that is cut short, has bytes after its checksum, fails its checksum, carries another
// mark or format version, or holds an impossible value is refused whole.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/InputSource.h"
#include "engine/input/InputSystem.h"

namespace hearth {

struct InputRecording {
    static constexpr uint16_t FORMAT_VERSION = 1;
    static constexpr uint16_t FORMAT_VERSION_WITH_PLAYER = 2;
    static constexpr size_t MAX_PLAYER_BYTES = 64;
    static constexpr size_t MAX_RECORDS_BYTES = 1u << 20;
    static constexpr size_t MAX_FILE_BYTES = 64u << 20;
    static constexpr size_t MAX_EVENTS_PER_FRAME = 4096;
    // The screen sizes a run can have: the same limits as the game's --size.
    static constexpr uint32_t MIN_SCREEN_SIDE = 16;
    static constexpr uint32_t MAX_SCREEN_SIDE = 8192;
    // A thousandth of a second: no frame of ours is shorter.
    static constexpr float MIN_FRAME_STEP = 0.001f;

    std::string buildVersion;  // the recording build's label (printable ASCII)
    std::string player;        // whose run it is (printable ASCII, at most 64 bytes; empty: nobody's)
    std::string records;       // the player's records at the start (empty: a fresh data folder)
    uint64_t seed = 0;
    float frameStep = 1.0f / 60.0f;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint64_t finalState = 0;
    std::vector<InputEvent> events;      // every frame's, in order
    std::vector<uint32_t> frameEnds;     // frame i's events end at events[frameEnds[i]]

    size_t FrameCount() const { return frameEnds.size(); }
    void AddFrame(const std::vector<InputEvent>& frame);

    std::vector<uint8_t> Encode() const;
    // Nothing, with the reason in error, for bytes that are not a whole, valid recording.
    static std::optional<InputRecording> Decode(const uint8_t* data, size_t size, std::string& error);

    // Writes beside the target and renames into place, so a failed write leaves any earlier
    // file as it was.
    bool Save(const std::string& path, std::string& error) const;
    static std::optional<InputRecording> Load(const std::string& path, std::string& error);
};

uint32_t Crc32(const uint8_t* data, size_t size);

// Records every frame of the input system it is attached to.
class InputRecorderSink final : public InputRecorder {
public:
    explicit InputRecorderSink(InputRecording& target) : _target(target) {}
    void OnInputFrame(const std::vector<InputEvent>& events) override { _target.AddFrame(events); }

private:
    InputRecording& _target;
};

// Feeds a recording back, one recorded frame per Input phase; nothing after its last frame.
class InputReplay final : public InputSource {
public:
    explicit InputReplay(std::shared_ptr<const InputRecording> recording) : _recording(std::move(recording)) {}
    void Poll(std::vector<InputEvent>& out) override;
    size_t FramesPlayed() const { return _frame; }
    bool Finished() const { return _frame >= _recording->FrameCount(); }

private:
    std::shared_ptr<const InputRecording> _recording;
    size_t _frame = 0;
};

}  // namespace hearth
