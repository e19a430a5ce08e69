#include "engine/anim/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/Behaviour.h"
#include "engine/Log.h"
#include "engine/anim/AnimatorSystem.h"
#include "engine/anim/IK.h"
#include "engine/render/Renderer.h"

namespace hearth {

namespace {

// Goals are stored as left foot, right foot, left hand, right hand. ENDS in Rebind and CHAINS in
// Update use that order, and the IK setters index by the number of the AvatarIKGoal, so all of
// them must agree.
constexpr int GOALS = 4;

// Values of all kinds travel through the blending as a Vector4. Int and Bool become floats in x
// and are turned back only when they are written.
enum class SlotKind : uint8_t { Position, Rotation, Scale, Float, Int, Bool, Color, MaterialFloat, MaterialColor };

// Rebind compares this with the component count of a curve and leaves the curve unbound if they
// differ. The kinds not named here hold a single value in x.
int SlotComponents(SlotKind k) {
    switch (k) {
        case SlotKind::Position:
        case SlotKind::Scale: return 3;
        case SlotKind::Rotation:
        case SlotKind::Color:
        case SlotKind::MaterialColor: return 4;
        default: return 1;
    }
}

template <typename T>
const FieldOps* OpsOf() {
    // Declares a throwaway field of type T to get the ops pointer the field list assigns to that
    // type. Rebind compares these pointers by address to learn a field's type, which needs one ops
    // object for each type.
    T probe{};
    FieldList list;
    list("probe", probe);
    return list.Fields()[0].ops;
}

Vector4 Nlerp(const Vector4& a, Vector4 b, float t) {
    // A quaternion and its negative are the same rotation. Flipping b when the dot product is
    // negative makes the blend take the shorter way round.
    if (glm::dot(a, b) < 0) b = -b;
    Vector4 r = a + (b - a) * t;
    float len = glm::length(r);
    // Opposite inputs can cancel to length zero, and dividing by that would give NaN, so a is
    // kept.
    return len > 0 ? r / len : a;
}

}  // namespace

// The table is indexed by the enum's value, so its order must follow HumanBone. Rebind also
// searches for scene objects by exactly these names, which makes them part of how a rig is
// matched.
const char* HumanBoneName(HumanBone bone) {
    static constexpr const char* NAMES[] = {"Hips",          "Spine",         "Chest",        "Neck",
                                            "Head",          "LeftUpperLeg",  "LeftLowerLeg", "LeftFoot",
                                            "RightUpperLeg", "RightLowerLeg", "RightFoot",    "LeftUpperArm",
                                            "LeftLowerArm",  "LeftHand",      "RightUpperArm", "RightLowerArm",
                                            "RightHand"};
    auto i = static_cast<size_t>(bone);
    return i < std::size(NAMES) ? NAMES[i] : "";
}

bool AnimatorStateInfo::IsName(std::string_view name) const { return nameHash == Animator::StringToHash(name); }
bool AnimatorStateInfo::IsTag(std::string_view tag) const { return tagHash == Animator::StringToHash(tag); }

// 32-bit FNV-1a over the bytes of the name. The cast to uint8_t stops characters above 127 from
// being sign-extended where char is signed, which would change the hash from platform to platform.
// Names are matched by hash alone, so two names with the same hash cannot be told apart.
int Animator::StringToHash(std::string_view name) {
    uint32_t h = 2166136261u;
    for (char c : name) {
        h ^= static_cast<uint8_t>(c);
        h *= 16777619u;
    }
    return static_cast<int>(h);
}

// ---------------------------------------------------------------------------------------------

struct Animator::Impl {
    // One animated value. Curves of different clips that target the same value share a slot, which
    // is what lets states and layers blend on it. The kind decides which members are in use:
    // transform kinds are written through BoundTransform, material kinds through material and
    // propertyId, the others through field.
    struct Slot {
        SlotKind kind;
        int transform = -1;    // index into transforms (transform slots)
        Ref<Component> owner;  // field and material slots: the component holding the value
        // Points into the component held by owner, so owner must be checked before each write.
        void* field = nullptr;
        MaterialPtr material;  // material slots: the renderer's own material
        int propertyId = 0;
        std::string path, component, property;
        // The value found on the object when it was bound. It stands in for whatever part of the
        // blend no clip covers.
        Vector4 defaultValue{0};
    };
    // One entry for each animated path. The three numbers are indices into slots, or -1 where that
    // part of the transform is not animated and must be left alone.
    struct BoundTransform {
        Ref<Transform> transform;
        std::string path;
        int position = -1, rotation = -1, scale = -1;
    };
    // One entry for each distinct clip, however many states play it. The vectors run parallel to
    // the clip's curves and events, so a clip must not gain or lose any while it is bound.
    struct ClipBinding {
        // Not owned: the controller keeps the clip alive, which is why Update holds on to the
        // controller.
        const AnimationClip* clip = nullptr;
        std::vector<int> slots;    // per curve; -1 when unbound
        std::vector<int> cursors;  // per curve
        std::vector<uint8_t> warnedEvents;
    };
    // What one state needs for this animator alone. children and childWeights run parallel to the
    // children of the state's blend tree; a child without a clip has the binding -1, so the
    // positions still match.
    struct StateRuntime {
        int clip = -1;                  // clip binding
        std::vector<int> children;      // blend tree children's bindings
        std::vector<float> childWeights;
        std::vector<std::unique_ptr<StateMachineBehaviour>> behaviours;
    };
    struct Layer {
        float weight = 1;
        int current = -1;
        // Times count cycles, not seconds, and are not wrapped: 2.5 is the middle of the third
        // cycle. The span from prevTime to time decides which events fire and which exit times
        // were passed.
        float time = 0, prevTime = 0;
        bool currentFresh = true;  // entered this update: events at its start time fire
        // -1 means no cross-fade is under way; otherwise the layer blends from current to this
        // state.
        int next = -1;
        float nextTime = 0, nextPrevTime = 0;
        bool nextFresh = true;
        // Both in seconds, unlike the state times.
        float elapsed = 0, duration = 0;
        // A Play / CrossFade asked for, applied at the next update.
        bool pending = false;
        int pendingState = -1;
        float pendingOffset = 0;
        float pendingDuration = 0;
        bool pendingFixed = true;
        std::vector<StateRuntime> states;
        std::vector<uint8_t> allowed;  // per slot: inside the layer's mask
    };
    struct Param {
        int id;
        AnimatorParameterType type;
        float f;
        int i;
        bool b;
    };
    enum class HookKind : uint8_t { Enter, Update, Exit };
    // A state callback noted while the state machines run and called once the pose is written. The
    // info is a snapshot from the moment of queueing, as the layer may have moved on by then.
    struct Hook {
        HookKind kind;
        int layer;
        int state;
        AnimatorStateInfo info;
    };
    // The event points into the clip and the binding into clips, so neither may be used after a
    // rebind.
    struct FiredEvent {
        const AnimationEvent* event;
        ClipBinding* binding;
        int index;
    };
    struct Goal {
        Vector3 position{0};
        Quaternion rotation{1, 0, 0, 0};
        float positionWeight = 0, rotationWeight = 0;
        Quaternion endOffset{1, 0, 0, 0};  // end bone rotation in the character's frame at bind
    };

    std::vector<Slot> slots;
    std::vector<BoundTransform> transforms;
    std::vector<ClipBinding> clips;
    std::vector<Layer> layers;
    std::vector<Layer> retired;
    std::vector<Param> params;
    // One entry for each slot. accum and accumWeight gather the weighted samples of a single layer
    // and are cleared between layers; finalValue holds the pose over the layers done so far.
    std::vector<Vector4> accum, finalValue;
    std::vector<float> accumWeight;
    std::vector<Hook> hooks;
    std::vector<FiredEvent> events;
    std::vector<int> warnedIds;
    bool eventOverflowWarned = false;

