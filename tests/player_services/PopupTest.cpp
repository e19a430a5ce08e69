/*
 * Checks the life of the three popups, from creation through fading to destruction. Create hands
 * back the live popup of its type if there is one, the first Init fills it in, and a press runs
 * its callback at once and then starts the fade-out that ends in destruction. Fades run in real
 * time, so the tests step frames and compare opacity at chosen moments. Weak references show when
 * a popup is really gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServicesFixture.h"
#include "engine/Object.h"
#include "engine/Time.h"
#include "services/Popups.h"

using namespace chimney;
using hearth::CanvasGroup;

namespace {

class PopupTest : public ServicesTest {
protected:
    void SetUp() override {
        ServicesTest::SetUp();
        BuildPopupManager();
    }
    // Needs a popup with an opacity group; the pointer is not checked.
    static float Alpha(PopupBase* p) { return p->_canvasGroup.Get()->Alpha; }
    // Frames of real time; the game's time scale does not matter to popups.
    void Seconds(float s) { StepFrames(static_cast<int>(s * 60.0f + 0.5f)); }
};

TEST_F(PopupTest, OkFadesInAnswersOnceAtOnceAndDestroysItselfAfterTheFade) {
    hearth::Time::SetTimeScale(0);  // a paused game still shows and closes popups
    PopupOk* popup = PopupOk::Create();
    ASSERT_NE(popup, nullptr);
    hearth::Ref<PopupOk> ref(popup);
    std::vector<std::string> calls;
    popup->Init("Title", "Info", "Got it", [&] { calls.push_back("ok"); });
    // The first Init wins: a later one changes neither the texts nor the callback.
    popup->Init("Second", "Ignored", "No", [&] { calls.push_back("second"); });
    EXPECT_EQ(popup->_titleText->Text(), "Title");
    EXPECT_EQ(popup->_buttonText->Text(), "Got it");
    EXPECT_EQ(Alpha(popup), 0.0f);
    // 0.15 s is 9 frames, somewhere inside the fade-in; after 0.45 s in all it must be complete.
    Seconds(0.15f);
    EXPECT_GT(Alpha(popup), 0.2f);
    EXPECT_LT(Alpha(popup), 1.0f);
    Seconds(0.3f);
    EXPECT_EQ(Alpha(popup), 1.0f);

    popup->_button->OnClick.Raise();
    EXPECT_EQ(calls, std::vector<std::string>{"ok"});  // at once, before the fade
    Seconds(0.1f);
    ASSERT_TRUE(ref);
    EXPECT_EQ(PopupOk::Find(), popup);  // still found while fading out
    EXPECT_LT(Alpha(popup), 1.0f);
    Seconds(0.3f);
    EXPECT_FALSE(ref);
    EXPECT_EQ(PopupOk::Find(), nullptr);
    EXPECT_EQ(calls.size(), 1u);
    hearth::Time::SetTimeScale(1);
}

TEST_F(PopupTest, CreateReturnsTheLivePopupSoASecondQuestionIsNeverShown) {
    PopupYesNo* first = PopupYesNo::Create();
    std::vector<std::string> calls;
    first->Init("Sync?", "Now?", "No", "Yes", [&] { calls.push_back("no"); }, [&] { calls.push_back("yes"); });
    PopupYesNo* second = PopupYesNo::Create();
    EXPECT_EQ(second, first);
    // The second caller gets the first popup, so its question and both of its callbacks are
    // dropped.
    second->Init("Other", "Question", [&] { calls.push_back("other-left"); }, [&] { calls.push_back("other-right"); });
    EXPECT_EQ(first->_titleText->Text(), "Sync?");

    first->_rightButton->OnClick.Raise();
    Seconds(0.1f);
    const float midway = Alpha(first);
    // A press during the fade-out restarts it from where it stands and answers again.
    first->_leftButton->OnClick.Raise();
    EXPECT_EQ(Alpha(first), midway);
    EXPECT_EQ(calls, (std::vector<std::string>{"yes", "no"}));
    EXPECT_EQ(PopupYesNo::Create(), first);  // still live while fading out
    // Counted from the second press, since that restarted the fade-out.
    Seconds(0.35f);
    EXPECT_EQ(PopupYesNo::Find(), nullptr);
    EXPECT_NE(PopupYesNo::Create(), nullptr);
}

TEST_F(PopupTest, WithoutAnOpacityGroupAPopupShowsAtOnceAndGoesAtTheEndOfTheFrame) {
    hearth::SceneObject* bare = hearth::SceneObject::Create("Bare");
    auto* popup = bare->AddComponent<PopupOk>();  // no template parts at all
    hearth::Ref<PopupOk> ref(popup);
    int calls = 0;
    popup->Init("T", "I", [&] { ++calls; });
    // Called directly, because this popup has no button to press.
    popup->HandleButtonClick();
    EXPECT_EQ(calls, 1);
    // The object outlives the press and goes when the frame ends, as there is no opacity to fade.
    EXPECT_TRUE(ref);
    Step();
    EXPECT_FALSE(ref);
}

TEST_F(PopupTest, WaitNeverSetUpClosesFromItsCurrentOpacity) {
    PopupWait* wait = PopupWait::Create();
    hearth::Ref<PopupWait> ref(wait);
    EXPECT_FALSE(wait->IsInitialized());
    // Set by hand to a value between the ends, so that a fade starting from 1 or from 0 would miss
    // the range checked after one frame.
    wait->_canvasGroup->Alpha = 0.6f;
    wait->Close();
    Step();
    EXPECT_LT(Alpha(wait), 0.6f);
    EXPECT_GT(Alpha(wait), 0.4f);
    Seconds(0.35f);
    EXPECT_FALSE(ref);
}

TEST_F(PopupTest, CallbacksThatDestroyThePopupOrOpenAnotherOne) {
    PopupOk* popup = PopupOk::Create();
    hearth::Ref<PopupOk> ref(popup);
    PopupWait* opened = nullptr;
    popup->Init("T", "I", [&] {
        // The callback goes on using its captures after this, so whatever runs it must keep it
        // alive past the popup, and the press must not touch the popup afterwards.
        hearth::DestroyImmediate(popup->GetSceneObject());  // gone while its own press runs
        opened = PopupWait::Create();
        opened->Init();
    });
    popup->_button->OnClick.Raise();
    EXPECT_FALSE(ref);
    ASSERT_NE(opened, nullptr);
    Seconds(0.4f);
    // The new popup fades in normally although it was opened from within the press of a destroyed
    // one.
    EXPECT_EQ(Alpha(opened), 1.0f);
    EXPECT_EQ(PopupWait::Find(), opened);
}

// Find only looks and never creates: with the manager ready but nothing opened, it gives null for
// all three types.
TEST_F(PopupTest, FindWithNothingOpenIsNone) {
    EXPECT_EQ(PopupOk::Find(), nullptr);
    EXPECT_EQ(PopupYesNo::Find(), nullptr);
    EXPECT_EQ(PopupWait::Find(), nullptr);
}

}  // namespace
