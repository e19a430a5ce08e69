#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ServicesFixture.h"
#include "platform/share/DesktopShareSheet.h"
#include "platform/share/ShareSheet.h"
#include "services/ShareManager.h"
#include "support/ScopedEnv.h"
#include "toolbox/helpers/WorkerPool.h"

using namespace chimney;
namespace fs = std::filesystem;

namespace {

class ShareTest : public ServicesTest {
protected:
    // The workers finish the picture, then the share routine finds it in a later frame.
    // A delivered answer may give the pool more work (the picture written, then shared):
    // each round lets the pool finish and delivers what it answered on the main thread.
    void WaitForWrites() {
        for (int round = 0; round < 8; ++round) {
            WorkerPool::Shared().WaitIdle();
            StepFrames(1);
        }
    }
    void SetUp() override {
        ServicesTest::SetUp();
        _sheet = std::make_shared<FakeShareSheet>();
        ShareSheet::Set(_sheet);
    }
    std::shared_ptr<FakeShareSheet> _sheet;
};

TEST_F(ShareTest, AScreenShareWritesADecodablePictureOfTheScreenAndReplacesTheOldOne) {
    if (!OpenWindow(480, 270)) GTEST_SKIP() << "no GL context here";
    const fs::path path = ShareManager::ScreenShotPath();
    { std::ofstream(path) << "an old picture"; }
    std::string seenOnShare;
    _sheet->OnShare = [&](const ShareRequest& r) {
        std::ifstream in(r.filePath, std::ios::binary);
        seenOnShare.assign(std::istreambuf_iterator<char>(in), {});
    };
    ShareManager::Instance()->ShareScreenshot("", "", "");
    EXPECT_FALSE(fs::exists(path));  // deleted at once, so the sheet never gets the old one
    // The frame's capture hands its pixels to the worker pool: the picture is not written
    // by the frame that took it.
    StepFrames(1);
    EXPECT_TRUE(_sheet->Requests.empty());
    WaitForWrites();
    ASSERT_EQ(_sheet->Requests.size(), 1u);
    const ShareRequest& r = _sheet->Requests[0];
    EXPECT_EQ(r.filePath, path.string());
    EXPECT_EQ(r.mimeType, "image/png");
    EXPECT_EQ(r.subject, "");
    EXPECT_NE(seenOnShare, "an old picture");
    auto picture = hearth::Texture2D::Load(path.string(), false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 480);
    EXPECT_EQ(picture->Height(), 270);
}

TEST_F(ShareTest, AGivenTextureIsSharedOnceWrittenOffTheMainThreadAndStaysTheCallers) {
    auto texture = std::make_shared<hearth::Texture2D>(8, 4, false);
    texture->SetPixel(1, 1, hearth::Color(1, 0, 0, 1));
    std::weak_ptr<hearth::Texture2D> weak = texture;
    ShareManager::Instance()->ShareImage(*texture, "Subject", "Text", "Title");
    EXPECT_TRUE(_sheet->Requests.empty());  // the PNG is still being written on a worker
    WaitForWrites();
    ASSERT_EQ(_sheet->Requests.size(), 1u);
    EXPECT_EQ(_sheet->Requests[0].title, "Title");
    auto back = hearth::Texture2D::Load(ShareManager::ScreenShotPath().string(), false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->GetPixel32(1, 1), hearth::Color32(255, 0, 0, 255));
    EXPECT_FALSE(weak.expired());
}

// An old picture that cannot be deleted (here a folder in its place) and a write that then
// fails: nothing is shared, not even the old one the share would have found on the disk.
TEST_F(ShareTest, AnOldPictureThatCannotBeReplacedIsNeverShared) {
    const fs::path path = ShareManager::ScreenShotPath();
    fs::create_directories(path / "in the way");
    hearth::Texture2D texture(8, 4, false);
    ShareManager::Instance()->ShareImage(texture, "Subject", "Text", "Title");
    WaitForWrites();
    EXPECT_TRUE(_sheet->Requests.empty());
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Error, "ShareManager: the picture could not be written; nothing is shared"));
    std::error_code ec;
    fs::remove_all(path, ec);
}

TEST_F(ShareTest, ACaptureThatCannotBeMadeIsLoggedAndSharesNothing) {
    // No window: the null renderer cannot capture.
    ShareManager::Instance()->ShareScreenshot("s", "t", "x");
    // More frames than the successful capture above is given, so a late request would still be
    // noticed.
    StepFrames(5);
    EXPECT_TRUE(_sheet->Requests.empty());
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Error, "ShareManager: the screen could not be captured; nothing is shared"));
}

TEST_F(ShareTest, TheShareCameraRendersWithItsPanelShownOnlyMeanwhile) {
    if (!OpenWindow(320, 180)) GTEST_SKIP() << "no GL context here";
    ShareManager* m = ShareManager::Instance();
    hearth::SceneObject* panel = hearth::SceneObject::Create("SharePanel");
    panel->SetActive(false);
    hearth::SceneObject* camObject = hearth::SceneObject::Create("ShareCamera");
    auto* camera = camObject->AddComponent<hearth::Camera>();
    camera->SetClearFlags(hearth::CameraClearFlags::SolidColor);
    camera->SetBackgroundColor(hearth::Color(0, 1, 0, 1));
    m->_renderTexture = std::make_shared<hearth::RenderTexture>(64, 32);
    camera->SetTargetTexture(m->_renderTexture);
    camera->SetEnabled(false);
    m->_shareCamera = hearth::Ref<hearth::Camera>(camera);
    m->_sharePanel = hearth::Ref<hearth::SceneObject>(panel);
    bool panelShownAtShare = true;
    _sheet->OnShare = [&](const ShareRequest&) { panelShownAtShare = panel->IsActiveSelf(); };
    m->ShareCameraImage("", "", "");
    WaitForWrites();
    ASSERT_EQ(_sheet->Requests.size(), 1u);
    EXPECT_FALSE(panelShownAtShare);
    auto picture = hearth::Texture2D::Load(ShareManager::ScreenShotPath().string(), false);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->Width(), 64);
    EXPECT_GT(picture->GetPixel(10, 10).g, 0.9f);
}

TEST_F(ShareTest, SavingToPicturesFollowsTheUserDirsAndNeverOverwrites) {
    // The space in the folder name checks that the quoted value is read whole.
    const fs::path config = DataDir() / "config", pictures = DataDir() / "My Pictures";
    fs::create_directories(config);
    { std::ofstream(config / "user-dirs.dirs") << "# comment\nXDG_PICTURES_DIR=\"" << pictures.string() << "\"\n"; }
    hearth::testing::ScopedEnv xdg("XDG_CONFIG_HOME", config.string().c_str());
    EXPECT_EQ(DesktopShareSheet::PicturesFolder(), pictures);
    const fs::path source = DataDir() / "shot.png";
    { std::ofstream(source) << "png"; }
    // Only the config folder was created above, so the first save has to make the pictures folder
    // itself.
    auto first = DesktopShareSheet::SaveToPictures(source);
    // The same source is saved again, so its plain name is already taken and the copy needs
    // another one.
    auto second = DesktopShareSheet::SaveToPictures(source);
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->parent_path(), pictures);
    EXPECT_TRUE(fs::exists(*first) && fs::exists(*second));
}

}  // namespace