    std::array<Ref<Transform>, static_cast<size_t>(HumanBone::Count)> bones;
    std::array<Goal, GOALS> goals;
    Vector3 lookAtPosition{0};
    float lookWeight = 0, lookBody = 0, lookHead = 1, lookEyes = 0, lookClamp = 0.5f;
    Vector3 headLocalForward{0, 0, 1};
    Vector3 chestLocalForward{0, 0, 1};
    // The character's frame in the head's and chest's own at rest (for another look axis).
    Quaternion headFromRoot{1, 0, 0, 0}, chestFromRoot{1, 0, 0, 0};
    bool anyIkLayer = false;
    bool updating = false;
    int generation = 0;  // changes on every bind: hooks queued before a rebind are dropped

    int FindSlot(SlotKind kind, const std::string& path, const std::string& component,
                 const std::string& property) const {
        for (size_t i = 0; i < slots.size(); ++i)
            if (slots[i].kind == kind && slots[i].path == path && slots[i].component == component &&
                slots[i].property == property)
                return static_cast<int>(i);
        return -1;
    }
};

Animator::Animator() : _impl(std::make_unique<Impl>()) {}
Animator::~Animator() = default;

void Animator::DeclareFields(FieldList& f) {
    f("_controller", _controller)("_speed", _speed)("_updateMode", _updateMode)("_humanBonePaths", _humanBonePaths);
    f("_lookAxis", _lookAxis);
}

int Animator::LayerCount() const { return static_cast<int>(_impl->layers.size()); }

// Binds at once, even while disabled, so parameters of the new controller can be set straight
// after this call.
void Animator::SetController(AnimatorControllerPtr controller) {
    _controller = std::move(controller);
    _bound = false;
    Rebind();
}

void Animator::SetUpdateMode(AnimatorUpdateMode mode) { _updateMode = mode; }

// Usually bound already through SetController; a controller that came in through the declared
// fields is bound here.
void Animator::OnEnabled() {
    if (!_bound) Rebind();
    Engine::RequireSubsystem<AnimatorSystem>().Add(this);
    _registered = true;
}

// The registered flag keeps Remove from being called without an Add before it.
void Animator::OnDisabled() {
    if (_registered)
        if (auto* system = Engine::GetSubsystem<AnimatorSystem>()) system->Remove(this);
    _registered = false;
}

// ---------------------------------------------------------------------------------------------
// Binding

void Animator::Rebind() {
    Impl& m = *_impl;
    ++m.generation;
    m.slots.clear();
    m.transforms.clear();
    m.clips.clear();
    // A state behaviour may rebind from its own hook: its layer (and it) live on until the
    // next update begins.
    for (auto& l : m.layers) m.retired.push_back(std::move(l));
    m.layers.clear();
    m.hooks.clear();
    m.events.clear();
    _bound = false;
    Transform* root = GetTransform();
    if (!root) return;

    // Parameters keep values the caller set before a rebind.
    std::vector<Impl::Param> old = std::move(m.params);
    m.params.clear();
    if (_controller)
        for (const AnimatorParameter& p : _controller->Parameters()) {
            Impl::Param v{p.id, p.type, p.defaultFloat, p.defaultInt, p.defaultBool};
            for (const Impl::Param& o : old)
                if (o.id == p.id && o.type == p.type) v = o;
            m.params.push_back(v);
        }

    // Humanoid bones (IK): the set path, else a descendant named like the bone.
    for (size_t b = 0; b < m.bones.size(); ++b) {
        Transform* t = nullptr;
        if (!_humanBonePaths[b].empty()) {
            t = root->Find(_humanBonePaths[b]);
            if (!t)
                Log::Warning("Animator on '" + GetSceneObject()->GetName() + "': no bone at '" +
                             _humanBonePaths[b] + "' for " + HumanBoneName(static_cast<HumanBone>(b)));
        } else {
            std::vector<Transform*> stack(root->Children().begin(), root->Children().end());
            const char* name = HumanBoneName(static_cast<HumanBone>(b));
            while (!stack.empty() && !t) {
                Transform* c = stack.back();
                stack.pop_back();
                if (c->GetSceneObject()->GetName() == name) t = c;
                for (Transform* g : c->Children()) stack.push_back(g);
            }
        }
        m.bones[b] = Ref<Transform>(t);
    }

    if (!_controller) return;

    const FieldOps* floatOps = OpsOf<float>();
    const FieldOps* intOps = OpsOf<int>();
    const FieldOps* boolOps = OpsOf<bool>();
    const FieldOps* colorOps = OpsOf<Color>();

    auto transformIndex = [&](const std::string& path) -> int {
        for (size_t i = 0; i < m.transforms.size(); ++i)
            if (m.transforms[i].path == path) return static_cast<int>(i);
        Transform* t = path.empty() ? root : root->Find(path);
        if (!t) return -1;
        m.transforms.push_back(Impl::BoundTransform{Ref<Transform>(t), path});
        return static_cast<int>(m.transforms.size()) - 1;
    };

    auto bindCurve = [&](const ClipCurve& c, const AnimationClip& clip) -> int {
        SlotKind kind;
        switch (c.target) {
            case CurveTarget::LocalPosition: kind = SlotKind::Position; break;
            case CurveTarget::LocalRotation: kind = SlotKind::Rotation; break;
            case CurveTarget::LocalScale: kind = SlotKind::Scale; break;
            case CurveTarget::MaterialFloat: kind = SlotKind::MaterialFloat; break;
            case CurveTarget::MaterialColor: kind = SlotKind::MaterialColor; break;
            default: kind = SlotKind::Float; break;
        }
        const std::string& component = c.target == CurveTarget::ComponentField ? c.component : std::string();
        // Field kinds are found by the field's type below; look for any kind on that field.
        for (size_t i = 0; i < m.slots.size(); ++i) {
            const Impl::Slot& s = m.slots[i];
            bool fieldKind = s.kind == SlotKind::Float || s.kind == SlotKind::Int || s.kind == SlotKind::Bool ||
                             s.kind == SlotKind::Color;
            if (s.path == c.path && s.component == component && s.property == c.property &&
                (s.kind == kind || (c.target == CurveTarget::ComponentField && fieldKind)))
                return static_cast<int>(i);
        }
        int ti = transformIndex(c.path);
        if (ti < 0) {
            Log::Warning("Animator on '" + GetSceneObject()->GetName() + "': clip '" + clip.Name() +
                         "' animates '" + c.path + "', which is not below the object");
            return -1;
        }
        Transform* t = m.transforms[static_cast<size_t>(ti)].transform.Get();
        Impl::Slot slot{kind};
        slot.transform = ti;
        slot.path = c.path;
        slot.component = component;
        slot.property = c.property;
        switch (kind) {
            case SlotKind::Position: slot.defaultValue = Vector4(t->LocalPosition(), 0); break;
            case SlotKind::Scale: slot.defaultValue = Vector4(t->LocalScale(), 0); break;
            case SlotKind::Rotation: {
                Quaternion q = t->LocalRotation();
                slot.defaultValue = Vector4(q.x, q.y, q.z, q.w);
                break;
            }
            case SlotKind::MaterialFloat:
            case SlotKind::MaterialColor: {
                // The renderer's own copy of its material: shared materials never change.
                auto* renderer = t->GetSceneObject()->GetComponent<Renderer>();
                if (!renderer) {
                    Log::Warning("Animator on '" + GetSceneObject()->GetName() + "': clip '" + clip.Name() +
                                 "' animates material property '" + c.property + "' at '" + c.path +
                                 "', where there is no renderer");
                    return -1;
                }
                slot.owner = Ref<Component>(renderer);
                slot.material = renderer->GetMaterial();
                slot.propertyId = Shader::PropertyToID(c.property);
                if (kind == SlotKind::MaterialFloat) {
                    slot.defaultValue.x = slot.material->GetFloat(slot.propertyId);
                } else {
                    Color col = slot.material->GetColor(slot.propertyId);
                    slot.defaultValue = Vector4(col.r, col.g, col.b, col.a);
                }
                break;
            }
            default: {
                // A component field: found by type name and field name, typed by its field entry.
                Component* owner = nullptr;
                void* ptr = nullptr;
                for (const auto& comp : t->GetSceneObject()->Components()) {
                    if (comp->IsDestroyed() || c.component != comp->TypeName()) continue;
                    FieldList fields;
                    comp->DeclareFields(fields);
                    for (const Field& f : fields.Fields())
                        if (c.property == f.name) {
                            if (f.ops == floatOps) slot.kind = SlotKind::Float;
                            else if (f.ops == intOps) slot.kind = SlotKind::Int;
                            else if (f.ops == boolOps) slot.kind = SlotKind::Bool;
                            else if (f.ops == colorOps) slot.kind = SlotKind::Color;
                            else break;
                            owner = comp.get();
                            ptr = f.ptr;
                        }
                    if (owner) break;
                }
                if (!owner) {
                    Log::Warning("Animator on '" + GetSceneObject()->GetName() + "': clip '" + clip.Name() +
                                 "' animates " + c.component + "." + c.property + " at '" + c.path +
                                 "', which is no float, int, bool or colour setting there");
                    return -1;
                }
                if (SlotComponents(slot.kind) != c.curve.Components()) {
                    Log::Warning("Animator: curve for " + c.component + "." + c.property + " has " +
                                 std::to_string(c.curve.Components()) + " components");
                    return -1;
                }
                slot.owner = Ref<Component>(owner);
                slot.field = ptr;
                switch (slot.kind) {
                    case SlotKind::Float: slot.defaultValue.x = *static_cast<float*>(ptr); break;
                    case SlotKind::Int: slot.defaultValue.x = static_cast<float>(*static_cast<int*>(ptr)); break;
                    case SlotKind::Bool: slot.defaultValue.x = *static_cast<bool*>(ptr) ? 1.0f : 0.0f; break;
                    default: {
                        const Color& col = *static_cast<Color*>(ptr);
                        slot.defaultValue = Vector4(col.r, col.g, col.b, col.a);
                    }
                }
            }
        }
        if (SlotComponents(slot.kind) != c.curve.Components()) {
            Log::Warning("Animator: clip '" + clip.Name() + "' has a curve of " +
                         std::to_string(c.curve.Components()) + " components for '" + c.path + "'");
            return -1;
        }
        m.slots.push_back(slot);
        int si = static_cast<int>(m.slots.size()) - 1;
        Impl::BoundTransform& bt = m.transforms[static_cast<size_t>(ti)];
        if (kind == SlotKind::Position) bt.position = si;
        if (kind == SlotKind::Rotation) bt.rotation = si;
        if (kind == SlotKind::Scale) bt.scale = si;
        return si;
    };

    auto clipIndex = [&](const AnimationClipPtr& clip) -> int {
        if (!clip) return -1;
        for (size_t i = 0; i < m.clips.size(); ++i)
            if (m.clips[i].clip == clip.get()) return static_cast<int>(i);
        Impl::ClipBinding b;
        b.clip = clip.get();
        for (const ClipCurve& c : clip->Curves()) b.slots.push_back(bindCurve(c, *clip));
        b.cursors.assign(b.slots.size(), 0);
        b.warnedEvents.assign(clip->Events().size(), 0);
        m.clips.push_back(std::move(b));
        return static_cast<int>(m.clips.size()) - 1;
    };

    for (const AnimatorLayer& layer : _controller->Layers()) {
        Impl::Layer l;
        l.weight = m.layers.empty() ? 1.0f : Clamp01(layer.defaultWeight);
        for (const AnimatorState& s : layer.states) {
            Impl::StateRuntime r;
            r.clip = clipIndex(s.clip);
            if (s.tree)
                for (const BlendTree1D::Child& c : s.tree->children) r.children.push_back(clipIndex(c.clip));
            r.childWeights.assign(r.children.size(), 0.0f);
            for (const auto& make : s.behaviours)
                if (auto b = make()) r.behaviours.push_back(std::move(b));
            auto warnInvalid = [&](const AnimatorTransition& t) {
                if (!t.hasExitTime && t.conditions.empty())
                    Log::Warning("Animator: a transition from '" + s.name +
                                 "' has neither conditions nor an exit time and is never taken");
            };
            for (const AnimatorTransition& t : s.transitions) warnInvalid(t);
            l.states.push_back(std::move(r));
        }
        m.anyIkLayer = m.anyIkLayer || layer.ikPass;
        m.layers.push_back(std::move(l));
    }
    // Masks, once all slots are known.
    for (size_t li = 0; li < m.layers.size(); ++li) {
        const AnimatorLayer& layer = _controller->Layers()[li];
        std::vector<uint8_t>& allowed = m.layers[li].allowed;
        allowed.assign(m.slots.size(), layer.mask.empty() ? 1 : 0);
        if (!layer.mask.empty())
            for (size_t s = 0; s < m.slots.size(); ++s)
                for (const std::string& p : layer.mask)
                    if (m.slots[s].path == p) allowed[s] = 1;
    }

    m.accum.assign(m.slots.size(), Vector4(0));
    m.finalValue.assign(m.slots.size(), Vector4(0));
    m.accumWeight.assign(m.slots.size(), 0.0f);
    m.hooks.reserve(m.layers.size() * 8 + 8);
    m.events.reserve(64);

    // The look direction of head and chest, and each end bone in the character's frame.
    Quaternion rootRot = root->Rotation();
    if (Transform* head = GetBoneTransform(HumanBone::Head)) m.headFromRoot = glm::inverse(head->Rotation()) * rootRot;
    HumanBone chestBone = GetBoneTransform(HumanBone::Chest) ? HumanBone::Chest : HumanBone::Spine;
    if (Transform* chest = GetBoneTransform(chestBone)) m.chestFromRoot = glm::inverse(chest->Rotation()) * rootRot;
    m.headLocalForward = m.headFromRoot * _lookAxis;
    m.chestLocalForward = m.chestFromRoot * _lookAxis;
    static constexpr HumanBone ENDS[GOALS] = {HumanBone::LeftFoot, HumanBone::RightFoot, HumanBone::LeftHand,
                                              HumanBone::RightHand};
    for (int g = 0; g < GOALS; ++g)
        if (Transform* end = GetBoneTransform(ENDS[g]))
            m.goals[static_cast<size_t>(g)].endOffset = glm::inverse(rootRot) * end->Rotation();
    _bound = true;
}

// Rebinds the whole animator, since bones are looked up only there. That drops the running states,
// so paths are best set before playing starts.
void Animator::SetHumanBonePath(HumanBone bone, std::string path) {
    if (bone >= HumanBone::Count) return;
    _humanBonePaths[static_cast<size_t>(bone)] = std::move(path);
    if (_bound || _controller) Rebind();
}

Transform* Animator::GetBoneTransform(HumanBone bone) const {
    if (bone >= HumanBone::Count) return nullptr;
    return _impl->bones[static_cast<size_t>(bone)].Get();
}

// ---------------------------------------------------------------------------------------------
// Parameters

int Animator::ParameterIndex(int id) const {
    const auto& p = _impl->params;
    for (size_t i = 0; i < p.size(); ++i)
        if (p[i].id == id) return static_cast<int>(i);
    return -1;
}

// Warns once for each id, as a script may repeat the same call every frame. Rebinding does not
// clear the list, so an id stays silent for the life of the animator. The number is replaced by
// the name when the controller knows it.
void Animator::WarnParameter(int id, const char* what) const {
    auto& warned = _impl->warnedIds;
    if (std::find(warned.begin(), warned.end(), id) != warned.end()) return;
    warned.push_back(id);
    std::string name = std::to_string(id);
    if (_controller)
        for (const AnimatorParameter& p : _controller->Parameters())
            if (p.id == id) name = "'" + p.name + "'";
    Log::Warning("Animator on '" + (GetSceneObject() ? GetSceneObject()->GetName() : std::string()) +
                 "': parameter " + name + " " + what);
}

// Declares index and p in the calling method, so it can be used once in each. onMissing has to
// leave the method, because the last line indexes params without a further check.
#define HEARTH_PARAM(id, TYPE, onMissing)                                          \
    int index = ParameterIndex(id);                                                \
    if (index < 0 || _impl->params[static_cast<size_t>(index)].type != (TYPE)) {   \
        WarnParameter(id, index < 0 ? "does not exist" : "is of another type");    \
        onMissing;                                                                 \
    }                                                                              \
    Impl::Param& p = _impl->params[static_cast<size_t>(index)];

// NaN and infinity are dropped and the old value stays, since a NaN would spread through blend
// weights and speeds into the pose.
void Animator::SetFloat(int id, float value) {
    HEARTH_PARAM(id, AnimatorParameterType::Float, return);
    if (std::isfinite(value)) p.f = value;
}
float Animator::GetFloat(int id) const {
    HEARTH_PARAM(id, AnimatorParameterType::Float, return 0.0f);
    return p.f;
}
void Animator::SetInteger(int id, int value) {
    HEARTH_PARAM(id, AnimatorParameterType::Int, return);
    p.i = value;
}
int Animator::GetInteger(int id) const {
    HEARTH_PARAM(id, AnimatorParameterType::Int, return 0);
    return p.i;
}
void Animator::SetBool(int id, bool value) {
    HEARTH_PARAM(id, AnimatorParameterType::Bool, return);
    p.b = value;
}
// Reads triggers as well as bools, which is why it does not use the macro with its single type.
bool Animator::GetBool(int id) const {
    int index = ParameterIndex(id);
    if (index < 0 || _impl->params[static_cast<size_t>(index)].type == AnimatorParameterType::Float ||
        _impl->params[static_cast<size_t>(index)].type == AnimatorParameterType::Int) {
        WarnParameter(id, index < 0 ? "does not exist" : "is of another type");
        return false;
    }
    return _impl->params[static_cast<size_t>(index)].b;
}
// The trigger stays set until a transition that names it is taken or ResetTrigger is called; a
// rebind keeps it too.
void Animator::SetTrigger(int id) {
    HEARTH_PARAM(id, AnimatorParameterType::Trigger, return);
    p.b = true;
}
void Animator::ResetTrigger(int id) {
    HEARTH_PARAM(id, AnimatorParameterType::Trigger, return);
    p.b = false;
}
#undef HEARTH_PARAM

// ---------------------------------------------------------------------------------------------
// States

void Animator::RequestState(int stateHash, int layer, float offset, float duration, bool fixed) {
    // Only notes the request; the next Update carries it out. This lets hooks and events ask for a
    // state while an update is running.
    if (!_bound) Rebind();
    if (!_controller) {
        Log::Warning("Animator on '" + GetSceneObject()->GetName() + "' has no controller");
        return;
    }
    const auto& layers = _controller->Layers();
    // A negative layer searches all of them, and the first one with the state gets the request:
    // with three layers the range is 0 to 2. A layer past the end gives an empty loop and so the
    // warning below.
    int first = layer < 0 ? 0 : layer, last = layer < 0 ? static_cast<int>(layers.size()) - 1 : layer;
    for (int l = first; l <= last && l < static_cast<int>(layers.size()); ++l) {
        int s = layers[static_cast<size_t>(l)].FindState(stateHash);
        if (s < 0) continue;
        Impl::Layer& L = _impl->layers[static_cast<size_t>(l)];
        // There is one request for each layer, so a later call before the next update replaces an
        // earlier one.
        L.pending = true;
        L.pendingState = s;
        L.pendingOffset = offset;
        // A duration that is not finite or is below zero becomes 0, which Update treats as a cut.
        L.pendingDuration = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
        L.pendingFixed = fixed;
        return;
    }
    Log::Warning("Animator on '" + GetSceneObject()->GetName() + "': no state " + std::to_string(stateHash) +
                 (layer < 0 ? std::string() : " in layer " + std::to_string(layer)));
}

// A cross-fade of no duration, which Update carries out as a cut. normalizedTime counts cycles, so
// 0.5 starts halfway through.
void Animator::Play(int stateHash, int layer, float normalizedTime) {
    RequestState(stateHash, layer, normalizedTime, 0, true);
}
// The duration is a fraction of the current state's length: 0.25 in a state of 2 seconds fades for
// 0.5 seconds.
void Animator::CrossFade(int stateHash, float normalizedDuration, int layer, float normalizedOffset) {
    RequestState(stateHash, layer, normalizedOffset, normalizedDuration, false);
}
// As CrossFade, but with the duration in seconds; the offset is still in cycles.
void Animator::CrossFadeInFixedTime(int stateHash, float seconds, int layer, float normalizedOffset) {
    RequestState(stateHash, layer, normalizedOffset, seconds, true);
}

namespace {

// The length of one cycle of a state at speed 1, and the blend tree's child weights.
float StateLength(const AnimatorState& s, const std::vector<float>* weights) {
    if (s.clip) return s.clip->Length();
    if (s.tree && weights) {
        // The children's lengths averaged by weight: clips of 1 and 2 seconds at 0.25 and 0.75
        // give 1.75. A time scale of 2 halves a child's share, a negative one counts by its size,
        // and 0 is taken as 1 to avoid dividing by it.
        float len = 0;
        for (size_t i = 0; i < s.tree->children.size(); ++i) {
            const auto& c = s.tree->children[i];
            if (c.clip && (*weights)[i] > 0)
                len += (*weights)[i] * c.clip->Length() / (c.timeScale != 0 ? std::abs(c.timeScale) : 1.0f);
        }
        return len;
    }
    return 0;
}

// Spreads a weight of 1 over the two children whose thresholds enclose the value, or gives it all
// to the first or last child outside their range. The children must be sorted by rising threshold,
// and w must have one entry for each child.
void TreeWeights(const BlendTree1D& tree, float value, std::vector<float>& w) {
    const auto& ch = tree.children;
    std::fill(w.begin(), w.end(), 0.0f);
    if (ch.empty()) return;
    // Written as a negation so that NaN, which compares false with everything, also ends at the
    // first child.
    if (!(value > ch.front().threshold)) {
        w.front() = 1;
        return;
    }
    if (value >= ch.back().threshold) {
        w.back() = 1;
        return;
    }
    for (size_t i = 0; i + 1 < ch.size(); ++i) {
        float a = ch[i].threshold, b = ch[i + 1].threshold;
        if (value >= a && value < b) {
            // With thresholds 0, 2 and 6 and a value of 3, the second pair matches and t = (3 - 2)
            // / 4 = 0.25, so the weights become 0, 0.75 and 0.25.
            float t = b > a ? (value - a) / (b - a) : 1.0f;
            w[i] = 1 - t;
            w[i + 1] = t;
            return;
        }
    }
}

}  // namespace

int Animator::GetLayerIndex(std::string_view name) const {
    if (!_controller) return -1;
    const auto& layers = _controller->Layers();
    for (size_t i = 0; i < layers.size(); ++i)
        if (layers[i].name == name) return static_cast<int>(i);
    return -1;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return 0;
    return _impl->layers[static_cast<size_t>(layer)].weight;
}

// Layer 0 is refused along with layers out of range, because the base layer has to stay at full
// weight.
void Animator::SetLayerWeight(int layer, float weight) {
    if (layer <= 0 || layer >= LayerCount() || !std::isfinite(weight)) return;
    _impl->layers[static_cast<size_t>(layer)].weight = Clamp01(weight);
}

// True only while two states are blending. A cross-fade that was asked for but not yet picked up
// by Update does not count.
bool Animator::IsInTransition(int layer) const {
    if (layer < 0 || layer >= LayerCount()) return false;
    return _impl->layers[static_cast<size_t>(layer)].next >= 0;
}

namespace {
// Builds the public description of a state. time is in cycles, and weights are the state's current
// blend tree weights, without which the length of a tree cannot be worked out.
AnimatorStateInfo MakeInfo(const AnimatorController& c, const Animator& a, int layer, int state, float time,
                           const std::vector<float>* weights) {
    AnimatorStateInfo info;
    if (state < 0) return info;
    const AnimatorState& s = c.Layers()[static_cast<size_t>(layer)].states[static_cast<size_t>(state)];
    info.nameHash = s.nameHash;
    info.tagHash = s.tag.empty() ? 0 : Animator::StringToHash(s.tag);
    info.normalizedTime = time;
    info.length = StateLength(s, weights);
    // A blend tree counts as looping if its first child does; the exit time test in Update uses
    // the same rule.
    info.loop = s.clip ? s.clip->IsLooping()
                       : (s.tree && !s.tree->children.empty() && s.tree->children.front().clip &&
                          s.tree->children.front().clip->IsLooping());
    info.speed = s.speed * (s.speedParameter && a.HasParameter(s.speedParameter) ? a.GetFloat(s.speedParameter) : 1.0f);
    return info;
}
}  // namespace

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    if (!_controller || layer < 0 || layer >= LayerCount()) return {};
    const Impl::Layer& L = _impl->layers[static_cast<size_t>(layer)];
    // Before the first update no state has been entered, so the default state is reported at time
    // 0.
    int state = L.current >= 0 ? L.current : _controller->Layers()[static_cast<size_t>(layer)].defaultState;
    if (state < 0 || state >= static_cast<int>(L.states.size())) return {};
    return MakeInfo(*_controller, *this, layer, state, L.time, &L.states[static_cast<size_t>(state)].childWeights);
}

