#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/Application.h"
#include "engine/input/Input.h"
#include "engine/input/InputRecording.h"
#include "engine/input/ScriptedInput.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Covers the edge cases of the format: empty frames first and last, a frame with two events, one
// with the touch flag, and coordinates far outside the 540 x 960 screen, which must not be
// clamped. The bytes of the seed and of the final state all differ within each value, so lost or
// swapped bytes would show.
InputRecording Sample() {
    InputRecording r;
    r.buildVersion = "1.2.3";
    r.seed = 0x1122334455667788ull;
    r.frameStep = 1.0f / 60.0f;
    r.screenWidth = 540;
    r.screenHeight = 960;
    r.finalState = 0xDEADBEEFCAFEF00Dull;
    r.AddFrame({});
    r.AddFrame({{InputEventType::MouseDown, 0, 0, 10.5f, 20.25f}, {InputEventType::KeyDown, 0, 32, 0, 0}});
    r.AddFrame({{InputEventType::MouseMove, INPUT_FROM_TOUCH, 0, -1, 1e6f}});
    r.AddFrame({});
    return r;
}

// Returns the reason Decode gives, or an empty string if it accepts the bytes. Callers have to
// treat an empty result as a file that was let through.
std::string Refusal(std::vector<uint8_t> bytes) {
    std::string error;
    auto r = InputRecording::Decode(bytes.data(), bytes.size(), error);
    return r ? std::string() : error;
}

// Recomputes the checksum after a change, so that decoding gets past it and reaches the check
// behind it. The last four bytes hold the CRC of everything before them, lowest byte first:
// 0xCBF43926 is stored as 26 39 F4 CB. The buffer must hold at least four bytes, or the size wraps
// around.
void Reseal(std::vector<uint8_t>& bytes) {
    uint32_t crc = Crc32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i) bytes[bytes.size() - 4 + static_cast<size_t>(i)] = static_cast<uint8_t>(crc >> (8 * i));
}

}  // namespace

TEST(InputRecordingTest, EncodesAndDecodesEveryField) {
    InputRecording r = Sample();
    std::vector<uint8_t> bytes = r.Encode();
    std::string error;
    auto back = InputRecording::Decode(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->buildVersion, r.buildVersion);
    EXPECT_EQ(back->seed, r.seed);
    // Compared exactly, since the float has to come back bit for bit; a rounded step would make a
    // replay drift.
    EXPECT_EQ(back->frameStep, r.frameStep);
    EXPECT_EQ(back->screenWidth, 540u);
    EXPECT_EQ(back->screenHeight, 960u);
    EXPECT_EQ(back->finalState, r.finalState);
    EXPECT_EQ(back->frameEnds, r.frameEnds);
    EXPECT_EQ(back->events, r.events);
    EXPECT_EQ(Crc32(reinterpret_cast<const uint8_t*>("123456789"), 9), 0xCBF43926u);  // the standard check value
}

