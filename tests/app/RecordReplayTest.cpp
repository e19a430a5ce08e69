// chimney-drop --record / --replay, run as a player would run them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine/input/InputRecording.h"
#include "GameRun.h"
#include "support/EngineFixture.h"

namespace {

namespace fs = std::filesystem;

using chimney::testing::GameRun;
// Every run here is a separate process of the real executable, so the tests see just its exit code
// and its merged output.
GameRun Play(const std::string& arguments) { return chimney::testing::PlayGame(arguments); }

// Cuts the digest out of a run's output: the 19-character label plus the 16 characters after it. A
// run that printed no digest gives an empty string, and two empty strings compare equal, so a
// caller comparing digests must also check that one is not empty.
std::string DigestLine(const std::string& output) {
    auto at = output.find("Final state digest ");
    return at == std::string::npos ? "" : output.substr(at, 35);
}

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty vector and no
// error.
std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the file's whole content. The stream is closed on return, so the bytes are on disk
// before a game process is started on them.
void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

class RecordReplayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new hearth::testing::TempDir();
        // Nothing here looks at pictures: the runs step the game without drawing it.
        recorded = new GameRun(Play("--no-draw --record " + (dir->Path() / "run.rec").string() + " --frames 300 --seed 11"));
    }
    static void TearDownTestSuite() {
        delete recorded;
        delete dir;
    }
    static hearth::testing::TempDir* dir;
    static GameRun* recorded;
};
hearth::testing::TempDir* RecordReplayTest::dir = nullptr;
GameRun* RecordReplayTest::recorded = nullptr;

TEST_F(RecordReplayTest, AReplayedRunIsTheRecordedRun) {
    ASSERT_EQ(recorded->code, 0) << recorded->output;
    const fs::path file = dir->Path() / "run.rec";
    std::string error;
    auto recording = hearth::InputRecording::Load(file.string(), error);
    ASSERT_TRUE(recording) << error;
    EXPECT_EQ(recording->FrameCount(), 300u);
    EXPECT_EQ(recording->seed, 11u);
    EXPECT_NE(recording->finalState, 0u);
    GameRun replayed = Play("--no-draw --replay " + file.string());
    EXPECT_EQ(replayed.code, 0) << replayed.output;
    EXPECT_NE(replayed.output.find("The replay reached the recorded final state"), std::string::npos) << replayed.output;
    EXPECT_EQ(DigestLine(replayed.output), DigestLine(recorded->output));
    EXPECT_FALSE(DigestLine(replayed.output).empty());
}