AnimatorStateInfo Animator::GetNextAnimatorStateInfo(int layer) const {
    if (!_controller || layer < 0 || layer >= LayerCount()) return {};
    const Impl::Layer& L = _impl->layers[static_cast<size_t>(layer)];
    if (L.next < 0) return {};
    return MakeInfo(*_controller, *this, layer, L.next, L.nextTime, &L.states[static_cast<size_t>(L.next)].childWeights);
}

// ---------------------------------------------------------------------------------------------
// IK goals

void Animator::SetIKPosition(AvatarIKGoal goal, const Vector3& position) {
    // Goals last for one IK pass. Update resets them to the animated pose before it calls
    // OnAnimatorIK, so values set anywhere else are overwritten before they are used.
    if (static_cast<int>(goal) < GOALS) _impl->goals[static_cast<size_t>(goal)].position = position;
}
Vector3 Animator::GetIKPosition(AvatarIKGoal goal) const {
    return static_cast<int>(goal) < GOALS ? _impl->goals[static_cast<size_t>(goal)].position : Vector3(0);
}
void Animator::SetIKRotation(AvatarIKGoal goal, const Quaternion& rotation) {
    if (static_cast<int>(goal) < GOALS) _impl->goals[static_cast<size_t>(goal)].rotation = glm::normalize(rotation);
}
Quaternion Animator::GetIKRotation(AvatarIKGoal goal) const {
    return static_cast<int>(goal) < GOALS ? _impl->goals[static_cast<size_t>(goal)].rotation : IdentityRotation();
}
void Animator::SetIKPositionWeight(AvatarIKGoal goal, float weight) {
    if (static_cast<int>(goal) < GOALS && std::isfinite(weight))
        _impl->goals[static_cast<size_t>(goal)].positionWeight = Clamp01(weight);
}
float Animator::GetIKPositionWeight(AvatarIKGoal goal) const {
    return static_cast<int>(goal) < GOALS ? _impl->goals[static_cast<size_t>(goal)].positionWeight : 0.0f;
}
void Animator::SetIKRotationWeight(AvatarIKGoal goal, float weight) {
    if (static_cast<int>(goal) < GOALS && std::isfinite(weight))
        _impl->goals[static_cast<size_t>(goal)].rotationWeight = Clamp01(weight);
}
float Animator::GetIKRotationWeight(AvatarIKGoal goal) const {
    return static_cast<int>(goal) < GOALS ? _impl->goals[static_cast<size_t>(goal)].rotationWeight : 0.0f;
}
void Animator::SetLookAtPosition(const Vector3& position) { _impl->lookAtPosition = position; }
// A weight that is not finite becomes 0. Update clears only the overall weight before each IK
// pass; the other weights and the position stay until they are set again.
void Animator::SetLookAtWeight(float weight, float bodyWeight, float headWeight, float eyesWeight, float clampWeight) {
    auto c = [](float v) { return std::isfinite(v) ? Clamp01(v) : 0.0f; };
    _impl->lookWeight = c(weight);
    _impl->lookBody = c(bodyWeight);
    _impl->lookHead = c(headWeight);
    _impl->lookEyes = c(eyesWeight);
    _impl->lookClamp = c(clampWeight);
}

