#pragma once
// A model split into pieces, each with a body (on the object or below), that can be blown
// apart and put back together. Init() sets off an explosion at the object's position plus
// `relativePosition` (Init(point): at that point): two physics steps later every piece gets an
// explosion force. ResetAll() puts every piece back at rest in its place.
//
// Pieces kept kinematic while the model stands (so it does not crumble under its own weight)
// are let go by the explosion and made kinematic again by ResetAll; dynamic pieces stay dynamic.
// Pieces destroyed meanwhile are left out.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/physics/Physics.h"
#include "engine/physics/Rigidbody.h"

namespace chimney {

class ObjectFractured final : public hearth::Behaviour {
    HEARTH_COMPONENT(ObjectFractured)

public:
    float Force() const { return _force; }
    void SetForce(float force) { _force = force; }
    const hearth::Vector3& RelativePosition() const { return _relativePosition; }
    void SetRelativePosition(const hearth::Vector3& at) { _relativePosition = at; }
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    float UpwardsModifier() const { return _upwardsModifier; }
    void SetUpwardsModifier(float modifier) { _upwardsModifier = modifier; }
    hearth::ForceMode Mode() const { return _forceMode; }
    void SetForceMode(hearth::ForceMode mode) { _forceMode = mode; }

    int PieceCount() const { return static_cast<int>(_rigidbodies.size()); }
    hearth::Rigidbody* Piece(int i) const;
    // An explosion waits for its two physics steps.
    bool IsExplosionPending() const { return _stepsToBlast > 0; }

    void Init();
    void Init(const hearth::Vector3& explosionPosition);
    void ResetAll();

    void DeclareFields(hearth::FieldList& f) override {
        f("_force", _force)("_relativePosition", _relativePosition)("_radius", _radius)("_upwardsModifier",
                                                                                    _upwardsModifier)(
            "_forceMode", _forceMode);
    }

protected:
    void OnCreated() override;
    void OnFixedUpdate() override;

private:
    float _force = 1;
    hearth::Vector3 _relativePosition{0};
    float _radius = 1;
    float _upwardsModifier = 0;
    hearth::ForceMode _forceMode = hearth::ForceMode::Impulse;
    std::vector<hearth::Ref<hearth::Rigidbody>> _rigidbodies;
    std::vector<hearth::Vector3> _positions, _eulerAngles;
    std::vector<bool> _kinematic;
    int _stepsToBlast = 0;
    hearth::Vector3 _explosionAt{0};
};

}  // namespace chimney
