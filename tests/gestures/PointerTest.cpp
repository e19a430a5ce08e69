// Touch gestures on world objects: the dragger's taps and drags, the raycasters that hand them
// to the object under the finger, and the see-through occluders between a camera and a target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/input/ScriptedInput.h"
#include "engine/physics/Collider.h"
#include "engine/physics2d/Collider2D.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"
#include "engine/ui/EventSystem.h"
#include "toolbox/pointer/Raycaster.h"
#include "toolbox/pointer/TouchDragger.h"
#include "toolbox/pointer/TransparentRaycaster.h"
#include "ui/UiFixture.h"

using namespace hearth;
using namespace chimney;

namespace {

// Records the dragger's events as text: "begin 112,100", "drag", "end 0,0", "tap".
struct Recorder {
    std::vector<std::string> events;
    void Attach(TouchDragger& d) {
        d.OnBeginDrag.AddCallable([this](Vector2 p) { events.push_back("begin " + Xy(p)); });
        d.OnDragging.AddCallable([this](Vector2, Vector2) { events.push_back("drag"); });
        d.OnEndDrag.AddCallable([this](Vector2, Vector2 delta) { events.push_back("end " + Xy(delta)); });
        d.OnDoubleTouch.AddCallable([this](Vector2) { events.push_back("tap"); });
    }
    static std::string Xy(Vector2 p) {
        return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
    }
};

class PointerTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Screen::SetDpi(160);
        script = &ScriptedInput::Install();
        SceneObject::Create("EventSystem")->AddComponent<EventSystem>();
    }
    TouchDragger* MakeDragger() {
        auto* d = SceneObject::Create("Dragger")->AddComponent<TouchDragger>();
        recorder.Attach(*d);
        return d;
    }
    // A camera at z = -10 looking along +z at the origin.
    Camera* MakeCamera() {
        SceneObject* o = SceneObject::Create("Camera");
        o->SetTag("MainCamera");
        o->GetTransform()->SetPosition(Vector3(0, 0, -10));
        return o->AddComponent<Camera>();
    }
    ScriptedInput* script = nullptr;
    Recorder recorder;
};