void Animator::SetLookAxis(const Vector3& axis) {
    const float length = glm::length(axis);
    if (!std::isfinite(length) || length < 1e-6f) return;
    _lookAxis = axis / length;
    _impl->headLocalForward = _impl->headFromRoot * _lookAxis;
    _impl->chestLocalForward = _impl->chestFromRoot * _lookAxis;
}

// ---------------------------------------------------------------------------------------------
// The update, in its steps: the state machines, the pose, writing it, the hooks and events,
// the IK pass. One pass lives for one update and holds what the steps share.

struct Animator::UpdatePass {
    Animator& animator;
    Impl& m;
    const AnimatorController& ctrl;
    const float dt;
    const int generation;

    // ---- parameters and states

    int ParamIndex(int id) const { return animator.ParameterIndex(id); }
    const Impl::Param* Param(int id) const {
        int i = ParamIndex(id);
        return i >= 0 ? &m.params[static_cast<size_t>(i)] : nullptr;
    }
    float SpeedOf(const AnimatorState& s) const {
        float k = s.speed;
        if (s.speedParameter)
            if (const Impl::Param* p = Param(s.speedParameter); p && p->type == AnimatorParameterType::Float) k *= p->f;
        return k;
    }
    void RefreshWeights(const AnimatorState& s, Impl::StateRuntime& r) const {
        if (!s.tree) return;
        float v = 0;
        if (const Impl::Param* p = Param(s.tree->parameter))
            v = p->type == AnimatorParameterType::Int ? static_cast<float>(p->i) : p->f;
        TreeWeights(*s.tree, v, r.childWeights);
    }
    static float LengthOf(const AnimatorState& s, const Impl::StateRuntime& r) {
        float len = StateLength(s, &r.childWeights);
        return len > 0 ? len : 1.0f;  // an empty state runs one second per cycle
    }
    bool ConditionsHold(const AnimatorTransition& t) const {
        for (const AnimatorCondition& c : t.conditions) {
            const Impl::Param* p = Param(c.parameter);
            if (!p) return false;
            float v = p->type == AnimatorParameterType::Float ? p->f
                      : p->type == AnimatorParameterType::Int ? static_cast<float>(p->i)
                                                               : (p->b ? 1.0f : 0.0f);
            bool ok = false;
            switch (c.mode) {
                case ConditionMode::If: ok = v != 0; break;
                case ConditionMode::IfNot: ok = v == 0; break;
                case ConditionMode::Greater: ok = v > c.threshold; break;
                case ConditionMode::Less: ok = v < c.threshold; break;
                case ConditionMode::Equals: ok = v == c.threshold; break;
                case ConditionMode::NotEqual: ok = v != c.threshold; break;
            }
            if (!ok) return false;
        }
        return true;
    }
    void ConsumeTriggers(const AnimatorTransition& t) {
        for (const AnimatorCondition& c : t.conditions) {
            int i = ParamIndex(c.parameter);
            if (i >= 0 && m.params[static_cast<size_t>(i)].type == AnimatorParameterType::Trigger)
                m.params[static_cast<size_t>(i)].b = false;
        }
    }
    // A state behaviour hook to run once the pose is written (only states with behaviours).
    void Queue(Impl::HookKind kind, int layer, int state, float time) {
        const Impl::Layer& L = m.layers[static_cast<size_t>(layer)];
        if (L.states[static_cast<size_t>(state)].behaviours.empty()) return;
        m.hooks.push_back(Impl::Hook{
            kind, layer, state, MakeInfo(ctrl, animator, layer, state, time, &L.states[static_cast<size_t>(state)].childWeights)});
    }

