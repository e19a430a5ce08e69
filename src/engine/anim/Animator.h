#pragma once
// The Animator: runs an AnimatorController on its object's hierarchy. Each update it moves
// every layer's state machine (times, transitions, state behaviours), samples the states'
// clips and blend trees, blends the layers by weight into the bound properties, fires the
// clips' events and runs the IK pass. Parameters, states and events are addressed by ids,
// StringToHash of their names, computed once by the caller.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/anim/AnimatorController.h"

namespace hearth {

class Transform;

enum class AnimatorUpdateMode : uint8_t {
    Normal,          // each frame, after the behaviours' updates, with the scaled step
    AnimatePhysics,  // each physics step, with the fixed step
    UnscaledTime,    // each frame with the unscaled step
};

enum class HumanBone : uint8_t {
    Hips, Spine, Chest, Neck, Head,
    LeftUpperLeg, LeftLowerLeg, LeftFoot, RightUpperLeg, RightLowerLeg, RightFoot,
    LeftUpperArm, LeftLowerArm, LeftHand, RightUpperArm, RightLowerArm, RightHand,
    Count
};
const char* HumanBoneName(HumanBone bone);

enum class AvatarIKGoal : uint8_t { LeftFoot, RightFoot, LeftHand, RightHand };

struct AnimatorStateInfo {
    int nameHash = 0;
    int tagHash = 0;
    float normalizedTime = 0;  // whole cycles plus the fraction of the current one
    float length = 0;          // seconds of one cycle at speed 1
    bool loop = false;
    float speed = 1;           // the state's speed times its speed parameter
    bool IsName(std::string_view name) const;
    bool IsTag(std::string_view tag) const;
};

// Implemented by behaviours that take clip events: the event names a method; return true
// when it was one of yours. AnimationEventMethods maps names to member functions.
class AnimationEventReceiver {
public:
    virtual ~AnimationEventReceiver() = default;
    virtual bool OnAnimationEvent(const AnimationEvent& event) = 0;
};

template <typename T>
class AnimationEventMethods {
public:
    using Method = void (T::*)(const AnimationEvent&);
    AnimationEventMethods& Add(std::string_view name, Method method);
    bool Call(T& self, const AnimationEvent& event) const {
        for (const auto& [hash, method] : _methods)
            if (hash == event.functionHash) {
                (self.*method)(event);
                return true;
            }
        return false;
    }

private:
    std::vector<std::pair<int, Method>> _methods;
};

class Animator final : public Component {
    HEARTH_COMPONENT(Animator)

public:
    Animator();
    ~Animator() override;

    // A stable 32-bit hash of a name (FNV-1a); the id of parameters, states, tags, events.
    static int StringToHash(std::string_view name);

    void SetController(AnimatorControllerPtr controller);
    const AnimatorControllerPtr& Controller() const { return _controller; }
    bool IsInitialized() const { return _bound; }

    // Parameters. An id the controller does not have, or of another type, logs a warning
    // once per id and is ignored (reads give 0 / false).
    void SetFloat(int id, float value);
    void SetFloat(std::string_view name, float value) { SetFloat(StringToHash(name), value); }
    float GetFloat(int id) const;
    float GetFloat(std::string_view name) const { return GetFloat(StringToHash(name)); }
    void SetInteger(int id, int value);
    void SetInteger(std::string_view name, int value) { SetInteger(StringToHash(name), value); }
    int GetInteger(int id) const;
    int GetInteger(std::string_view name) const { return GetInteger(StringToHash(name)); }
    void SetBool(int id, bool value);
    void SetBool(std::string_view name, bool value) { SetBool(StringToHash(name), value); }
    bool GetBool(int id) const;  // bools and triggers
    bool GetBool(std::string_view name) const { return GetBool(StringToHash(name)); }
    // A trigger stays set until a transition that tests it is taken.
    void SetTrigger(int id);
    void SetTrigger(std::string_view name) { SetTrigger(StringToHash(name)); }
    void ResetTrigger(int id);
    void ResetTrigger(std::string_view name) { ResetTrigger(StringToHash(name)); }
    bool HasParameter(int id) const { return ParameterIndex(id) >= 0; }

