#include <gtest/gtest.h>

#include <cmath>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/RectTransform.h"
#include "support/EngineFixture.h"
#include "ui/TweenColor.h"

using namespace chimney;
using hearth::Color;

namespace {

class TweenToolkitTest : public EngineTest {
protected:
    float ZAngle(hearth::SceneObject* o) {
        float z = o->GetTransform()->LocalEulerAngles().z;
        return z > 180 ? z - 360 : z;
    }
};

TEST_F(TweenToolkitTest, SteppedRotationTurnsInWholeSegments) {
    hearth::SceneObject* o = hearth::SceneObject::Create("spinner");
    auto* spin = o->AddComponent<TweenRotateSegment>();
    EXPECT_FLOAT_EQ(spin->WaitDuration(), 0.1f);
    EXPECT_EQ(spin->DeltaAngles(), hearth::Vector3(0, 0, -30));
    StepFrames(5, 0.01f);  // 0.05 s: no step yet
    EXPECT_NEAR(ZAngle(o), 0, 1e-3f);
    StepFrames(6, 0.01f);  // 0.11 s
    EXPECT_NEAR(ZAngle(o), -30, 1e-3f);
    StepFrames(110, 0.01f);  // 1.21 s: a full turn
    EXPECT_NEAR(std::abs(ZAngle(o)), 0, 1e-2f);

    // Disabled it holds its angle; enabled it goes on from there.
    StepFrames(10, 0.01f);
    const float held = ZAngle(o);
    spin->SetEnabled(false);
    StepFrames(50, 0.01f);
    EXPECT_NEAR(ZAngle(o), held, 1e-3f);
    spin->SetEnabled(true);
    StepFrames(11, 0.01f);
    EXPECT_NEAR(ZAngle(o), held - 30, 1e-2f);
}

TEST_F(TweenToolkitTest, RealTimeRotationKeepsTurningWhilePaused) {
    hearth::SceneObject* scaled = hearth::SceneObject::Create("scaled");
    hearth::SceneObject* real = hearth::SceneObject::Create("real");
    scaled->AddComponent<TweenRotateSegment>();
    auto* r = real->AddComponent<TweenRotateSegment>();
    r->_timeScale = false;
    r->SetEnabled(false);
    r->SetEnabled(true);
    hearth::Time::SetTimeScale(0);
    StepFrames(25, 0.01f);
    EXPECT_NEAR(ZAngle(scaled), 0, 1e-3f);
    EXPECT_NEAR(ZAngle(real), -60, 1e-2f);
    hearth::Time::SetTimeScale(1);
}

TEST_F(TweenToolkitTest, ZeroSegmentsIsOneStepNotADivisionByZero) {
    hearth::SceneObject* o = hearth::SceneObject::Create("o");
    o->SetActive(false);
    auto* spin = o->AddComponent<TweenRotateSegment>();
    spin->_segments = 0;
    o->SetActive(true);
    EXPECT_FLOAT_EQ(spin->WaitDuration(), 1.2f);
    EXPECT_EQ(spin->DeltaAngles(), hearth::Vector3(0, 0, -360));
}

TEST_F(TweenToolkitTest, ColourPulseRunsItsPassesAndRestartsFromTheStart) {
    hearth::SceneObject* o = hearth::SceneObject::Create("button");
    o->SetActive(false);
    o->AddComponent<hearth::RectTransform>();
    auto* image = o->AddComponent<hearth::Image>();
    auto* pulse = o->AddComponent<TweenColorGraphic>();
    pulse->_loop = 1;
    pulse->_fromColor = Color(1, 0, 0, 1);
    pulse->_toColor = Color(0, 0, 1, 1);
    o->SetActive(true);
    EXPECT_EQ(image->GetColor(), Color(1, 0, 0, 1));
    StepFrames(90, 1.0f / 60);  // 1.5 s: past the one pass of 1.4 s
    EXPECT_EQ(image->GetColor(), Color(0, 0, 1, 1));
    EXPECT_FALSE(pulse->IsTweening());

    // For ever, back and forth: stopped where it stands when disabled, from the start again
    // when enabled.
    pulse->_loop = -1;
    pulse->SetEnabled(false);
    pulse->SetEnabled(true);
    EXPECT_EQ(image->GetColor(), Color(1, 0, 0, 1));
    StepFrames(30, 1.0f / 60);
    const Color midway = image->GetColor();
    EXPECT_LT(midway.r, 1.0f);
    pulse->SetEnabled(false);
    StepFrames(30, 1.0f / 60);
    EXPECT_EQ(image->GetColor(), midway);
    StepFrames(200, 1.0f / 60);
    pulse->SetEnabled(true);
    EXPECT_EQ(image->GetColor(), Color(1, 0, 0, 1));
    StepFrames(200, 1.0f / 60);
    EXPECT_TRUE(pulse->IsTweening());
}

TEST_F(TweenToolkitTest, TextPulsesColourTheirLabel) {
    hearth::SceneObject* o = hearth::SceneObject::Create("text");
    o->AddComponent<hearth::RectTransform>();
    auto* label = o->AddComponent<hearth::Label>();
    label->SetRichText(false);
    auto* plain = o->AddComponent<TweenColorText>();
    EXPECT_EQ(label->GetColor(), plain->_fromColor);
    o->AddComponent<TweenColorTextTMP>();
    EXPECT_TRUE(label->RichText());
    // Nothing to colour: a warning, no crash.
    hearth::SceneObject* bare = hearth::SceneObject::Create("bare");
    bare->AddComponent<TweenColorGraphic>();
    StepFrames(3);
    EXPECT_TRUE(Logs().Contains(hearth::LogLevel::Warning, "TweenColorGraphic on bare: no element to colour"));
}

}  // namespace