    // ---- 1. the state machines

    // One layer's machine: its first state, a Play or CrossFade asked for, its times, the
    // transition it takes, the end of its cross-fade.
    void AdvanceLayer(int layerIndex) {
        Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        const AnimatorLayer& layer = ctrl.Layers()[static_cast<size_t>(layerIndex)];
        if (layer.states.empty()) return;
        if (L.current < 0) {
            int def = std::clamp(layer.defaultState, 0, static_cast<int>(layer.states.size()) - 1);
            Enter(layerIndex, def, 0, false);
        } else {
            L.currentFresh = false;
            L.nextFresh = false;
        }
        if (L.pending) ApplyRequest(layerIndex);
        AdvanceTimes(layerIndex);
        if (L.next < 0) TakeTransition(layerIndex);
        Queue(Impl::HookKind::Update, layerIndex, L.current, L.time);
        if (L.next >= 0) Queue(Impl::HookKind::Update, layerIndex, L.next, L.nextTime);
        if (L.next >= 0 && L.elapsed >= L.duration) {
            Queue(Impl::HookKind::Exit, layerIndex, L.current, L.time);
            L.current = L.next;
            L.time = L.nextTime;
            L.prevTime = L.nextPrevTime;
            L.currentFresh = L.nextFresh;
            L.next = -1;
        }
    }

