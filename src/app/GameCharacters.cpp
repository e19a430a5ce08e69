#include "app/GameCharacters.h"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/Animator.h"

namespace chimney::app {

using namespace hearth;

namespace {

Quaternion Z(float degrees) { return glm::angleAxis(glm::radians(degrees), Vector3(0, 0, 1)); }

std::string Path(const std::string& model, const char* node) { return model.empty() ? node : model + "/" + node; }

// A looping sway of a node about z: angle(t) = offset + amplitude x sin(2 pi t / length).
void Sway(AnimationClip& clip, const std::string& path, float length, float amplitude, float offset, float phase = 0,
          int keys = 8) {
    std::vector<std::pair<float, Quaternion>> k;
    for (int i = 0; i <= keys; ++i) {
        float u = static_cast<float>(i) / static_cast<float>(keys);
        k.emplace_back(length * u, Z(offset + amplitude * std::sin(glm::two_pi<float>() * (u + phase))));
    }
    clip.AddRotationKeys(path, k, Interpolation::Linear);
}

// A pose reached through key angles (seconds, degrees about z).
void Keys(AnimationClip& clip, const std::string& path, std::initializer_list<std::pair<float, float>> angles) {
    std::vector<std::pair<float, Quaternion>> k;
    for (auto [t, a] : angles) k.emplace_back(t, Z(a));
    clip.AddRotationKeys(path, k, Interpolation::Linear);
}

// The resting angles of the arms in the model (degrees about z).
constexpr float ARM_R_REST = 20.0f, ARM_L_REST = 35.0f;

AnimationClipPtr Idle(const std::string& m) {
    auto c = std::make_shared<AnimationClip>("Idle");
    c->SetWrapMode(WrapMode::Loop);
    Sway(*c, Path(m, "Head"), 2.0f, 4, 0);
    Sway(*c, Path(m, "ArmR"), 2.0f, 4, ARM_R_REST, 0.25f);
    Sway(*c, Path(m, "ArmL"), 2.0f, 4, ARM_L_REST, 0.5f);
    return c;
}

// The right arm drawn back over the shoulder, gift in hand.
AnimationClipPtr Aim(const std::string& m) {
    auto c = std::make_shared<AnimationClip>("Aim");
    c->SetWrapMode(WrapMode::Loop);
    Keys(*c, Path(m, "ArmR"), {{0.0f, 140.0f}, {0.6f, 146.0f}, {1.2f, 140.0f}});
    Keys(*c, Path(m, "Body"), {{0.0f, 6.0f}, {1.2f, 6.0f}});
    Keys(*c, Path(m, "Head"), {{0.0f, 10.0f}, {1.2f, 10.0f}});
    return c;
}

// A quick swing forward and down, then back to rest: half a second.
AnimationClipPtr Throw(const std::string& m) {
    auto c = std::make_shared<AnimationClip>("Throw");
    c->SetWrapMode(WrapMode::Once);
    Keys(*c, Path(m, "ArmR"), {{0.0f, 140.0f}, {0.12f, 60.0f}, {0.22f, -10.0f}, {0.5f, ARM_R_REST}});
    Keys(*c, Path(m, "Body"), {{0.0f, 6.0f}, {0.15f, -8.0f}, {0.5f, 0.0f}});
    return c;
}

// Shaking with laughter, both arms up.
AnimationClipPtr Laugh(const std::string& m) {
    auto c = std::make_shared<AnimationClip>("Laugh");
    c->SetWrapMode(WrapMode::Loop);
    Sway(*c, Path(m, "Body"), 0.35f, 5, 0);
    Sway(*c, Path(m, "Head"), 0.35f, 8, 12, 0.25f);
    Sway(*c, Path(m, "ArmR"), 0.7f, 15, 150);
    Sway(*c, Path(m, "ArmL"), 0.7f, 15, 150, 0.5f);
    return c;
}

// Head down, arms hanging.
AnimationClipPtr Sad(const std::string& m) {
    auto c = std::make_shared<AnimationClip>("Sad");
    c->SetWrapMode(WrapMode::Loop);
    Keys(*c, Path(m, "Head"), {{0.0f, -22.0f}, {1.5f, -26.0f}, {3.0f, -22.0f}});
    Keys(*c, Path(m, "Body"), {{0.0f, -6.0f}, {3.0f, -6.0f}});
    Keys(*c, Path(m, "ArmR"), {{0.0f, 2.0f}, {3.0f, 2.0f}});
    Keys(*c, Path(m, "ArmL"), {{0.0f, 4.0f}, {3.0f, 4.0f}});
    return c;
}

}  // namespace

std::shared_ptr<AnimatorController> MakeSantaController(const std::string& modelPath) {
    auto c = std::make_shared<AnimatorController>("Santa");
    const char* triggers[] = {"Idle", "Aim", "Throw", "Laugh", "Sad"};
    for (const char* t : triggers) c->AddTrigger(t);
    AnimatorLayer& base = c->AddLayer("Base");
    base.AddState("Idle", Idle(modelPath));
    base.AddState("Aim", Aim(modelPath));
    base.AddState("Throw", Throw(modelPath));
    base.AddState("Laugh", Laugh(modelPath));
    base.AddState("Sad", Sad(modelPath));
    // Aiming and throwing answer at once; the moods blend in.
    const float fades[] = {0.2f, 0.08f, 0.02f, 0.25f, 0.3f};
    for (int i = 0; i < 5; ++i) base.AddAnyStateTransition(i).When(triggers[i], ConditionMode::If).Duration(fades[i]);
    return c;
}

}  // namespace chimney::app
