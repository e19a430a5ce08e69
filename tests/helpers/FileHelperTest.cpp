#include <gtest/gtest.h>

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/Dispatcher.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "support/EngineFixture.h"
#include "toolbox/helpers/HelperFile.h"
#include "toolbox/helpers/HelperTexture.h"
#include "toolbox/helpers/WorkerPool.h"

using namespace chimney;
namespace fs = std::filesystem;

namespace {

class FileHelperTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        hearth::Dispatcher::Init();  // as the game's start-up does
    }
    // Frames until the workers are idle and what they posted has run.
    void Settle() {
        WorkerPool::Shared().WaitIdle();
        Step();
    }
    std::string PathOf(const char* name) const { return (DataDir() / name).string(); }
};

TEST_F(FileHelperTest, TextRoundTripsAsUtf16AndASaveReplacesTheWholeFile) {
    const std::string path = PathOf("notes.txt");
    std::optional<bool> saved;
    HelperFile::SaveTextAsync("Grüße 🎁 and a long tail of text", path, [&](bool ok) {
        EXPECT_TRUE(hearth::Dispatcher::IsMainThread());
        saved = ok;
    });
    EXPECT_FALSE(saved.has_value());  // never answered on the calling thread's stack
    Settle();
    ASSERT_EQ(saved, true);
    // UTF-16: 32 code units (the gift is a surrogate pair), no byte-order mark.
    EXPECT_EQ(fs::file_size(path), 64u);
    std::optional<std::string> text;
    HelperFile::LoadTextAsync(path, [&](std::string t) { text = std::move(t); });
    Settle();
    EXPECT_EQ(text, "Grüße 🎁 and a long tail of text");

    HelperFile::SaveTextAsync("short", path);
    Settle();
    HelperFile::LoadTextAsync(path, [&](std::string t) { text = std::move(t); });
    Settle();
    EXPECT_EQ(text, "short");

    // A byte-order mark written by another program is skipped.
    std::ofstream(path, std::ios::binary).write("\xFF\xFEh\0i\0", 6);
    HelperFile::LoadTextAsync(path, [&](std::string t) { text = std::move(t); });
    Settle();
    EXPECT_EQ(text, "hi");
}

TEST_F(FileHelperTest, MissingFilesAnswerAtOnceAndFailuresReachTheMainThread) {
    std::optional<std::string> text;
    HelperFile::LoadTextAsync(PathOf("absent.txt"), [&](std::string t) { text = std::move(t); });
    EXPECT_EQ(text, "");  // at once
    bool bytesAnswered = false;
    HelperFile::LoadBytesAsync(PathOf("absent.bin"), [&](std::vector<uint8_t> b) { bytesAnswered = b.empty(); });
    EXPECT_TRUE(bytesAnswered);
    hearth::Texture2DPtr none = std::make_shared<hearth::Texture2D>(1, 1);
    HelperTexture::LoadTextureAsync(PathOf("absent.png"), [&](hearth::Texture2DPtr t) { none = t; });
    EXPECT_EQ(none, nullptr);

    // A folder that does not exist: false on the main thread, nothing left behind.
    std::optional<bool> saved;
    HelperFile::SaveBytesAsync({1, 2, 3}, PathOf("no/such/folder/x.bin"), [&](bool ok) {
        EXPECT_TRUE(hearth::Dispatcher::IsMainThread());
        saved = ok;
    });
    Settle();
    EXPECT_EQ(saved, false);
    EXPECT_TRUE(Logs().Count(hearth::LogLevel::Error) >= 1);

    // A file that is not an image decodes to nothing.
    std::ofstream(PathOf("fake.png")) << "not a picture";
    none = std::make_shared<hearth::Texture2D>(1, 1);
    HelperTexture::LoadTextureAsync(PathOf("fake.png"), [&](hearth::Texture2DPtr t) { none = t; });
    Settle();
    EXPECT_EQ(none, nullptr);
}

TEST_F(FileHelperTest, AFullDiskKeepsTheOldFile) {
    const std::string path = PathOf("kept.bin");
    std::ofstream(path) << "old";
    // A file size limit fails writes the way a full disk does (the signal it also raises is
    // ignored, as a full disk raises none).
    rlimit before{};
    getrlimit(RLIMIT_FSIZE, &before);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = 4;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string longer(64 * 1024, 'n');
    const bool written = HelperFile::WriteAll(path, reinterpret_cast<const uint8_t*>(longer.data()), longer.size());
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(written);
    std::ifstream in(path);
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "old");
    // No temporary file is left beside it.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(DataDir())) files += entry.path().filename().string().starts_with("kept") ? 1 : 0;
    EXPECT_EQ(files, 1);
}

TEST_F(FileHelperTest, AnAnswerForADestroyedRequesterIsDropped) {
    hearth::SceneObject* requester = hearth::SceneObject::Create("requester");
    hearth::SceneObject* keeper = hearth::SceneObject::Create("keeper");
    int dropped = 0, kept = 0;
    HelperFile::SaveBytesAsync({1}, PathOf("a.bin"), [&](bool) { ++dropped; }, requester);
    HelperFile::SaveBytesAsync({1}, PathOf("b.bin"), [&](bool) { ++kept; }, keeper);
    hearth::World::Get().DestroyImmediate(requester);
    Settle();
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(kept, 1);
}

TEST_F(FileHelperTest, PicturesWrittenOnTheWorkersReadBackTheRightWayUp) {
    const int w = 7, h = 5;
    std::vector<hearth::Color32> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.emplace_back(static_cast<uint8_t>(x * 30), static_cast<uint8_t>(y * 50), 9, 255);
    auto texture = std::make_shared<hearth::Texture2D>(w, h, false);
    texture->SetPixels32(px);

    std::optional<bool> saved;
    HelperTexture::SaveTextureAsync(texture, PathOf("shot.png"), [&](bool ok) { saved = ok; });
    Settle();
    ASSERT_EQ(saved, true);
    hearth::Texture2DPtr back;
    HelperTexture::LoadTextureAsync(PathOf("shot.png"), [&](hearth::Texture2DPtr t) { back = std::move(t); });
    Settle();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPixels32(), px);
    EXPECT_EQ(HelperTexture::LoadTexture(PathOf("shot.png"))->GetPixels32(), px);
    EXPECT_TRUE(HelperTexture::SaveTexture(texture, PathOf("sync.png")));

    // Pixels that do not match their size are refused, not read past their end.
    HelperTexture::SavePixelsAsync(w, h, std::vector<hearth::Color32>(3), PathOf("bad.png"), [&](bool ok) { saved = ok; });
    Settle();
    EXPECT_EQ(saved, false);
    EXPECT_FALSE(fs::exists(PathOf("bad.png")));

    auto filled = HelperTexture::CreateTextureWithColor(3, 2, hearth::Colors::Red);
    EXPECT_EQ(filled->GetPixel32(2, 1), hearth::Color32(255, 0, 0, 255));
}

}  // namespace