    const AnimatorState& State(int layerIndex, int s) const {
        return ctrl.Layers()[static_cast<size_t>(layerIndex)].states[static_cast<size_t>(s)];
    }
    Impl::StateRuntime& Runtime(int layerIndex, int s) {
        return m.layers[static_cast<size_t>(layerIndex)].states[static_cast<size_t>(s)];
    }

    // Makes `s` the current state, or with `asNext` the one the layer cross-fades to.
    void Enter(int layerIndex, int s, float time, bool asNext) {
        Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        RefreshWeights(State(layerIndex, s), Runtime(layerIndex, s));
        if (asNext) {
            L.next = s;
            L.nextTime = L.nextPrevTime = time;
            L.nextFresh = true;
        } else {
            L.current = s;
            L.time = L.prevTime = time;
            L.currentFresh = true;
        }
        Queue(Impl::HookKind::Enter, layerIndex, s, time);
    }

    // A cross-fade to `dest` over `duration` (seconds when fixed, else cycles of the current
    // state); none at all when that comes to no time.
    void StartTransition(int layerIndex, int dest, float offset, float duration, bool fixed) {
        Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        float seconds = fixed ? duration : duration * LengthOf(State(layerIndex, L.current), Runtime(layerIndex, L.current));
        if (!(seconds > 0)) {
            Queue(Impl::HookKind::Exit, layerIndex, L.current, L.time);
            Enter(layerIndex, dest, offset, false);
            return;
        }
        L.elapsed = 0;
        L.duration = seconds;
        Enter(layerIndex, dest, offset, true);
    }

    // A Play or CrossFade asked for since the last update.
    void ApplyRequest(int layerIndex) {
        Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        L.pending = false;
        int target = L.pendingState;
        float offset = std::isfinite(L.pendingOffset) ? L.pendingOffset : 0.0f;
        if (L.pendingDuration <= 0) {
            if (L.next >= 0) {
                Queue(Impl::HookKind::Exit, layerIndex, L.next, L.nextTime);
                L.next = -1;
            }
            if (target == L.current) {
                if (std::isfinite(L.pendingOffset)) L.time = L.prevTime = L.pendingOffset;
            } else {
                Queue(Impl::HookKind::Exit, layerIndex, L.current, L.time);
                Enter(layerIndex, target, offset, false);
            }
            return;
        }
        if (L.next >= 0) {
            // The cross-fade under way is finished at once; the new one starts from its end.
            Queue(Impl::HookKind::Exit, layerIndex, L.current, L.time);
            L.current = L.next;
            L.time = L.prevTime = L.nextTime;
            L.next = -1;
        }
        StartTransition(layerIndex, target, offset, L.pendingDuration, L.pendingFixed);
    }

    // Normalised times move on by the step, each state at its own speed and length.
    void AdvanceTimes(int layerIndex) {
        Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        const AnimatorState& cur = State(layerIndex, L.current);
        RefreshWeights(cur, Runtime(layerIndex, L.current));
        L.prevTime = L.time;
        L.time += dt * SpeedOf(cur) / LengthOf(cur, Runtime(layerIndex, L.current));
        if (L.next >= 0) {
            const AnimatorState& nxt = State(layerIndex, L.next);
            RefreshWeights(nxt, Runtime(layerIndex, L.next));
            L.nextPrevTime = L.nextTime;
            L.nextTime += dt * SpeedOf(nxt) / LengthOf(nxt, Runtime(layerIndex, L.next));
            L.elapsed += std::abs(dt);
        }
    }

    // Whether the current state's time passed the transition's exit time in this step (once
    // per cycle for a looping state with an exit time inside the cycle).
    bool ExitReached(const Impl::Layer& L, const AnimatorState& cur, const AnimatorTransition& t) const {
        if (!t.hasExitTime) return true;
        bool loop = cur.clip ? cur.clip->IsLooping()
                             : (cur.tree && !cur.tree->children.empty() && cur.tree->children.front().clip &&
                                cur.tree->children.front().clip->IsLooping());
        if (loop && t.exitTime < 1.0f)
            return std::floor(L.time - t.exitTime) > std::floor(L.prevTime - t.exitTime) ||
                   (L.currentFresh && L.time >= t.exitTime && L.prevTime <= t.exitTime);
        return L.time >= t.exitTime;
    }

