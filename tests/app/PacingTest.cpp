// A headless run keeps real-time pace only when its sound reaches a person (played, or captured
// for later); otherwise it steps the clock as fast as it can. The test runs name SDL's "dummy"
// driver, which plays nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "GameRun.h"
#include "support/EngineFixture.h"

TEST(HeadlessPacingTest, OnlyADriverThatSoundsPacesTheRun) {
    hearth::testing::TempDir dir;
    const std::filesystem::path capture = dir.Path() / "mix.f32";
    struct Case {
        const char* what;
        std::string environment;
        bool paced;
    };
    const Case cases[] = {
        {"no driver named", "env -u SDL_AUDIODRIVER", false},
        {"an empty name", "SDL_AUDIODRIVER=", false},
        {"the dummy driver", "SDL_AUDIODRIVER=dummy", false},
        {"a driver that cannot open", "SDL_AUDIODRIVER=no-such-driver", false},
        {"the disk capture", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + capture.string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const chimney::testing::GameRun run =
            chimney::testing::PlayGame("--no-draw --frames 20 --data-dir " + dir.Path().string(), c.environment);
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(run.output.find("keeps real-time pace") != std::string::npos, c.paced) << run.output;
    }
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(capture, ec), 0u) << "the disk driver captured nothing";
}