    // States. Play switches at the next update; layer -1 means the first layer that has the
    // state; normalizedTime NaN keeps the time when the state is already playing, else 0.
    // An unknown state logs a warning and changes nothing.
    static constexpr float KEEP_TIME = std::numeric_limits<float>::quiet_NaN();
    void Play(int stateHash, int layer = -1, float normalizedTime = KEEP_TIME);
    void Play(std::string_view state, int layer = -1, float normalizedTime = KEEP_TIME) {
        Play(StringToHash(state), layer, normalizedTime);
    }
    // A cross-fade from whatever plays now; the duration in lengths of the current state.
    void CrossFade(int stateHash, float normalizedDuration, int layer = -1, float normalizedOffset = KEEP_TIME);
    void CrossFade(std::string_view state, float normalizedDuration, int layer = -1,
                   float normalizedOffset = KEEP_TIME) {
        CrossFade(StringToHash(state), normalizedDuration, layer, normalizedOffset);
    }
    void CrossFadeInFixedTime(int stateHash, float seconds, int layer = -1, float normalizedOffset = KEEP_TIME);
    void CrossFadeInFixedTime(std::string_view state, float seconds, int layer = -1,
                              float normalizedOffset = KEEP_TIME) {
        CrossFadeInFixedTime(StringToHash(state), seconds, layer, normalizedOffset);
    }
    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    AnimatorStateInfo GetNextAnimatorStateInfo(int layer) const;  // empty outside transitions
    bool IsInTransition(int layer) const;

    int LayerCount() const;
    int GetLayerIndex(std::string_view name) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // the first layer always weighs 1

    float Speed() const { return _speed; }
    void SetSpeed(float speed) { _speed = speed; }
    AnimatorUpdateMode UpdateMode() const { return _updateMode; }
    void SetUpdateMode(AnimatorUpdateMode mode);
    // Root motion is not extracted: curves on the object itself move it like any other.
    bool ApplyRootMotion() const { return false; }

    // Evaluates now with the given step (the engine calls it in its phase). A call from
    // within its own state behaviours, events or IK pass does nothing.
    void Update(float deltaTime);
    // Binds the controller's curves to the hierarchy again (after the hierarchy changed) and
    // restarts every layer in its default state; parameters keep their values.
    void Rebind();

    // Humanoid mapping for IK: a path below the object per bone; an empty path looks for a
    // descendant named like the bone ("LeftUpperLeg").
    void SetHumanBonePath(HumanBone bone, std::string path);
    Transform* GetBoneTransform(HumanBone bone) const;

    // The IK pass (layers with ikPass): behaviours of this object get OnAnimatorIK(layer)
    // and set goals; weights start at 0 and goals at the animated pose in every pass.
    // An IK rotation is the end bone's frame in the character's axes (forward +z, up +y).
    void SetIKPosition(AvatarIKGoal goal, const Vector3& position);
    Vector3 GetIKPosition(AvatarIKGoal goal) const;
    void SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation);
    Quaternion GetIKRotation(AvatarIKGoal goal) const;
    void SetIKPositionWeight(AvatarIKGoal goal, float weight);
    float GetIKPositionWeight(AvatarIKGoal goal) const;
    void SetIKRotationWeight(AvatarIKGoal goal, float weight);
    float GetIKRotationWeight(AvatarIKGoal goal) const;
    void SetLookAtPosition(const Vector3& position);
    // weight scales all; body turns the chest (or spine), head the head; clamp 0 lets the
    // head turn freely, 1 not at all (0.5: up to 90 degrees).
    void SetLookAtWeight(float weight, float bodyWeight = 0, float headWeight = 1, float eyesWeight = 0,
                         float clampWeight = 0.5f);
    // The direction the character looks along with head and chest at rest, in the object's own
    // axes: forward (+z) by default; a model built facing +x says so here.
    const Vector3& LookAxis() const { return _lookAxis; }
    void SetLookAxis(const Vector3& axis);

    void DeclareFields(FieldList& f) override;

protected:
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class AnimatorSystem;
    struct Impl;
    struct UpdatePass;  // one update's steps (Animator.cpp)
    int ParameterIndex(int id) const;
    void WarnParameter(int id, const char* what) const;
    void RequestState(int stateHash, int layer, float offset, float duration, bool fixed);

    AnimatorControllerPtr _controller;
    float _speed = 1;
    AnimatorUpdateMode _updateMode = AnimatorUpdateMode::Normal;
    Vector3 _lookAxis{0, 0, 1};
    std::array<std::string, static_cast<size_t>(HumanBone::Count)> _humanBonePaths;

    bool _bound = false;
    bool _registered = false;
    std::unique_ptr<Impl> _impl;  // bindings, layer states, parameter values, IK goals
};

template <typename T>
AnimationEventMethods<T>& AnimationEventMethods<T>::Add(std::string_view name, Method method) {
    _methods.emplace_back(Animator::StringToHash(name), method);
    return *this;
}

}  // namespace hearth
