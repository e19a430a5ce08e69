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

namespace ParticleExtension {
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
