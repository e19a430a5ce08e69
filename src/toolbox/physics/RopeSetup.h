#pragma once
// Builds a rope under its object: a vertical chain of linked bodies hanging from an anchor
// body. Apply() is called while the scene is prepared; it replaces any rope built before.
//
// Link i is the child "<prefix>_ii" (two digits at least) at local (0, -i × 2 × radius, 0):
// the links touch, each one diameter below the one above. Each link has a body of the given
// mass, a sphere collider of the radius, a hinge joint to the link above (the first to the
// anchor; no anchor: to a fixed point of the world) and a spring joint to the same body.
// The hinges turn about the rope object's local z axis, so the rope bends and swings in its
// object's x-y plane (turn the rope object to choose the plane).
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/physics/Rigidbody.h"

namespace chimney {

class RopeSetup final : public hearth::Component {
    HEARTH_COMPONENT(RopeSetup)

public:
    // More links than this are refused with an error (the rope is built with this many).
    static constexpr int MAX_LINKS = 1000;

    hearth::Rigidbody* Anchor() const { return _anchor.Get(); }
    void SetAnchor(hearth::Rigidbody* anchor) { _anchor = anchor; }
    const std::string& NamePrefix() const { return _namePrefix; }
    void SetNamePrefix(std::string prefix) { _namePrefix = std::move(prefix); }
    int Count() const { return _count; }
    void SetCount(int count) { _count = count; }
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    float Mass() const { return _mass; }
    void SetMass(float mass) { _mass = mass; }
    float Spring() const { return _spring; }
    void SetSpring(float spring) { _spring = spring; }
    float Damper() const { return _damper; }
    void SetDamper(float damper) { _damper = damper; }
    float Tolerance() const { return _tolerance; }
    void SetTolerance(float tolerance) { _tolerance = tolerance; }

    // Removes the old links (direct children named with the prefix) and builds the rope. A
    // radius that is not above 0 (or not a number) builds nothing and says so; so does a
    // count of 0 or less, quietly.
    void Apply();

    void DeclareFields(hearth::FieldList& f) override {
        f("_anchor", _anchor)("_namePrefix", _namePrefix)("_count", _count)("_radius", _radius)("_mass", _mass)(
            "_spring", _spring)("_damper", _damper)("_tolerance", _tolerance);
    }

private:
    hearth::Ref<hearth::Rigidbody> _anchor;
    std::string _namePrefix = "Joint";
    int _count = 10;
    float _radius = 0.2f;
    float _mass = 1;
    float _spring = 10;
    float _damper = 0.2f;
    float _tolerance = 0.025f;
};

// The link name: prefix, "_", the index as two digits at least ("Joint_00", "Joint_07", "Joint_123").
std::string RopeLinkName(const std::string& prefix, int index);
// Destroys at once every direct child of `parent` whose name starts with prefix.
void DestroyChildrenNamed(hearth::Transform* parent, const std::string& prefix);
// The links a rope of `count` links of `radius` gets: 0 for a count of 0 or less (quietly)
// or a radius not above 0 (with an error), at most MAX_LINKS (with an error). `who` names
// the builder in the log.
int RopeLinksToBuild(const std::string& who, int count, float radius);
// Link `index` of a rope under `rope`: named by `prefix`, one diameter (2 × `radius`) below the
// one before, unrotated and unscaled. The 3D and 2D builders add its body, collider and joints.
hearth::SceneObject* CreateRopeLink(hearth::Transform* rope, const std::string& prefix, int index, float radius);

}  // namespace chimney