TEST_F(PointerTest, TravelBeyondTheThresholdMakesADragAndLessMakesATap) {
    struct Case {
        float travel;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {8, {"tap"}},
        {12, {"begin 112,100", "drag", "end 0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.travel);
        recorder.events.clear();
        TouchDragger* d = MakeDragger();
        script->Press({100, 100});
        Step();
        script->MoveTo({100 + c.travel, 100});
        Step();
        script->MoveTo({100 + c.travel, 100});  // held still
        Step();
        if (c.travel > 10) {
            script->MoveTo({130, 100});
            Step();
        }
        script->Release();
        Step();
        Step();
        EXPECT_EQ(recorder.events, c.expected);
        EXPECT_FALSE(d->IsTouch);
        DestroyImmediate(d->GetSceneObject());
    }
}

TEST_F(PointerTest, DenserScreensNeedALongerTravelNeverAShorterOne) {
    const std::pair<float, float> cases[] = {{480, 30}, {160, 10}, {120, 10}, {0, 10}};
    for (auto [dpi, threshold] : cases) {
        Screen::SetDpi(dpi);
        auto* d = SceneObject::Create("Dragger")->AddComponent<TouchDragger>();
        EXPECT_FLOAT_EQ(d->BeginDragThreshold(), threshold) << dpi;
    }
}

TEST_F(PointerTest, ADragIsAlwaysEndedWhenItsTouchGoes) {
    // Turned off mid-drag: the end comes with a zero delta.
    TouchDragger* d = MakeDragger();
    script->Press({100, 100});
    Step();
    script->MoveTo({150, 100});
    Step();
    d->SetEnabled(false);
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin 150,100", "end 0,0"}));
    script->Release();
    Step();
    d->SetEnabled(true);
    EXPECT_EQ(recorder.events.size(), 2u);

    // Out of the region (here: the left half of the screen) and lifted there.
    recorder.events.clear();
    d->SetWidth(0.5f);
    script->Press({100, 100});
    Step();
    script->MoveTo({200, 100});
    Step();
    script->MoveTo({1000, 100});  // the right half: ignored
    Step();
    script->Release();
    Step();
    Step();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin 200,100", "end 0,0"}));
}

TEST_F(PointerTest, ATouchThatSlidesInFromOutsideTheRegionCountsFromWhereItEntered) {
    TouchDragger* d = MakeDragger();
    d->SetWidth(0.5f);  // the left half of the screen
    std::vector<Vector2> begins;
    d->OnBeginDrag.AddCallable([&](Vector2) { begins.push_back(d->BeginPosition()); });
    script->Press({1000, 100});  // down in the right half: not the dragger's
    Step();
    script->MoveTo({200, 100});  // into the region: counted from here
    Step();
    EXPECT_TRUE(recorder.events.empty());
    script->MoveTo({205, 100});  // less than the threshold from the entry: no drag yet
    Step();
    EXPECT_TRUE(recorder.events.empty());
    script->MoveTo({240, 100});
    Step();
    script->Release();
    Step();
    Step();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin 240,100", "end 0,0"}));
    ASSERT_EQ(begins.size(), 1u);
    EXPECT_EQ(begins[0], Vector2(200, 100));
}

TEST_F(PointerTest, AFingerOverAButtonClearsTheTouchButTheDragStillEnds) {
    SceneObject* canvas = MakeCanvas();
    MakeRect<Panel>(canvas, UiRect(600, 0, 200, 200), "Button");
    UiSystem::Get().UpdateCanvases();
    TouchDragger* d = MakeDragger();
    script->Press({100, 100});
    Step();
    script->MoveTo({300, 100});
    Step();
    script->MoveTo({700, 100});  // onto the button
    Step();
    EXPECT_FALSE(d->IsTouch);
    EXPECT_TRUE(d->IsMoving());
    script->Release();  // lifted on the button
    Step();
    Step();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin 300,100", "end 0,0"}));
    EXPECT_FALSE(d->IsMoving());

    // A tap on the button is the button's.
    recorder.events.clear();
    script->Press({700, 100});
    Step();
    script->Release();
    Step();
    Step();
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(PointerTest, AHandlerThatDestroysTheDraggerGetsTheDragEndedOnce) {
    TouchDragger* d = MakeDragger();
    d->OnBeginDrag.AddCallable([d](Vector2) { DestroyImmediate(d->GetSceneObject()); });
    script->Press({100, 100});
    Step();
    script->MoveTo({150, 100});
    Step();
    script->MoveTo({200, 100});
    Step();
    script->Release();
    Step();
    Step();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"begin 150,100", "end 0,0"}));
}

TEST_F(PointerTest, OnlyTheFirstOfTwoFingersDownTogetherCounts) {
    MakeDragger();
    script->FingerDown(0, {100, 100});
    script->FingerDown(1, {600, 300});
    Step();
    script->FingerMove(1, {900, 300});
    Step();
    script->FingerUp(0);
    script->FingerUp(1);
    Step();
    Step();
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"tap"}));
}

// ---- raycasters -----------------------------------------------------------------------

class Probe final : public Behaviour, public IRaycastTarget {
    HEARTH_COMPONENT(Probe)

public:
    std::vector<std::string> calls;
    bool destroySelfOnDrag = false;
    void BeginDrag(Vector2) override { calls.push_back("begin"); }
    void Dragging(Vector2, Vector2) override {
        calls.push_back("drag");
        if (destroySelfOnDrag) DestroyImmediate(GetSceneObject());
    }
    void EndDrag(Vector2, Vector2) override { calls.push_back("end"); }
    void DoubleTouch(Vector2) override { calls.push_back("tap"); }
};

