#include "toolbox/ext/graphics/RendererExtension.h"

#include <algorithm>
#include <vector>

namespace chimney {

bool RendererExtension::IsVisibleFrom(const hearth::Renderer& renderer, const hearth::Camera& camera) {
    return IsVisibleFrom(renderer, camera.FrustumPlanes());
}

bool RendererExtension::IsVisibleFrom(const hearth::Renderer& renderer, const std::array<hearth::Plane, 6>& planes) {
    return hearth::TestPlanesAABB(planes, renderer.WorldBounds());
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
