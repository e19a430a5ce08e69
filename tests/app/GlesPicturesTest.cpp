// The game drawn on an OpenGL ES 3.0 context (as phones have) against the same frames on
// desktop OpenGL 3.3: the same run, frame for frame, must give the same picture up to what the
// two shader languages may round differently. Mean absolute difference at most 2 levels of
// 255, and no pixel further than 48 apart except on the edges of text (and of other sharp
// contrasts), where a rounding moves a whole step of coverage.
//
// Each run starts from records that say today's daily reward was taken (its popup would show
// a countdown of the wall clock) and the picture's language.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "GameRun.h"
#include "engine/render/Texture.h"
#include "support/EngineFixture.h"

namespace {

using chimney::testing::PlayGame;
using hearth::Color32;
using hearth::Texture2D;

struct Difference {
    double mean = 0;      // levels of 255, over every channel of every pixel
    int maxOffEdge = 0;   // the largest channel difference off the edges
    int maxOnEdge = 0;
};

// Whether (x, y) lies on a sharp contrast of the reference: its 3x3 neighbourhood spans more
// than a quarter of the range in some channel (text outlines, silhouettes against the sky).
bool OnEdge(const Texture2D& t, int x, int y) {
    int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int px = std::clamp(x + dx, 0, t.Width() - 1), py = std::clamp(y + dy, 0, t.Height() - 1);
            const Color32 c = t.GetPixel32(px, py);
            const int v[3] = {c.r, c.g, c.b};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], v[k]);
                hi[k] = std::max(hi[k], v[k]);
            }
        }
    for (int k = 0; k < 3; ++k)
        if (hi[k] - lo[k] > 64) return true;
    return false;
}

Difference Compare(const Texture2D& reference, const Texture2D& other) {
    Difference d;
    double sum = 0;
    for (int y = 0; y < reference.Height(); ++y)
        for (int x = 0; x < reference.Width(); ++x) {
            const Color32 a = reference.GetPixel32(x, y), b = other.GetPixel32(x, y);
            const int most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
            sum += std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
            if (most == 0) continue;
            int& slot = OnEdge(reference, x, y) ? d.maxOnEdge : d.maxOffEdge;
            slot = std::max(slot, most);
        }
    d.mean = sum / (3.0 * reference.Width() * reference.Height());
    return d;
}

// Records for a fresh data folder: the language, and today's daily reward already taken.
std::string Records(const std::string& language) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char today[32];
    std::strftime(today, sizeof today, "%Y-%m-%dT00:00:01", &local);
    return std::string(R"([{"$type":"DailyRewardUserData, ChimneyDrop","LastRewardTime":")") + today +
           R"(","RewardDay":1},{"$type":"LocalizeUserData, ChimneyDrop","Language":")" + language + R"("}])";
}

struct Picture {
    const char* name;
    const char* language;
    std::string arguments;  // the run, the same on both contexts
};

class GlesPictures : public ::testing::TestWithParam<Picture> {};

TEST_P(GlesPictures, MatchDesktopGl) {
    const Picture& p = GetParam();
    hearth::testing::TempDir dir;
    const std::filesystem::path records = dir.Path() / "records.json";
    std::ofstream(records) << Records(p.language);
    auto shoot = [&](const char* context, const std::string& extra) {
        const std::filesystem::path png = dir.Path() / (std::string(p.name) + "-" + context + ".png");
        const std::string data = " --data-dir " + (dir.Path() / (std::string("data-") + context)).string();
        const auto imported = PlayGame(data + " --import-records " + records.string());
        EXPECT_EQ(imported.code, 0) << imported.output;
        const auto run = PlayGame(p.arguments + extra + " --seed 7 --services http://127.0.0.1:1" + data + " --screenshot " +
                                  png.string());
        EXPECT_EQ(run.code, 0) << run.output;
        return std::make_pair(Texture2D::Load(png.string(), false), run.output);
    };
    const auto [desktop, desktopLog] = shoot("gl", "");
    const auto [es, esLog] = shoot("es", " --gles");
    ASSERT_TRUE(desktop && es) << desktopLog << esLog;
    if (esLog.find("No OpenGL ES 3.0 context") != std::string::npos) GTEST_SKIP() << "no OpenGL ES 3.0 context here";
    ASSERT_NE(esLog.find("OpenGL ES 3"), std::string::npos) << esLog;
    EXPECT_EQ(desktopLog.find("OpenGL ES"), std::string::npos) << desktopLog;
    ASSERT_EQ(desktop->Width(), es->Width());
    ASSERT_EQ(desktop->Height(), es->Height());

    const Difference d = Compare(*desktop, *es);
    std::cout << p.name << ": mean difference " << d.mean << " levels, largest " << d.maxOffEdge << " off edges, "
              << d.maxOnEdge << " on edges\n";
    EXPECT_LE(d.mean, 2.0) << p.name;
    EXPECT_LE(d.maxOffEdge, 48) << p.name;
    if (const char* keep = std::getenv("CHIMNEY_SCREENSHOT_DIR")) {
        std::filesystem::create_directories(keep);
        desktop->WritePNG((std::filesystem::path(keep) / (std::string(p.name) + "-gl.png")).string());
        es->WritePNG((std::filesystem::path(keep) / (std::string(p.name) + "-es.png")).string());
    }
}

// A driver without ES 3.0 (Mesa told to offer ES 2.0 at most): desktop GL, and one line.
TEST(GlesFallback, WithoutEs30TheGameDrawsOnDesktopGl) {
    hearth::testing::TempDir dir;
    const auto run = PlayGame("--gles --frames 30 --services http://127.0.0.1:1 --data-dir " + dir.Path().string() +
                                  " --screenshot " + (dir.Path() / "shot.png").string(),
                              // Mesa keeps the context it could not make to the end (a
                              // sanitizer build would report it as the game's leak).
                              "MESA_GLES_VERSION_OVERRIDE=2.0 ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0");
    EXPECT_EQ(run.code, 0) << run.output;
    size_t lines = 0;
    for (size_t at = run.output.find("No OpenGL ES 3.0 context"); at != std::string::npos;
         at = run.output.find("No OpenGL ES 3.0 context", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << run.output;
    EXPECT_NE(run.output.find("Core Profile"), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "shot.png"));
}

// With no GL library at all, --gles falls back in two steps and the headless game still plays
// (on the null renderer), saying so.
TEST(GlesFallback, WithoutAnyGlTheHeadlessGameRunsOnTheNullRenderer) {
    hearth::testing::TempDir dir;
    const auto run = PlayGame("--gles --autoplay --frames 120 --services http://127.0.0.1:1 --data-dir " + dir.Path().string(),
                              "SDL_VIDEO_EGL_DRIVER=/nonexistent/libEGL.so");
    EXPECT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("No OpenGL ES 3.0 context"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("null renderer"), std::string::npos) << run.output;
}

// The home screen (interface text over the street), a level being played (the street, Santa,
// the arc, particles), and the home screen on a phone's screens, landscape and upright.
INSTANTIATE_TEST_SUITE_P(Game, GlesPictures,
                         ::testing::Values(Picture{"home", "English", "--frames 90"},
                                           Picture{"street", "English", "--autoplay --frames 420"},
                                           Picture{"home_phone_ru", "Russian", "--frames 90 --size 2400x1080"},
                                           Picture{"home_portrait_ja", "Japanese", "--frames 90 --size 1080x1920"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
