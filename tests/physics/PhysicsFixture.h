/*
 * Shared ground for the 3D physics tests: a behaviour that tallies the contact hooks its object
 * gets, and a fixture that builds simple shapes and advances the engine. A test creates its
 * objects, adds a Recorder to those it watches, calls Steps, then reads the recorder's public
 * fields. The shape helpers set position, layer and collider before they add a Rigidbody, so the
 * body joins an object that is already in place.
 */
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/Behaviour.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Collision.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "support/EngineFixture.h"

namespace physics_test {

using namespace hearth;

// Counts the contact hooks its object receives.
class Recorder final : public Behaviour {
    HEARTH_COMPONENT(Recorder)

public:
    int triggerEnter = 0, triggerStay = 0, triggerExit = 0;
    int collisionEnter = 0, collisionStay = 0, collisionExit = 0;
    std::vector<std::string> entered;  // the other objects' names, in order
    // Refreshed by collision enters alone; a stay or exit leaves it as it was.
    Collision lastCollision;
    // Stays -1 until a collision begins; the test for a negative value keeps later enters from
    // overwriting the first step.
    int64_t firstCollisionStep = -1;
    std::function<void(Collider&)> onTrigger;

    void OnTriggerEntered(Collider& other) override {
        ++triggerEnter;
        entered.push_back(other.GetSceneObject()->GetName());
        // Runs after the counter and name are stored, so the callback can read both.
        if (onTrigger) onTrigger(other);
    }
    void OnTriggerStayed(Collider&) override { ++triggerStay; }
    void OnTriggerExited(Collider&) override { ++triggerExit; }
    void OnCollisionEntered(const Collision& c) override {
        ++collisionEnter;
        lastCollision = c;
        if (firstCollisionStep < 0) firstCollisionStep = Time::FixedStepCount();
        entered.push_back(c.collider->GetSceneObject()->GetName());
    }
    void OnCollisionStayed(const Collision&) override { ++collisionStay; }
    void OnCollisionExited(const Collision&) override { ++collisionExit; }
};

class PhysicsTest : public EngineTest {
protected:
    static constexpr float STEP = 0.02f;
    // Exactly one physics step per frame.
    void Steps(int n) {
        for (int i = 0; i < n; ++i) Engine::Step(STEP);
    }
    SceneObject* Box(const std::string& name, Vector3 at, Vector3 size, bool body, int layer = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition(at);
        o->SetLayer(layer);
        o->AddComponent<BoxCollider>()->SetSize(size);
        if (body) o->AddComponent<Rigidbody>();
        return o;
    }
    SceneObject* Ball(const std::string& name, Vector3 at, float radius, bool body, int layer = 0) {
        SceneObject* o = SceneObject::Create(name);
        o->GetTransform()->SetPosition(at);
        o->SetLayer(layer);
        o->AddComponent<SphereCollider>()->SetRadius(radius);
        if (body) o->AddComponent<Rigidbody>();
        return o;
    }
    // A box 1 high centred at -0.5 has its top at y = 0, so a resting object's height is its own
    // half size.
    SceneObject* Ground() { return Box("Ground", {0, -0.5f, 0}, {100, 1, 100}, false); }
};

}  // namespace physics_test
