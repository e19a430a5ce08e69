#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/particles/ParticleSystem.h"
#include "ParticleFixture.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

constexpr float DT = hearth::testing::PARTICLE_DT;

// The walk's tests share the particle fixture (systems that emit nothing by themselves).
class ParticleWalkTest : public hearth::testing::ParticleTest {};

// The common effect (gravity, a colour gradient and a size curve) runs its own walk over the
// particles; any other module sends a system down the general one. Both must give the same
// particles, bit for bit, across block edges, uneven counts, deaths and ages outside 0..1.
TEST_F(ParticleWalkTest, TheCommonEffectsWalkMatchesTheGeneralOne) {
    auto setUp = [&](const char* name, bool general) {
        ParticleSystem* ps = Make(name);
        ps->main.gravityModifier = 0.7f;
        ps->colorOverLifetime.enabled = true;
        ps->colorOverLifetime.color = Gradient({{Color(1, 0.8f, 0.3f), 0}, {Color(1, 0.2f, 0.1f), 0.6f}, {Color(0.3f, 0.1f, 0.5f), 1}},
                                               {{1, 0}, {1, 0.7f}, {0, 1}});
        ps->sizeOverLifetime.enabled = true;
        ps->sizeOverLifetime.size = MinMaxCurve::Of(AnimationCurve::EaseInOut(0, 1, 1, 0.2f), 1.5f);
        if (general) {
            ps->rotationOverLifetime.enabled = true;  // turns nothing, but takes the general walk
            ps->rotationOverLifetime.angularVelocity = 0.0f;
        }
        ps->main.maxParticles = 700;
        std::vector<Particle> fill(601);  // three blocks of the walk and an uneven tail
        for (size_t i = 0; i < fill.size(); ++i) {
            auto f = static_cast<float>(i);
            fill[i].position = Vector3(f * 0.1f, -f * 0.01f, 2);
            fill[i].velocity = Vector3(std::sin(f), 1 + std::cos(f), 0.5f);
            fill[i].startLifetime = 1.0f + static_cast<float>(i % 7) * 0.25f;
            // Some die in each frame; some are younger than newborn (ages below 0).
            fill[i].remainingLifetime = i % 11 == 0 ? fill[i].startLifetime + 0.5f : 0.01f + static_cast<float>(i % 97) * 0.013f;
            fill[i].startSize = 0.5f + static_cast<float>(i % 5) * 0.1f;
            fill[i].startColor = Color(1, 0.5f + static_cast<float>(i % 3) * 0.2f, 0.9f, 0.8f);
            fill[i].randomSeed = static_cast<uint32_t>(i * 2654435761u);
        }
        ps->SetParticles(fill.data(), static_cast<int>(fill.size()));
        ps->Play();
        return ps;
    };
    ParticleSystem* common = setUp("common", false);
    ParticleSystem* general = setUp("general", true);
    std::vector<Particle> a(700), b(700);
    for (int frame = 0; frame < 12; ++frame) {
        Step(DT);
        int n = common->GetParticles(a.data(), 700);
        ASSERT_EQ(n, general->GetParticles(b.data(), 700)) << "frame " << frame;
        ASSERT_LT(n, 601);
        for (int i = 0; i < n; ++i) {
            SCOPED_TRACE("frame " + std::to_string(frame) + ", particle " + std::to_string(i));
            ASSERT_EQ(a[i].position, b[i].position);
            ASSERT_EQ(a[i].velocity, b[i].velocity);
            ASSERT_EQ(a[i].remainingLifetime, b[i].remainingLifetime);
            ASSERT_EQ(a[i].color, b[i].color);
            ASSERT_EQ(a[i].size, b[i].size);
        }
    }
    EXPECT_GT(common->ParticleCount(), 0);
}

// Over-lifetime tables are kept between frames while their gradient stays the same; a new
// gradient shows in the next frame.
TEST_F(ParticleWalkTest, AGradientChangedWhilePlayingShowsNextFrame) {
    ParticleSystem* ps = Make("change");
    ps->main.startLifetime = 10.0f;
    ps->colorOverLifetime.enabled = true;
    ps->colorOverLifetime.color = Gradient::Between(Color(1, 0, 0, 1), Color(1, 0, 0, 1));
    ps->Emit(3);
    Step(DT);
    Particle p;
    ASSERT_EQ(ps->GetParticles(&p, 1), 1);
    EXPECT_EQ(p.color, Color(1, 0, 0, 1));
    ps->colorOverLifetime.color = Gradient::Between(Color(0, 1, 0, 0.5f), Color(0, 1, 0, 0.5f));  // as many keys
    Step(DT);
    ps->GetParticles(&p, 1);
    EXPECT_EQ(p.color, Color(0, 1, 0, 0.5f));
    ps->colorOverLifetime.color = MinMaxGradient::BetweenGradients(Gradient::Between(Color(0, 0, 1, 1), Color(0, 0, 1, 1)),
                                                                   Gradient::Between(Color(0, 0, 1, 1), Color(0, 0, 1, 1)));
    Step(DT);
    ps->GetParticles(&p, 1);
    EXPECT_EQ(p.color, Color(0, 0, 1, 1));
}

}  // namespace
