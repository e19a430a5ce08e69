#pragma once
// Turns the mesh on its object into a jelly: one body per distinct vertex position (a child
// "Joint_nn" with a sphere collider), each sprung to a centre body (the child "Center"); the
// mesh's vertices follow the bodies (each vertex the body nearest to it at the start), written
// into the mesh's own copy after the frame's physics steps and streamed to the GPU in place.
//
// Set the fields on an inactive object: the jelly is built when the component is created.
// A mesh with more distinct positions than MAX_BODIES gets MAX_BODIES bodies spread over them
// (each vertex follows the nearest); a mesh with no vertices builds nothing. Vertices that are
// not finite are left where they are. Both say so in the log.
#include <cstdint>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/physics/Joint.h"
#include "engine/render/Mesh.h"

namespace chimney {

class SoftbodyBasic final : public hearth::Behaviour {
    HEARTH_COMPONENT(SoftbodyBasic)

public:
    static constexpr int MAX_BODIES = 256;

    float Mass() const { return _mass; }
    void SetMass(float mass) { _mass = mass; }
    float Radius() const { return _radius; }
    void SetRadius(float radius) { _radius = radius; }
    float Spring() const { return _spring; }
    void SetSpring(float spring) { _spring = spring; }
    float Damper() const { return _damper; }
    void SetDamper(float damper) { _damper = damper; }
    float Tolerance() const { return _tolerance; }
    void SetTolerance(float tolerance) { _tolerance = tolerance; }

    const hearth::MeshPtr& GetMesh() const { return _mesh; }
    const std::vector<hearth::Vector3>& Vertices() const { return _vertices; }
    hearth::Rigidbody* Center() const { return _center.Get(); }
    struct Entry {
        hearth::Ref<hearth::SpringJoint> joint;
        hearth::Ref<hearth::Transform> transform;
        std::vector<uint32_t> vertices;  // the mesh vertices this body carries
    };
    // One entry per body, in the order the distinct positions were first seen.
    const std::vector<Entry>& Dictionary() const { return _dictionary; }
    // Writes the bodies' places into the mesh (every frame does).
    void UpdateMesh();

    void DeclareFields(hearth::FieldList& f) override {
        f("_mass", _mass)("_radius", _radius)("_spring", _spring)("_damper", _damper)("_tolerance", _tolerance);
    }

protected:
    void OnCreated() override;
    // After the frame's physics steps and updates: the mesh drawn shows where the bodies are
    // now (written during a step it would lag a step behind), and is uploaded once a frame.
    void OnLateUpdate() override { UpdateMesh(); }

private:
    float _mass = 1;
    float _radius = 0.2f;
    float _spring = 10;
    float _damper = 0.2f;
    float _tolerance = 0.025f;
    hearth::MeshPtr _mesh;
    std::vector<hearth::Vector3> _vertices;
    std::vector<hearth::Vector3> _normals;
    hearth::Ref<hearth::Rigidbody> _center;
    std::vector<Entry> _dictionary;
};

// Springs every direct child named with the prefix ("joint" by default) to every other one:
// n children get n × (n − 1) spring joints, two per pair. Apply() first removes every spring
// joint on the object and below.
class SoftbodySetup final : public hearth::Component {
    HEARTH_COMPONENT(SoftbodySetup)

public:
    const std::string& NamePrefix() const { return _namePrefix; }
    void SetNamePrefix(std::string prefix) { _namePrefix = std::move(prefix); }
    void SetSpring(float spring) { _spring = spring; }
    void SetDamper(float damper) { _damper = damper; }
    void SetTolerance(float tolerance) { _tolerance = tolerance; }
    void Apply();

    void DeclareFields(hearth::FieldList& f) override {
        f("_namePrefix", _namePrefix)("_spring", _spring)("_damper", _damper)("_tolerance", _tolerance);
    }

private:
    std::string _namePrefix = "joint";
    float _spring = 10;
    float _damper = 0.2f;
    float _tolerance = 0.025f;
};

}  // namespace chimney
