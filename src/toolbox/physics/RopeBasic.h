#pragma once
// Drives a rope that exists under its object (built by RopeSetup / RopeSetup2D, or by hand):
// it finds the links (direct children named with the prefix, in child order), gives their
// first and last body and joints, hangs the rope on a chosen anchor or lets it fall free, and
// puts it back to its start pose.
//
// Falling free: the first link's joints are connected to a placeholder body ("RopeBasicPlaceHolder",
// a copy of the first link's body settings) put at the rope object's position, which falls
// with the rope. An anchor that is destroyed while the rope hangs on it lets the rope fall
// free in the same way (on the next physics step), rather than leaving it fixed in the air.
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Transform.h"
#include "engine/physics/Joint.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics2d/Joint2D.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace chimney {

namespace detail {
struct Rope3D {
    using Body = hearth::Rigidbody;
    using Hinge = hearth::HingeJoint;
    using Spring = hearth::SpringJoint;
    static constexpr const char* PLACEHOLDER = "RopeBasicPlaceHolder";
};
struct Rope2D {
    using Body = hearth::Rigidbody2D;
    using Hinge = hearth::HingeJoint2D;
    using Spring = hearth::SpringJoint2D;
    static constexpr const char* PLACEHOLDER = "RopeBasic2DPlaceHolder";
};

template <typename K>
class RopeBasicCore : public hearth::Behaviour {
public:
    using Body = typename K::Body;
    using Hinge = typename K::Hinge;
    using Spring = typename K::Spring;

    const std::string& NamePrefix() const { return _namePrefix; }
    // Takes effect at creation (set it on an inactive object before it is created).
    void SetNamePrefix(std::string prefix) { _namePrefix = std::move(prefix); }

    Body* Anchor() const { return _anchor.Get(); }
    int LinkCount() const { return static_cast<int>(_childs.size()); }
    hearth::Transform* FirstTransform() const { return LinkTransform(0); }
    Body* FirstBody() const { return LinkBody(0); }
    Hinge* FirstHingeJoint() const { return LinkHinge(0); }
    Spring* FirstSpringJoint() const { return LinkSpring(0); }
    hearth::Transform* LastTransform() const { return LinkTransform(LinkCount() - 1); }
    Body* LastBody() const { return LinkBody(LinkCount() - 1); }
    Hinge* LastHingeJoint() const { return LinkHinge(LinkCount() - 1); }
    Spring* LastSpringJoint() const { return LinkSpring(LinkCount() - 1); }
    hearth::Transform* LinkTransform(int i) const;
    Body* LinkBody(int i) const;
    Hinge* LinkHinge(int i) const;
    Spring* LinkSpring(int i) const;
    // The body the first hinge was connected to when the component was created.
    Body* DefaultAnchor() const { return _defaultAnchor.Get(); }
    Body* PlaceHolderBody() const { return _placeHolderBody.Get(); }

    // Hangs the rope on `anchor`, or lets it fall free from its placeholder with none.
    void ConnectAnchor(Body* anchor);
    // Every link back to its stored pose at rest, hung on the default anchor again.
    void ResetAll();
    void Init() {}

protected:
    void OnCreated() override;
    void OnDestroyed() override;
    void OnFixedUpdate() override;

    std::string _namePrefix = "Joint";
    hearth::Ref<Body> _anchor;
    bool _anchored = false;  // an anchor was given (a destroyed one lets the rope fall free)
    std::vector<hearth::Ref<hearth::Transform>> _childs;
    std::vector<hearth::Ref<Body>> _rigidbodies;
    std::vector<hearth::Ref<Hinge>> _hingeJoints;
    std::vector<hearth::Ref<Spring>> _springJoints;
    hearth::Ref<Body> _placeHolderBody;
    hearth::Ref<Body> _defaultAnchor;
    std::vector<hearth::Vector3> _defaultPosition, _defaultEulerAngles;
};
}  // namespace detail

class RopeBasic final : public detail::RopeBasicCore<detail::Rope3D> {
    HEARTH_COMPONENT(RopeBasic)

public:
    void DeclareFields(hearth::FieldList& f) override { f("_namePrefix", _namePrefix); }
};

class RopeBasic2D final : public detail::RopeBasicCore<detail::Rope2D> {
    HEARTH_COMPONENT(RopeBasic2D)

public:
    void DeclareFields(hearth::FieldList& f) override { f("_namePrefix", _namePrefix); }
};

}  // namespace chimney