TEST(InputRecordingTest, RefusesDamagedTruncatedAndForeignFiles) {
    const std::vector<uint8_t> good = Sample().Encode();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> spoil;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"empty", [](auto& b) { b.clear(); }, "not an input recording"},
        {"another file", [](auto& b) { std::memcpy(b.data(), "\x89PNG\r\n\x1a\n", 8); }, "not an input recording"},
        {"a later format", [](auto& b) { b[8] = 3; }, "format 3 is not supported"},
        // Format 2 names a player after the build: the first format's bytes read as format 2
        // take the final state's first byte for the player's length.
        {"format 1 marked as 2, resealed", [](auto& b) { b[8] = 2; Reseal(b); }, ""},
        {"cut in the header", [](auto& b) { b.resize(20); }, "cut short"},
        {"cut in a frame", [](auto& b) { b.resize(b.size() - 9); }, "cut short"},
        {"without its checksum", [](auto& b) { b.resize(b.size() - 4); }, "cut short"},
        {"bytes after the end", [](auto& b) { b.push_back(0); }, "unexpected bytes"},
        {"a flipped bit in an event", [](auto& b) { b[b.size() - 10] ^= 0x10; }, "damaged (its checksum"},
        {"a flipped bit in a count", [](auto& b) { b[48] ^= 0x10; }, "damaged"},
        {"a wrong checksum", [](auto& b) { b.back() ^= 1; }, "damaged"},
        {"an unknown event, resealed", [](auto& b) { b[b.size() - 4 - 2 - 12] = 0; Reseal(b); }, "unknown kind"},
        {"a zero frame step, resealed", [](auto& b) { std::memset(b.data() + 20, 0, 4); Reseal(b); }, "frame step"},
        {"a frame count beyond the file", [](auto& b) { b[49] = 0xFF; }, "cut short"},
        {"a frame step of 1e-30 s, resealed", [](auto& b) { const float t = 1e-30f; std::memcpy(b.data() + 20, &t, 4); Reseal(b); }, "frame step"},
        {"a frame step of 2 s, resealed", [](auto& b) { const float t = 2; std::memcpy(b.data() + 20, &t, 4); Reseal(b); }, "frame step"},
        // The screen's limits are the game's --size limits: 65,536 pixels a side would cost gigabytes.
        {"a screen of 65536 x 65536, resealed", [](auto& b) { const uint32_t s = 65536; std::memcpy(b.data() + 24, &s, 4); std::memcpy(b.data() + 28, &s, 4); Reseal(b); }, "impossible screen size"},
        {"a screen of 8193 pixels across, resealed", [](auto& b) { const uint32_t s = 8193; std::memcpy(b.data() + 24, &s, 4); Reseal(b); }, "impossible screen size"},
        {"a screen of 0 x 960, resealed", [](auto& b) { std::memset(b.data() + 24, 0, 4); Reseal(b); }, "impossible screen size"},
        // A label with a terminal escape would be printed raw in the refusal of another build.
        {"an escape code in the build, resealed", [](auto& b) { b[33] = 0x1B; Reseal(b); }, "not printable"},
        // A build version longer than any build writes: it could not be written back unchanged.
        {"a build version of 100 characters, resealed",
         [](auto& b) {
             const uint8_t length = b[32];
             b.insert(b.begin() + 33 + length, static_cast<size_t>(100 - length), uint8_t{'x'});
             b[32] = 100;
             Reseal(b);
         },
         "build version is too long"},
        // The refusals after the checksum: a file that is whole but holds what no recording writes.
        {"a reserved field set, resealed", [](auto& b) { b[10] = 1; Reseal(b); }, "reserved field"},
        {"a frame step that is not a number, resealed",
         [](auto& b) { const float t = std::numeric_limits<float>::quiet_NaN(); std::memcpy(b.data() + 20, &t, 4); Reseal(b); },
         "frame step"},
        {"no build version, resealed",
         [](auto& b) {
             b.erase(b.begin() + 33, b.begin() + 33 + b[32]);
             b[32] = 0;
             Reseal(b);
         },
         "names no build version"},
        {"an event with unknown flags, resealed", [](auto& b) { b[55] |= 0x80; Reseal(b); }, "unknown flags"},
        {"an event at x = NaN, resealed",
         [](auto& b) { const float x = std::numeric_limits<float>::quiet_NaN(); std::memcpy(b.data() + 58, &x, 4); Reseal(b); },
         "not a number"},
        {"an event at y = infinity, resealed",
         [](auto& b) { const float y = std::numeric_limits<float>::infinity(); std::memcpy(b.data() + 88, &y, 4); Reseal(b); },
         "not a number"},
        {"a frame of 4097 events, resealed",
         [](auto& b) {
             // The last frame (empty, its count at 92) takes 4097 copies of the key press at 66.
             const uint16_t count = InputRecording::MAX_EVENTS_PER_FRAME + 1;
             std::vector<uint8_t> keys;
             for (int i = 0; i < count; ++i) keys.insert(keys.end(), b.begin() + 66, b.begin() + 78);
             std::memcpy(b.data() + 92, &count, 2);
             b.insert(b.begin() + 94, keys.begin(), keys.end());
             Reseal(b);
         },
         "more than 4096 events"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.spoil(bytes);
        std::string reason = Refusal(bytes);
        EXPECT_FALSE(reason.empty());
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    }
}

TEST(InputRecordingTest, APlayerAndStartingRecordsAreCarriedInTheSecondFormatOnly) {
    InputRecording nobody = Sample();
    EXPECT_EQ(nobody.Encode()[8], 1) << "a recording without a player or records keeps the first format";
    InputRecording r = Sample();
    r.player = "12345";
    r.records = R"({"UserData":{"BestScore":190}})";
    std::vector<uint8_t> bytes = r.Encode();
    EXPECT_EQ(bytes[8], 2);
    std::string error;
    auto back = InputRecording::Decode(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->player, "12345");
    EXPECT_EQ(back->records, r.records);
    EXPECT_EQ(back->finalState, r.finalState);
    EXPECT_EQ(back->events, r.events);
    // Records without a player are format 2 as well.
    r.player.clear();
    bytes = r.Encode();
    back = InputRecording::Decode(bytes.data(), bytes.size(), error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->records, r.records);
    EXPECT_TRUE(back->player.empty());
    // The player's id follows the build (its length at 33 + build length), then the records' length.
    r.player = "12345";
    bytes = r.Encode();
    const size_t at = 33 + bytes[32];
    std::vector<uint8_t> blank = bytes;
    blank[at + 1] = ' ';
    Reseal(blank);
    EXPECT_NE(Refusal(blank).find("names its player"), std::string::npos);
    std::vector<uint8_t> huge = bytes;
    const uint32_t length = (1u << 20) + 1;
    std::memcpy(huge.data() + at + 1 + 5, &length, 4);
    Reseal(huge);
    EXPECT_NE(Refusal(huge).find("larger than 1 MiB"), std::string::npos);
    std::vector<uint8_t> beyond = bytes;
    const uint32_t past = 100000;
    std::memcpy(beyond.data() + at + 1 + 5, &past, 4);
    Reseal(beyond);
    EXPECT_NE(Refusal(beyond).find("cut short"), std::string::npos);
    // The second format with neither a player nor records is never written: refused.
    r.records.clear();
    bytes = r.Encode();
    ASSERT_EQ(bytes[8], 2);
    std::vector<uint8_t> empty(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    empty.push_back(0);
    empty.insert(empty.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at + 1 + 5), bytes.end());
    Reseal(empty);
    EXPECT_NE(Refusal(empty).find("neither a player nor records"), std::string::npos);
}