TEST_F(RecordReplayTest, DamagedTruncatedOrForeignFilesAreRefusedBeforeAnythingRuns) {
    ASSERT_EQ(recorded->code, 0) << recorded->output;
    const std::vector<uint8_t> good = Read(dir->Path() / "run.rec");
    std::string error;
    auto recording = hearth::InputRecording::Decode(good.data(), good.size(), error);
    ASSERT_TRUE(recording) << error;
    struct Case {
        const char* what;
        std::function<std::vector<uint8_t>()> bytes;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"truncated", [&] { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size() / 2)); }, "cut short"},
        {"a flipped byte", [&] { auto b = good; b[b.size() - 6] ^= 0x5A; return b; }, "damaged"},
        {"foreign", [] { return std::vector<uint8_t>{'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}; }, "not an input recording"},
        {"empty", [] { return std::vector<uint8_t>{}; }, "not an input recording"},
        {"another build", [&] { auto r = *recording; r.buildVersion = "0.0.0-other"; return r.Encode(); }, "was recorded by chimney-drop 0.0.0-other"},
        // Only the identity counts: the same version with another digest is another build.
        {"another digest", [&] { auto r = *recording; r.buildVersion = "0.1.0+0000000000000000 commit x"; return r.Encode(); }, "--replay-any-build"},
        {"a folder", [&] { return std::vector<uint8_t>{}; }, "it is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir->Path() / "bad.rec";
        if (std::string(c.what) == "a folder")
            file = dir->Path();
        else
            Write(file, c.bytes());
        GameRun run = Play("--no-draw --replay " + file.string());
        EXPECT_EQ(run.code, 1);
        EXPECT_NE(run.output.find("cannot be replayed"), std::string::npos);
        EXPECT_NE(run.output.find(c.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("frames,"), std::string::npos) << "the game ran";
    }
    GameRun missing = Play("--replay " + (dir->Path() / "none.rec").string());
    EXPECT_EQ(missing.code, 1);
    EXPECT_NE(missing.output.find("no such file"), std::string::npos);
    GameRun both = Play("--record a.rec --replay b.rec");
    EXPECT_EQ(both.code, 2);
}

// A fresh installation: the bot plays the first-play tutorial, then levels 1 to 3, and wins them.
TEST(AutoplayTest, TheBotPlaysTheTutorialAndWinsTheFirstThreeLevels) {
    hearth::testing::TempDir data;
    GameRun run = Play("--autoplay --no-draw --levels 3 --seed 1 --data-dir " + data.Path().string());
    ASSERT_EQ(run.code, 0) << run.output;
    for (int level = 1; level <= 3; ++level)
        EXPECT_NE(run.output.find("level " + std::to_string(level) + " won"), std::string::npos) << run.output;
    // The spaces around the word keep this to a level's result line.
    EXPECT_EQ(run.output.find(" lost "), std::string::npos) << run.output;
}

// A bot's run, recorded: replayed without the bot, the same touches give the same levels,
// the same score and the same final state.
TEST(AutoplayTest, ARecordedBotRunReplaysToTheSameScore) {
    hearth::testing::TempDir dir;
    const std::string file = (dir.Path() / "bot.rec").string();
    GameRun recorded = Play("--autoplay --no-draw --levels 2 --seed 5 --record " + file);
    ASSERT_EQ(recorded.code, 0) << recorded.output;
    ASSERT_NE(recorded.output.find("level 2 won"), std::string::npos) << recorded.output;
    // Takes the text from the label to the end of its line. If no newline follows, the length is
    // larger than what is left and substr stops at the end of the output.
    auto finalScore = [](const std::string& output) {
        auto at = output.find("Final level ");
        return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
    };
    ASSERT_FALSE(finalScore(recorded.output).empty()) << recorded.output;
    // A score of zero would match too easily, so the bot must have earned something before the two
    // runs are compared.
    EXPECT_EQ(finalScore(recorded.output).find("score 0"), std::string::npos) << finalScore(recorded.output);
    GameRun replayed = Play("--no-draw --replay " + file);
    EXPECT_EQ(replayed.code, 0) << replayed.output;
    EXPECT_EQ(replayed.output.find("level 1 "), std::string::npos) << "no bot plays the replay";
    EXPECT_EQ(finalScore(replayed.output), finalScore(recorded.output)) << replayed.output;
    EXPECT_NE(replayed.output.find("The replay reached the recorded final state"), std::string::npos) << replayed.output;
}

// The recording's identity is this build's; a recording that names another build plays with
// --replay-any-build, and a replay that ends anywhere else than the recording fails.
TEST_F(RecordReplayTest, AnotherBuildPlaysOnlyWhenAskedAndAnotherEndingFails) {
    ASSERT_EQ(recorded->code, 0) << recorded->output;
    const std::vector<uint8_t> good = Read(dir->Path() / "run.rec");
    std::string error;
    auto recording = hearth::InputRecording::Decode(good.data(), good.size(), error);
    ASSERT_TRUE(recording) << error;
    GameRun version = Play("--version");
    const auto identity = recording->buildVersion.substr(0, recording->buildVersion.find(' '));
    EXPECT_NE(identity.find('+'), std::string::npos) << recording->buildVersion;
    EXPECT_NE(version.output.find("build " + identity), std::string::npos) << version.output;

    auto other = *recording;
    other.buildVersion = "0.1.0+ffffffffffffffff commit 0123456789ab";
    const fs::path otherFile = dir->Path() / "other.rec";
    Write(otherFile, other.Encode());
    GameRun refused = Play("--replay " + otherFile.string());
    EXPECT_EQ(refused.code, 1) << refused.output;
    EXPECT_NE(refused.output.find("this is chimney-drop " + identity), std::string::npos) << refused.output;
    GameRun anyway = Play("--no-draw --replay-any-build --replay " + otherFile.string());
    EXPECT_EQ(anyway.code, 0) << anyway.output;
    EXPECT_NE(anyway.output.find("although it was recorded by chimney-drop 0.1.0+ffffffffffffffff"), std::string::npos);
    EXPECT_NE(anyway.output.find("The replay reached the recorded final state"), std::string::npos) << anyway.output;
    EXPECT_EQ(Play("--replay-any-build").code, 2);

    auto elsewhere = *recording;
    elsewhere.finalState ^= 1;
    const fs::path elsewhereFile = dir->Path() / "elsewhere.rec";
    Write(elsewhereFile, elsewhere.Encode());
    GameRun failed = Play("--no-draw --replay " + elsewhereFile.string());
    EXPECT_EQ(failed.code, 1) << failed.output;
    EXPECT_NE(failed.output.find("The replay ended in another state than the recording"), std::string::npos) << failed.output;
    // Fewer frames than recorded compare nothing: not a failure.
    EXPECT_EQ(Play("--no-draw --frames 10 --replay " + elsewhereFile.string()).code, 0);
}

// A recording that could not be written is refused before the run, not after it.
TEST_F(RecordReplayTest, ARecordingThatCannotBeWrittenIsRefusedAtTheStart) {
    for (const fs::path& target : {dir->Path() / "missing" / "run.rec", dir->Path()}) {
        SCOPED_TRACE(target.string());
        GameRun run = Play("--frames 600 --record " + target.string());
        EXPECT_EQ(run.code, 1) << run.output;
        EXPECT_NE(run.output.find("cannot record to " + target.string()), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("frames,"), std::string::npos) << "the game ran";
    }
    EXPECT_FALSE(fs::exists(dir->Path() / "missing"));
}
