#pragma once
// Visibility, particle and animator helpers.
#include <array>

#include "engine/Transform.h"
#include "engine/anim/Animator.h"
#include "engine/particles/ParticleSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Renderer.h"

namespace chimney {

namespace RendererExtension {
// Whether the renderer's world bounding box meets the camera's view frustum.
bool IsVisibleFrom(const hearth::Renderer& renderer, const hearth::Camera& camera);
bool IsVisibleFrom(const hearth::Renderer& renderer, const std::array<hearth::Plane, 6>& frustumPlanes);
}  // namespace RendererExtension

// The modules a full particle scaling (ParticleExtension::Scale) touches besides the sizes,
// speeds and gravity it always scales.
struct ParticleScalerOption {
    bool Shape = true;
    bool Velocity = true;
    bool ClampVelocity = true;
    bool Force = true;
    ParticleScalerOption() = default;
    ParticleScalerOption(bool shape, bool velocity, bool clampVelocity, bool force)
        : Shape(shape), Velocity(velocity), ClampVelocity(clampVelocity), Force(force) {}
};

namespace ParticleExtension {
// Makes an effect `scale` times larger without touching its transforms: each system's start
// size, start speed and gravity, and (as `option` says) its emitter shape (radius, position,
// box size), velocity over lifetime, velocity limit and force over lifetime; with
// `includeChildren` the systems on descendant objects too, and the descendants' local
// positions, so the parts of a composed effect keep their places relative to each other.
// A scale that is not a positive finite number changes nothing (logged).
void Scale(hearth::ParticleSystem& system, float scale, bool includeChildren = true,
           ParticleScalerOption option = {});
// Scales through the transforms: the system (and with `includeChildren` each system on a
// descendant object) switches to local scaling, and its object's local scale and its gravity
// are multiplied by `scale`. Used by the pooled effects to spawn at a scale ratio. A scale
// that is not a positive finite number changes nothing (logged).
void ScaleByTransform(hearth::ParticleSystem& system, float scale, bool includeChildren = true);
// Cuts every live particle with more than `duration` seconds left to `duration`, then stops
// emitting, so an effect fades out instead of vanishing or running its full lifetime.
void SmoothStop(hearth::ParticleSystem& system, float duration = 1.0f);
}  // namespace ParticleExtension

namespace AnimatorExtension {
// Clears every trigger parameter of the animator's controller.
void ResetAllTrigger(hearth::Animator& animator);
// False only when the first layer's current state does not loop, has run past its end and
// no transition is under way.
bool IsPlaying(const hearth::Animator& animator);
}  // namespace AnimatorExtension

}  // namespace chimney