TEST(InputRecordingTest, AcceptsTheEdgesOfItsLimits) {
    struct Case {
        uint32_t width, height;
        float step;
    };
    for (Case c : {Case{0, 0, 1.0f}, Case{16, 16, 0.001f}, Case{8192, 8192, 1.0f / 60}}) {
        InputRecording r = Sample();
        r.screenWidth = c.width;
        r.screenHeight = c.height;
        r.frameStep = c.step;
        r.buildVersion = std::string(64, '~');
        EXPECT_EQ(Refusal(r.Encode()), "") << c.width << "x" << c.height << " at " << c.step;
    }
}

class InputReplayTest : public EngineTest {};

TEST_F(InputReplayTest, AReplayedRunReadsLikeTheRecordedOne) {
    // What touch 0 and the space key read at every frame.
    auto trace = [](std::string& out) {
        if (Input::TouchCount() > 0) {
            Touch t = Input::GetTouch(0);
            out += std::to_string(static_cast<int>(t.phase)) + "@" + std::to_string(t.position.x) + "," +
                   std::to_string(t.position.y) + " ";
        }
        // Every frame adds a mark even without a touch, so an event that arrives one frame late
        // changes the text.
        out += Input::GetKeyDown("space") ? "S " : "- ";
    };
    InputRecording recording;
    recording.buildVersion = "test";
    std::string recorded;
    {
        InputRecorderSink sink(recording);
        InputSystem::Get().SetRecorder(&sink);
        ScriptedInput& s = ScriptedInput::Install();
        // The frames cover a press, a hold, a move with a key tap, a release and new press within
        // one frame, and an idle end. The shared frame needs the order of its events kept, as a
        // press before the release would read differently.
        const std::vector<std::function<void()>> frames = {
            [&] { s.Press({10, 10}); }, [&] {}, [&] { s.MoveTo({40, 60}); s.Tap("space"); },
            [&] { s.Release(); s.Press({40, 60}); }, [&] {}, [&] { s.Release(); }, [&] {},
        };
        for (const auto& f : frames) {
            f();
            Step();
            trace(recorded);
        }
        // The system holds a plain pointer to the sink, which dies at the end of this block, so it
        // has to be detached first.
        InputSystem::Get().SetRecorder(nullptr);
    }
    hearth::testing::TempDir dir;
    std::string path = (dir.Path() / "run.rec").string(), error;
    ASSERT_TRUE(recording.Save(path, error)) << error;
    auto loaded = InputRecording::Load(path, error);
    ASSERT_TRUE(loaded) << error;
    EXPECT_EQ(loaded->FrameCount(), 7u);

    // The replay starts from a fresh engine, so no touch or key state from the recorded run can
    // leak into it.
    Restart();
    ScriptedInput& live = ScriptedInput::Install();  // silenced while the replay runs
    auto replay = std::make_shared<InputReplay>(std::make_shared<InputRecording>(*loaded));
    // The flag mutes the other sources. The live press at 999, 999 in each frame would otherwise
    // appear in the trace.
    InputSystem::Get().AddSource(replay, true);
    std::string replayed;
    for (size_t i = 0; i < loaded->FrameCount(); ++i) {
        live.Press({999, 999});
        Step();
        trace(replayed);
    }
    // Seven steps use up the seven recorded frames, no more and no fewer.
    EXPECT_TRUE(replay->Finished());
    EXPECT_EQ(replayed, recorded);
}

TEST(InputRecordingFileTest, ALoadOfAMissingFileOrAFailedSaveSaysWhy) {
    hearth::testing::TempDir dir;
    std::string error;
    EXPECT_FALSE(InputRecording::Load((dir.Path() / "none.rec").string(), error));
    EXPECT_EQ(error, "no such file");
    // A folder and a pipe say what they are; the pipe is never opened (it would wait for a writer).
    EXPECT_FALSE(InputRecording::Load(dir.Path().string(), error));
    EXPECT_EQ(error, "it is a folder, not a file");
    const std::string fifo = (dir.Path() / "pipe.rec").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(InputRecording::Load(fifo, error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    // A save into a folder that does not exist fails and leaves nothing behind.
    std::string target = (dir.Path() / "missing" / "run.rec").string();
    EXPECT_FALSE(Sample().Save(target, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos);
    // A failed save keeps the earlier file as it was.
    std::string path = (dir.Path() / "run.rec").string();
    ASSERT_TRUE(Sample().Save(path, error));
    std::filesystem::create_directory(path + ".part");  // the temporary cannot be written
    InputRecording other = Sample();
    other.seed = 7;
    EXPECT_FALSE(other.Save(path, error));
    auto kept = InputRecording::Load(path, error);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->seed, Sample().seed);
}