TEST_F(PointerTest, RaycasterHandsTheGestureToTheObjectUnderTheFinger) {
    Camera* camera = MakeCamera();
    SceneObject* box = SceneObject::Create("Box");
    box->AddComponent<BoxCollider>()->SetSize(Vector3(3));  // about 190 pixels across
    auto* probe = box->AddComponent<Probe>();
    SceneObject* rig = SceneObject::Create("Rig");
    rig->AddComponent<TouchDragger>();
    auto* raycaster = rig->AddComponent<Raycaster>();
    const Vector3 onBox = camera->WorldToScreenPoint(Vector3(0));
    const Vector2 centre(onBox.x, onBox.y);

    // A tap on it, then a drag that starts on it.
    script->Press(centre);
    Step();
    script->Release();
    Step();
    script->Press(centre);
    Step();
    script->MoveTo(centre + Vector2(300, 0));  // the drag begins off the box: it came down on it
    Step();
    script->MoveTo(centre + Vector2(400, 0));
    Step();
    script->Release();
    Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"tap", "begin", "drag", "end"}));
    EXPECT_EQ(raycaster->Target(), nullptr);

    // A drag that starts on empty space forwards nothing, even when it ends over the box.
    probe->calls.clear();
    script->Press({20, 20});
    Step();
    script->MoveTo({40, 20});
    Step();
    script->MoveTo(centre);
    Step();
    script->Release();
    Step();
    EXPECT_TRUE(probe->calls.empty());

    // A target that destroys itself mid-drag is let go; the drag goes on harmlessly.
    probe->destroySelfOnDrag = true;
    script->Press(centre);
    Step();
    script->MoveTo(centre + Vector2(12, 0));
    Step();
    script->MoveTo(centre + Vector2(80, 0));
    Step();
    EXPECT_EQ(raycaster->Target(), nullptr);
    script->MoveTo(centre + Vector2(90, 0));
    Step();
    script->Release();
    Step();
    Step();
}

TEST_F(PointerTest, ARaycasterTurnedOffOrMovedMidDragEndsItsTargetsDragOnce) {
    Camera* camera = MakeCamera();
    SceneObject* box = SceneObject::Create("Box");
    box->AddComponent<BoxCollider>()->SetSize(Vector3(3));
    auto* probe = box->AddComponent<Probe>();
    SceneObject* rig = SceneObject::Create("Rig");
    rig->AddComponent<TouchDragger>();
    auto* raycaster = rig->AddComponent<Raycaster>();
    const Vector3 onBox = camera->WorldToScreenPoint(Vector3(0));
    const Vector2 centre(onBox.x, onBox.y);
    auto dragOnBox = [&] {
        script->Press(centre);
        Step();
        script->MoveTo(centre + Vector2(40, 0));
        Step();
        script->MoveTo(centre + Vector2(60, 0));
        Step();
    };

    // Turned off mid-drag: the target is let go at once, and the finger lifting later reaches
    // nobody.
    dragOnBox();
    raycaster->SetEnabled(false);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"begin", "drag", "end"}));
    EXPECT_EQ(raycaster->Target(), nullptr);
    script->Release();
    Step();
    Step();
    EXPECT_EQ(probe->calls.size(), 3u);

    // Moved to another dragger mid-drag: the same.
    raycaster->SetEnabled(true);
    probe->calls.clear();
    dragOnBox();
    raycaster->SetTouchDragger(SceneObject::Create("Other")->AddComponent<TouchDragger>());
    script->Release();
    Step();
    Step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"begin", "drag", "end"}));
}

TEST_F(PointerTest, Raycaster2DFindsThePointUnderTheTouch) {
    Camera* camera = MakeCamera();
    camera->SetOrthographic(true);
    SceneObject* disc = SceneObject::Create("Disc");
    disc->AddComponent<CircleCollider2D>()->SetRadius(1);
    auto* probe = disc->AddComponent<Probe>();
    SceneObject* rig = SceneObject::Create("Rig");
    rig->AddComponent<TouchDragger>();
    rig->AddComponent<Raycaster2D>();
    const Vector3 on = camera->WorldToScreenPoint(Vector3(0));
    for (Vector2 at : {Vector2(on.x, on.y), Vector2(5, 5)}) {
        script->Press(at);
        Step();
        script->Release();
        Step();
    }
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"tap"}));
}

// ---- see-through occluders -------------------------------------------------------------