    // Transitions: any-state ones first, then the current state's, in order; the first whose
    // exit time and conditions hold is taken and consumes its triggers.
    void TakeTransition(int layerIndex) {
        const Impl::Layer& L = m.layers[static_cast<size_t>(layerIndex)];
        const AnimatorLayer& layer = ctrl.Layers()[static_cast<size_t>(layerIndex)];
        const AnimatorState& cur = State(layerIndex, L.current);
        const int stateCount = static_cast<int>(layer.states.size());
        auto candidate = [&](const AnimatorTransition& t, bool anyState) {
            if (t.destination < 0 || t.destination >= stateCount) return false;
            if (anyState && t.destination == L.current && !t.canTransitionToSelf) return false;
            if (t.conditions.empty() && !t.hasExitTime) return false;
            return ExitReached(L, cur, t) && ConditionsHold(t);
        };
        const AnimatorTransition* taken = nullptr;
        for (const AnimatorTransition& t : layer.anyStateTransitions)
            if (candidate(t, true)) {
                taken = &t;
                break;
            }
        if (!taken)
            for (const AnimatorTransition& t : cur.transitions)
                if (candidate(t, false)) {
                    taken = &t;
                    break;
                }
        if (!taken) return;
        ConsumeTriggers(*taken);
        StartTransition(layerIndex, taken->destination, taken->offset, taken->duration, taken->fixedDuration);
    }

    // ---- 2. the pose: each layer's states blended, the layers blended by weight

    void SamplePose() {
        std::fill(m.finalValue.begin(), m.finalValue.end(), Vector4(0));
        for (size_t li = 0; li < m.layers.size(); ++li) {
            Impl::Layer& L = m.layers[li];
            const AnimatorLayer& layer = ctrl.Layers()[li];
            if (L.current < 0) continue;
            if (li > 0 && L.weight <= 0) continue;
            std::fill(m.accum.begin(), m.accum.end(), Vector4(0));
            std::fill(m.accumWeight.begin(), m.accumWeight.end(), 0.0f);
            float blend = L.next >= 0 ? Clamp01(L.duration > 0 ? L.elapsed / L.duration : 1.0f) : 0.0f;
            SampleState(layer, L, L.current, L.time, L.prevTime, L.currentFresh, 1 - blend);
            if (L.next >= 0) SampleState(layer, L, L.next, L.nextTime, L.nextPrevTime, L.nextFresh, blend);
            BlendLayer(li, L);
        }
    }

    void SampleState(const AnimatorLayer& layer, Impl::Layer& L, int s, float time, float prevTime, bool fresh, float weight) {
        if (s < 0 || weight <= 0) return;
        const AnimatorState& st = layer.states[static_cast<size_t>(s)];
        Impl::StateRuntime& r = L.states[static_cast<size_t>(s)];
        if (st.clip) SampleClip(r.clip, time, prevTime, fresh, weight);
        if (st.tree)
            for (size_t c = 0; c < r.children.size(); ++c) SampleClip(r.children[c], time, prevTime, fresh, weight * r.childWeights[c]);
    }

    void SampleClip(int bindingIndex, float normalized, float prevNormalized, bool fresh, float weight) {
        if (bindingIndex < 0 || weight <= 0) return;
        Impl::ClipBinding& b = m.clips[static_cast<size_t>(bindingIndex)];
        const AnimationClip& clip = *b.clip;
        float len = clip.Length();
        float play = normalized * len, prevPlay = prevNormalized * len;
        float t = clip.WrapTime(play);
        const auto& curves = clip.Curves();
        for (size_t c = 0; c < curves.size(); ++c) {
            int s = b.slots[c];
            if (s < 0) continue;
            float v[4] = {0, 0, 0, 0};
            curves[c].curve.Sample(t, v, b.cursors[c]);
            Vector4 value(v[0], v[1], v[2], v[3]);
            Vector4& acc = m.accum[static_cast<size_t>(s)];
            if (m.slots[static_cast<size_t>(s)].kind == SlotKind::Rotation && glm::dot(acc, value) < 0) value = -value;
            acc += value * weight;
            m.accumWeight[static_cast<size_t>(s)] += weight;
        }
        CollectEvents(b, prevPlay, play, fresh);
    }

    // The clip's events between the previous and this play time (in clip seconds).
    void CollectEvents(Impl::ClipBinding& b, float prevPlay, float play, bool fresh) {
        const AnimationClip& clip = *b.clip;
        const auto& evs = clip.Events();
        if (evs.empty() || (play == prevPlay && !fresh)) return;
        float len = clip.Length();
        float lo = std::min(prevPlay, play), hi = std::max(prevPlay, play);
        for (size_t e = 0; e < evs.size(); ++e) {
            float et = evs[e].time;
            auto hit = [&](float t) { return (t > lo && t <= hi) || (fresh && t == lo); };
            bool fire = false;
            if (clip.GetWrapMode() == WrapMode::Once || !(len > 0)) {
                fire = hit(et);
            } else {
                float period = clip.GetWrapMode() == WrapMode::Loop ? len : 2 * len;
                // However long the step, each event fires at most twice in it.
                float k1 = std::floor(hi / period), k0 = std::max(std::floor(lo / period), k1 - 1);
                for (float k = k0; k <= k1 && !fire; k += 1) {
                    fire = hit(k * period + et);
                    if (clip.GetWrapMode() == WrapMode::PingPong && et < len) fire = fire || hit(k * period + 2 * len - et);
                }
            }
            if (!fire) continue;
            if (m.events.size() < m.events.capacity()) {
                m.events.push_back(Impl::FiredEvent{&evs[e], &b, static_cast<int>(e)});
            } else if (!m.eventOverflowWarned) {
                m.eventOverflowWarned = true;
                Log::Warning("Animator on '" + animator.GetSceneObject()->GetName() + "': too many clip events in one update");
            }
        }
    }

    // The layer's sampled values into the final pose: the base layer sets it (defaults where
    // nothing animates), the others blend over it by weight inside their mask.
    void BlendLayer(size_t li, const Impl::Layer& L) {
        for (size_t s = 0; s < m.slots.size(); ++s) {
            float w = m.accumWeight[s];
            const Impl::Slot& slot = m.slots[s];
            Vector4 value;
            if (w > 0) {
                value = m.accum[s];
                if (w < 0.9999f) {
                    // Partly animated (one side of a cross-fade only): the rest is the default.
                    Vector4 d = slot.defaultValue;
                    if (slot.kind == SlotKind::Rotation && glm::dot(value, d) < 0) d = -d;
                    value += d * (1 - w);
                } else {
                    value /= w;
                }
                if (slot.kind == SlotKind::Rotation) {
                    float len = glm::length(value);
                    value = len > 0 ? value / len : slot.defaultValue;
                }
            } else if (li == 0) {
                value = slot.defaultValue;
            } else {
                continue;
            }
            if (li == 0) {
                m.finalValue[s] = value;
            } else if (L.allowed[s]) {
                Vector4& f = m.finalValue[s];
                f = slot.kind == SlotKind::Rotation ? Nlerp(f, value, L.weight) : f + (value - f) * L.weight;
            }
        }
    }

    // ---- 3. writing the pose into transforms, fields and materials

