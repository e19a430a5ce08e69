#include "toolbox/ext/graphics/RendererExtension.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"

namespace chimney {

bool RendererExtension::IsVisibleFrom(const hearth::Renderer& renderer, const hearth::Camera& camera) {
    return IsVisibleFrom(renderer, camera.FrustumPlanes());
}

bool RendererExtension::IsVisibleFrom(const hearth::Renderer& renderer, const std::array<hearth::Plane, 6>& planes) {
    return hearth::TestPlanesAABB(planes, renderer.WorldBounds());
}

namespace {

// Visits the systems on every object below `transform`, child by child, each child before its
// subtree. Nothing is collected on the way, so scaling a pooled effect at each spawn allocates
// nothing; visiting must not change the hierarchy.
template <typename Visit>
void ForEachSystemBelow(const hearth::Transform& transform, Visit& visit) {
    for (hearth::Transform* child : transform.Children()) {
        if (!child || child->IsDestroyed() || !child->GetSceneObject()) continue;
        for (const auto& component : child->GetSceneObject()->Components())
            if (auto* system = dynamic_cast<hearth::ParticleSystem*>(component.get())) visit(*system);
        ForEachSystemBelow(*child, visit);
    }
}

// The system, then (with children) every system on an object below the system's own.
template <typename Visit>
void ForEachSystem(hearth::ParticleSystem& system, bool includeChildren, Visit visit) {
    visit(system);
    if (includeChildren) ForEachSystemBelow(*system.GetTransform(), visit);
}

bool UsableScale(float scale, const char* what) {
    if (std::isfinite(scale) && scale > 0) return true;
    hearth::Log::Warning(hearth::Format("{0}: the scale {1} is not a positive number; the effect keeps its size", what,
                                        scale));
    return false;
}

void ScaleModules(hearth::ParticleSystem& s, float scale, const ParticleScalerOption& option) {
    s.main.startSize *= scale;
    s.main.startSpeed *= scale;
    s.main.gravityModifier *= scale;
    if (option.Shape) {
        s.shape.radius *= scale;
        s.shape.position = s.shape.position * scale;
        s.shape.scale = s.shape.scale * scale;
    }
    if (option.Velocity) {
        s.velocityOverLifetime.x *= scale;
        s.velocityOverLifetime.y *= scale;
        s.velocityOverLifetime.z *= scale;
    }
    if (option.ClampVelocity) s.limitVelocityOverLifetime.limit *= scale;
    if (option.Force) {
        s.forceOverLifetime.x *= scale;
        s.forceOverLifetime.y *= scale;
        s.forceOverLifetime.z *= scale;
    }
}

void ScaleLocalPositionsBelow(hearth::Transform& transform, float scale) {
    for (hearth::Transform* child : transform.Children()) {
        if (!child || child->IsDestroyed()) continue;
        child->SetLocalPosition(child->LocalPosition() * scale);
        ScaleLocalPositionsBelow(*child, scale);
    }
}

}  // namespace

void ParticleExtension::Scale(hearth::ParticleSystem& system, float scale, bool includeChildren,
                              ParticleScalerOption option) {
    if (!UsableScale(scale, "ParticleExtension.Scale")) return;
    ForEachSystem(system, includeChildren, [&](hearth::ParticleSystem& s) { ScaleModules(s, scale, option); });
    if (includeChildren) ScaleLocalPositionsBelow(*system.GetTransform(), scale);
}

void ParticleExtension::ScaleByTransform(hearth::ParticleSystem& system, float scale, bool includeChildren) {
    if (!UsableScale(scale, "ParticleExtension.ScaleByTransform")) return;
    ForEachSystem(system, includeChildren, [scale](hearth::ParticleSystem& s) {
        s.main.scalingMode = hearth::ParticleScalingMode::Local;
        s.main.gravityModifier *= scale;
        hearth::Transform* t = s.GetTransform();
        t->SetLocalScale(t->LocalScale() * scale);
    });
}

void ParticleExtension::SmoothStop(hearth::ParticleSystem& system, float duration) {
    const int count = system.ParticleCount();
    if (count > 0) {
        std::vector<hearth::Particle> particles(static_cast<size_t>(count));
        const int n = system.GetParticles(particles.data(), count);
        for (int i = 0; i < n; ++i)
            if (particles[static_cast<size_t>(i)].remainingLifetime > duration)
                particles[static_cast<size_t>(i)].remainingLifetime = duration;
        system.SetParticles(particles.data(), n);
    }
    system.Stop(true, hearth::ParticleStopBehavior::StopEmitting);
}

void AnimatorExtension::ResetAllTrigger(hearth::Animator& animator) {
    if (!animator.Controller()) return;
    for (const hearth::AnimatorParameter& p : animator.Controller()->Parameters())
        if (p.type == hearth::AnimatorParameterType::Trigger) animator.ResetTrigger(p.id);
}

bool AnimatorExtension::IsPlaying(const hearth::Animator& animator) {
    const hearth::AnimatorStateInfo info = animator.GetCurrentAnimatorStateInfo(0);
    return !(!info.loop && info.normalizedTime > 1.0f && !animator.IsInTransition(0));
}

}  // namespace chimney