TEST_F(PointerTest, AWallBetweenCameraAndTargetFadesWhileItBlocksAndComesBackOpaque) {
    SceneObject* cameraObject = SceneObject::Create("Eye");
    cameraObject->GetTransform()->SetPosition(Vector3(0, 0, -10));
    SceneObject* target = SceneObject::Create("Target");
    SceneObject* wall = CreatePrimitive(PrimitiveType::Cube, "Wall");
    wall->GetTransform()->SetPosition(Vector3(0, 0, -5));
    wall->GetTransform()->SetLocalScale(Vector3(4, 4, 0.5f));
    wall->AddComponent<BoxCollider>();
    auto* renderer = wall->GetComponent<Renderer>();
    const MaterialPtr own = renderer->SharedMaterial();
    auto* eye = cameraObject->AddComponent<TransparentRaycaster>();
    eye->SetTargetTransform(target->GetTransform());
    eye->_radius = 0.2f;

    StepFrames(3);
    auto* fade = wall->GetComponent<TransparentObject>();
    ASSERT_NE(fade, nullptr);
    ASSERT_NE(renderer->SharedMaterial(), own);
    EXPECT_TRUE(renderer->SharedMaterial()->IsTransparent());  // drawn in the transparent pass
    EXPECT_LE(renderer->SharedMaterial()->GetColor().a, 0.05f);
    EXPECT_FALSE(own->IsTransparent());

    // The target moves out from behind the wall: half a second later the wall is opaque again,
    // with its own material.
    target->GetTransform()->SetPosition(Vector3(20, 0, 0));
    StepFrames(15);
    EXPECT_TRUE(fade->IsLive());
    EXPECT_GT(renderer->SharedMaterial()->GetColor().a, 0.3f);
    StepFrames(30);
    EXPECT_FALSE(fade->IsLive());
    EXPECT_EQ(renderer->SharedMaterial(), own);
}

TEST_F(PointerTest, AFadeClimbsOnTheSameMaterialListWithoutReplacingItEachFrame) {
    SceneObject* wall = CreatePrimitive(PrimitiveType::Cube, "Wall");
    auto* renderer = wall->GetComponent<Renderer>();
    auto* fade = wall->AddComponent<TransparentObject>();
    fade->Init(0.2f, 0.5f);
    StepFrames(1);
    const MaterialPtr* list = renderer->SharedMaterials().data();
    const float before = renderer->SharedMaterial()->GetColor().a;
    StepFrames(3);
    // A list set again each frame is a fresh copy each frame (made while the old one still
    // exists, so at another address).
    EXPECT_EQ(renderer->SharedMaterials().data(), list);
    EXPECT_GT(renderer->SharedMaterial()->GetColor().a, before);
    EXPECT_TRUE(fade->IsLive());
}

TEST_F(PointerTest, AFadeTakenAwayGivesTheOccluderItsOwnLookBack) {
    SceneObject* eyeObject = SceneObject::Create("Eye");
    eyeObject->GetTransform()->SetPosition(Vector3(0, 0, -10));
    SceneObject* target = SceneObject::Create("Target");
    SceneObject* wall = CreatePrimitive(PrimitiveType::Cube, "Wall");
    wall->GetTransform()->SetPosition(Vector3(0, 0, -5));
    wall->AddComponent<BoxCollider>();
    const MaterialPtr own = wall->GetComponent<Renderer>()->SharedMaterial();
    auto* eye = eyeObject->AddComponent<TransparentRaycaster>();
    eye->SetTargetTransform(target->GetTransform());
    StepFrames(2);
    auto* fade = wall->GetComponent<TransparentObject>();
    ASSERT_NE(fade, nullptr);
    eye->SetEnabled(false);
    DestroyImmediate(fade);
    EXPECT_EQ(wall->GetComponent<Renderer>()->SharedMaterial(), own);

    // The occluder itself destroyed while faded: nothing is left to touch.
    eye->SetEnabled(true);
    StepFrames(2);
    ASSERT_NE(wall->GetComponent<TransparentObject>(), nullptr);
    DestroyImmediate(wall);
    StepFrames(3);
    EXPECT_EQ(eye->HitCount(), 0);
}

}  // namespace