    void WritePose() {
        for (Impl::BoundTransform& bt : m.transforms) {
            Transform* t = bt.transform.Get();
            if (!t) continue;
            if (bt.position >= 0) t->SetLocalPosition(Vector3(m.finalValue[static_cast<size_t>(bt.position)]));
            if (bt.rotation >= 0) {
                const Vector4& q = m.finalValue[static_cast<size_t>(bt.rotation)];
                t->SetLocalRotation(Quaternion(q.w, q.x, q.y, q.z));
            }
            if (bt.scale >= 0) t->SetLocalScale(Vector3(m.finalValue[static_cast<size_t>(bt.scale)]));
        }
        for (size_t s = 0; s < m.slots.size(); ++s) {
            Impl::Slot& slot = m.slots[s];
            if (slot.material && slot.owner.Get()) {
                const Vector4& v = m.finalValue[s];
                if (slot.kind == SlotKind::MaterialFloat) slot.material->SetFloat(slot.propertyId, v.x);
                else slot.material->SetColor(slot.propertyId, Color(v.x, v.y, v.z, v.w));
                continue;
            }
            if (!slot.field || !slot.owner.Get()) continue;
            const Vector4& v = m.finalValue[s];
            switch (slot.kind) {
                case SlotKind::Float: *static_cast<float*>(slot.field) = v.x; break;
                case SlotKind::Int: *static_cast<int*>(slot.field) = static_cast<int>(std::lround(v.x)); break;
                case SlotKind::Bool: *static_cast<bool*>(slot.field) = v.x > 0.5f; break;
                case SlotKind::Color: *static_cast<Color*>(slot.field) = Color(v.x, v.y, v.z, v.w); break;
                default: break;
            }
        }
    }

    // ---- 4. state behaviours, then clip events; each may change or destroy the Animator

    // The animator is gone or bound afresh: what this pass queued no longer applies.
    bool Stale() const { return animator.IsDestroyed() || m.generation != generation; }

    // False when a hook made the rest of the update stale.
    bool RunStateHooks() {
        for (size_t h = 0; h < m.hooks.size(); ++h) {
            if (Stale()) return false;
            Impl::Hook hook = m.hooks[h];
            auto& behaviours = m.layers[static_cast<size_t>(hook.layer)].states[static_cast<size_t>(hook.state)].behaviours;
            for (size_t b = 0; b < behaviours.size(); ++b) {
                if (Stale()) return false;
                StateMachineBehaviour* sb = behaviours[b].get();
                switch (hook.kind) {
                    case Impl::HookKind::Enter: sb->OnStateEnter(animator, hook.info, hook.layer); break;
                    case Impl::HookKind::Update: sb->OnStateUpdate(animator, hook.info, hook.layer); break;
                    case Impl::HookKind::Exit: sb->OnStateExit(animator, hook.info, hook.layer); break;
                }
            }
        }
        return true;
    }

    // False when a receiver made the rest of the update stale. An event nobody takes is
    // warned about once per clip event.
    bool RunClipEvents(SceneObject* object) {
        for (size_t e = 0; e < m.events.size(); ++e) {
            if (Stale() || !object) return false;
            const Impl::FiredEvent fired = m.events[e];
            bool handled = false;
            World::Get().SendToBehaviours(*object, "OnAnimationEvent", [&](Behaviour& b) {
                if (auto* r = dynamic_cast<AnimationEventReceiver*>(&b)) handled = r->OnAnimationEvent(*fired.event) || handled;
            });
            if (!handled && !Stale() && !fired.binding->warnedEvents[static_cast<size_t>(fired.index)]) {
                fired.binding->warnedEvents[static_cast<size_t>(fired.index)] = 1;
                Log::Warning("AnimationEvent '" + fired.event->functionName + "' of clip '" + fired.binding->clip->Name() +
                             "' on '" + object->GetName() + "' has no receiver");
            }
        }
        return true;
    }

    // ---- 5. the IK pass: goals start at the animated pose, behaviours set them, limbs follow

    void RunIkPass(SceneObject& object) {
        static constexpr HumanBone CHAINS[GOALS][3] = {
            {HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot},
            {HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot},
            {HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand},
            {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand}};
        Transform* root = animator.GetTransform();
        Quaternion rootRot = root->Rotation();
        for (int g = 0; g < GOALS; ++g) {
            Impl::Goal& goal = m.goals[static_cast<size_t>(g)];
            goal.positionWeight = goal.rotationWeight = 0;
            if (Transform* end = animator.GetBoneTransform(CHAINS[g][2])) {
                goal.position = end->Position();
                goal.rotation = end->Rotation() * glm::inverse(goal.endOffset);
            } else {
                goal.position = root->Position();
                goal.rotation = rootRot;
            }
        }
        m.lookWeight = 0;
        for (size_t li = 0; li < m.layers.size(); ++li) {
            if (!ctrl.Layers()[li].ikPass) continue;
            int layerIndex = static_cast<int>(li);
            World::Get().SendToBehaviours(object, "OnAnimatorIK", [&](Behaviour& b) { b.OnAnimatorIK(layerIndex); });
            if (Stale()) return;
        }
        Vector3 forward = root->Forward();
        for (int g = 0; g < GOALS; ++g) {
            const Impl::Goal& goal = m.goals[static_cast<size_t>(g)];
            Transform* upper = animator.GetBoneTransform(CHAINS[g][0]);
            Transform* lower = animator.GetBoneTransform(CHAINS[g][1]);
            Transform* end = animator.GetBoneTransform(CHAINS[g][2]);
            if (!upper || !lower || !end) continue;
            if (goal.positionWeight > 0) {
                Vector3 target = glm::mix(end->Position(), goal.position, goal.positionWeight);
                // Knees bend forward, elbows back.
                IK::SolveTwoBone(*upper, *lower, *end, target, g < 2 ? forward : -forward);
            }
            if (goal.rotationWeight > 0)
                end->SetRotation(glm::slerp(end->Rotation(), goal.rotation * goal.endOffset, goal.rotationWeight));
        }
        if (m.lookWeight > 0) {
            HumanBone chestBone = animator.GetBoneTransform(HumanBone::Chest) ? HumanBone::Chest : HumanBone::Spine;
            if (Transform* chest = animator.GetBoneTransform(chestBone); chest && m.lookBody > 0)
                IK::LookAt(*chest, m.chestLocalForward, m.lookAtPosition, m.lookWeight * m.lookBody * 0.5f, m.lookClamp);
            if (Transform* head = animator.GetBoneTransform(HumanBone::Head))
                IK::LookAt(*head, m.headLocalForward, m.lookAtPosition, m.lookWeight * m.lookHead, m.lookClamp);
        }
    }
};

void Animator::Update(float deltaTime) {
    // An update asked for from within this one's hooks or events is not run.
    if (IsDestroyed() || _impl->updating) return;
    if (!_bound) Rebind();
    if (!_bound || !_controller) return;
    Impl& m = *_impl;
    m.updating = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m.updating};
    m.retired.clear();
    m.hooks.clear();
    m.events.clear();
    // Held for the whole update: a hook that sets another controller leaves these clips alive.
    const AnimatorControllerPtr keep = _controller;
    UpdatePass pass{*this, m, *keep, std::isfinite(deltaTime) ? deltaTime * _speed : 0.0f, m.generation};

    for (size_t li = 0; li < m.layers.size(); ++li) pass.AdvanceLayer(static_cast<int>(li));
    pass.SamplePose();
    pass.WritePose();
    SceneObject* object = GetSceneObject();
    if (!pass.RunStateHooks() || !pass.RunClipEvents(object)) return;
    if (m.anyIkLayer && !pass.Stale() && object) pass.RunIkPass(*object);
}

}  // namespace hearth
