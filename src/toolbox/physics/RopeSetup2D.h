#pragma once
// Builds a 2D rope under its object, as RopeSetup does in 3D: link i is the child
// "<prefix>_ii" at local (0, -i × 2 × radius) with a 2D body (its mass from its collider), a
// circle collider of the radius, a 2D hinge joint and a 2D spring joint (its distance taken
// from the first placement, with the damping ratio and frequency) to the link above, the first
// to the anchor (no anchor: to a fixed point of the world). Apply() replaces any rope built
// before; a radius not above 0 builds nothing and says so.
#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace chimney {

class RopeSetup2D final : public hearth::Component {
    HEARTH_COMPONENT(RopeSetup2D)

public:
    hearth::Rigidbody2D* Anchor() const { return _anchor.Get(); }
    void SetAnchor(hearth::Rigidbody2D* anchor) { _anchor = anchor; }
    const std::string& NamePrefix() const { return _namePrefix; }
    void SetNamePrefix(std::string prefix) { _namePrefix = std::move(prefix); }
    int Count() const { return _count; }
    void SetCount(int count) { _count = count; }
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    float DampingRatio() const { return _dampingRatio; }
    void SetDampingRatio(float ratio) { _dampingRatio = ratio; }
    float Frequency() const { return _frequency; }
    void SetFrequency(float frequency) { _frequency = frequency; }

    void Apply();

    void DeclareFields(hearth::FieldList& f) override {
        f("_anchor", _anchor)("_namePrefix", _namePrefix)("_count", _count)("_radius", _radius)("_dampingRatio",
                                                                                             _dampingRatio)(
            "_frequency", _frequency);
    }

private:
    hearth::Ref<hearth::Rigidbody2D> _anchor;
    std::string _namePrefix = "Joint";
    int _count = 10;
    float _radius = 0.2f;
    float _dampingRatio = 0;
    float _frequency = 1;
};

}  // namespace chimney
