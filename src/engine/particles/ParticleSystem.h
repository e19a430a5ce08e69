#pragma once
// A particle system: a component that emits and simulates particles on the CPU in the
// particles phase of the frame (after the behaviours' updates and animation). Settings come
// in modules as casual effects use them; all particle state lives in arrays sized once to
// the system's maximum, so a warm system allocates nothing per frame. Each system has its
// own random stream, seeded from the engine's shared generator (so a seeded game repeats)
// or from a fixed seed.
#include <array>
#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/particles/MinMax.h"

namespace hearth {

class ParticleSystem;
class Transform;

enum class ParticleSimulationSpace : uint8_t { Local, World };
// How the object's scale applies: the whole hierarchy's, the object's own, or only to the
// emission shape.
enum class ParticleScalingMode : uint8_t { Hierarchy, Local, Shape };
// What happens once a system has stopped and its last particle died.
enum class ParticleStopAction : uint8_t { None, Disable, ReturnToPool, Callback };
enum class ParticleStopBehavior : uint8_t { StopEmitting, StopEmittingAndClear };

struct ParticleMainModule {
    float duration = 5;
    bool looping = true;
    bool prewarm = false;  // a looping system starts as if it had run one cycle
    MinMaxCurve startDelay = 0.0f;
    MinMaxCurve startLifetime = 5.0f;
    MinMaxCurve startSpeed = 5.0f;
    MinMaxCurve startSize = 1.0f;
    MinMaxCurve startRotation = 0.0f;  // degrees
    MinMaxGradient startColor = Colors::White;
    MinMaxCurve gravityModifier = 0.0f;
    ParticleSimulationSpace simulationSpace = ParticleSimulationSpace::Local;
    float simulationSpeed = 1;
    ParticleScalingMode scalingMode = ParticleScalingMode::Local;
    int maxParticles = 1000;
    bool playOnAwake = true;
    bool useUnscaledTime = false;
    ParticleStopAction stopAction = ParticleStopAction::None;
};

struct ParticleBurst {
    float time = 0;
    MinMaxCurve count = 30.0f;
    int cycles = 1;  // 0: every interval for as long as the system emits
    float interval = 0.01f;
    float probability = 1;
};

struct ParticleEmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime = 10.0f;     // particles per second, over the system's cycle
    MinMaxCurve rateOverDistance = 0.0f;  // particles per unit the emitter moved (world)
    std::vector<ParticleBurst> bursts;
};

enum class ParticleShapeType : uint8_t { Cone, Sphere, Hemisphere, Box, Circle, Edge };

struct ParticleShapeModule {
    bool enabled = true;
    ParticleShapeType shape = ParticleShapeType::Cone;
    float radius = 1;           // cone base, sphere, hemisphere, circle; half length of the edge
    float radiusThickness = 1;  // 0 emits from the surface only, 1 from the whole volume
    float angle = 25;           // cone opening, degrees
    float arc = 360;            // degrees of the cone, circle
    Vector3 position{0};
    Vector3 rotation{0};  // Euler degrees
    Vector3 scale{1};     // also the box's size
    float randomizeDirection = 0;  // 0..1: blend of the shape's direction toward a random one
};

struct ParticleVelocityOverLifetimeModule {
    bool enabled = false;
    MinMaxCurve x = 0.0f, y = 0.0f, z = 0.0f;
    ParticleSimulationSpace space = ParticleSimulationSpace::Local;
    MinMaxCurve speedModifier = 1.0f;
};

struct ParticleLimitVelocityModule {
    bool enabled = false;
    MinMaxCurve limit = 1.0f;
    float dampen = 1;  // share of the speed above the limit removed (per 1/30 s)
    float drag = 0;    // speed lost per second, in proportion
};

struct ParticleForceOverLifetimeModule {
    bool enabled = false;
    MinMaxCurve x = 0.0f, y = 0.0f, z = 0.0f;
    ParticleSimulationSpace space = ParticleSimulationSpace::Local;
};

struct ParticleColorOverLifetimeModule {
    bool enabled = false;
    MinMaxGradient color = Colors::White;  // multiplies the start colour
};

struct ParticleSizeOverLifetimeModule {
    bool enabled = false;
    MinMaxCurve size = MinMaxCurve::Of(AnimationCurve::Linear(0, 1, 1, 0));  // multiplies the start size
};

struct ParticleRotationOverLifetimeModule {
    bool enabled = false;
    MinMaxCurve angularVelocity = 45.0f;  // degrees per second
};

struct ParticleNoiseModule {
    bool enabled = false;
    float strength = 1;   // units per second of drift
    float frequency = 0.5f;
    float scrollSpeed = 0;
    int octaves = 1;
};

struct ParticleCollisionModule {
    bool enabled = false;
    // Each plane passes through the transform's position with its up axis as the normal.
    std::vector<Ref<Transform>> planes;
    float dampen = 0;        // share of the along-plane speed lost at a hit
    float bounce = 1;        // share of the into-plane speed kept, mirrored
    float lifetimeLoss = 0;  // share of the start lifetime lost at a hit
    float radiusScale = 1;   // particle radius = size / 2 x this
    void DeclareFields(FieldList& f) { f("planes", planes); }
};

enum class SubEmitterType : uint8_t { Birth, Death, Collision };
// What a sub-emitter's particles take over from the particle that set them off.
enum SubEmitterInherit : uint32_t {
    InheritNothing = 0,
    InheritColor = 1,
    InheritSize = 2,
    InheritRotation = 4,
    InheritLifetime = 8,
    InheritVelocity = 16,
};

struct SubEmitter {
    Ref<ParticleSystem> system;  // a system of its own (usually on a child object)
    SubEmitterType type = SubEmitterType::Death;
    uint32_t inherit = InheritNothing;
    float probability = 1;
    void DeclareFields(FieldList& f) { f("system", system); }
};

// A sub-emitter's system does not emit by itself: each event emits its bursts' counts at
// the particle (the emission rate when it has no bursts, at least one particle).
struct ParticleSubEmittersModule {
    bool enabled = false;
    std::vector<SubEmitter> subEmitters;
    void DeclareFields(FieldList& f) { f("subEmitters", subEmitters); }
};

struct ParticleTextureSheetModule {
    bool enabled = false;
    int tilesX = 1, tilesY = 1;
    MinMaxCurve frameOverTime = MinMaxCurve::Of(AnimationCurve::Linear(0, 0, 1, 1));  // 0..1 over the frames
    MinMaxCurve startFrame = 0.0f;
    int cycles = 1;
};

struct ParticleTrailModule {
    bool enabled = false;
    float ratio = 1;              // share of particles that carry a trail
    float lifetime = 0.3f;        // share of the particle's lifetime a trail point lasts
    float minVertexDistance = 0.2f;
    MinMaxCurve widthOverTrail = 1.0f;  // times the particle size; 0 head .. 1 tail
    MinMaxGradient colorOverTrail = Colors::White;
    bool inheritParticleColor = true;
    int maxPoints = 16;  // points kept per trail (the memory budget)
};

// One particle as read and written through GetParticles / SetParticles.
struct Particle {
    Vector3 position{0};  // in the simulation space
    Vector3 velocity{0};
    float remainingLifetime = 0;
    float startLifetime = 1;
    float startSize = 1;
    float size = 1;       // the current size (start size x size over lifetime)
    float rotation = 0;   // degrees
    float angularVelocity = 0;
    Color startColor = Colors::White;
    Color color = Colors::White;  // the current colour
    uint32_t randomSeed = 0;
};

// Implemented by behaviours that want the Callback stop action.
class ParticleSystemStopListener {
public:
    virtual ~ParticleSystemStopListener() = default;
    virtual void OnParticleSystemStopped(ParticleSystem& system) = 0;
};

class ParticleSystem final : public Component {
    HEARTH_COMPONENT(ParticleSystem)

public:
    ParticleSystem();
    ~ParticleSystem() override;

    ParticleMainModule main;
    ParticleEmissionModule emission;
    ParticleShapeModule shape;
    ParticleVelocityOverLifetimeModule velocityOverLifetime;
    ParticleLimitVelocityModule limitVelocityOverLifetime;
    ParticleForceOverLifetimeModule forceOverLifetime;
    ParticleColorOverLifetimeModule colorOverLifetime;
    ParticleSizeOverLifetimeModule sizeOverLifetime;
    ParticleRotationOverLifetimeModule rotationOverLifetime;
    ParticleNoiseModule noise;
    ParticleCollisionModule collision;
    ParticleSubEmittersModule subEmitters;
    ParticleTextureSheetModule textureSheetAnimation;
    ParticleTrailModule trails;
    bool useAutoRandomSeed = true;
    uint32_t randomSeed = 0;

    // The operations. withChildren also applies them to the systems on descendant objects.
    void Play(bool withChildren = true);
    void Pause(bool withChildren = true);
    void Stop(bool withChildren = true, ParticleStopBehavior behavior = ParticleStopBehavior::StopEmitting);
    void Clear(bool withChildren = true);
    // Runs t seconds (at most 300) at once in steps of at most 1/30 s, and leaves it paused;
    // restart starts from the beginning of the cycle, with a fresh random stream.
    void Simulate(float t, bool withChildren = true, bool restart = true);
    // Emits count particles now, whatever the state (they live and move as usual).
    void Emit(int count);

    // Playing: started and not stopped (a system that ran its cycle plays until its last
    // particle dies); paused and stopped systems are not playing.
    bool IsPlaying() const { return _state == State::Playing && !_stopRequested; }
    bool IsPaused() const { return _state == State::Paused; }
    bool IsStopped() const { return _state == State::Stopped; }
    // Emitting: playing and within its cycles (not stopped from emitting, not past the end).
    bool IsEmitting() const;
    // Has live particles or will make more; with children, counting theirs too.
    bool IsAlive(bool withChildren = true) const;
    int ParticleCount() const { return _count; }
    float PlaybackTime() const { return _time; }  // seconds into the current cycle

    // Copies up to `capacity` live particles out; returns how many.
    int GetParticles(Particle* out, int capacity) const;
    // Replaces the live particles (at most main.maxParticles are taken).
    void SetParticles(const Particle* particles, int count);

    // Per particle arrays for renderers (count = ParticleCount()).
    const Vector3* Positions() const { return _pos.data(); }
    const Vector3* Velocities() const { return _vel.data(); }
    const float* Sizes() const { return _size.data(); }
    const float* Rotations() const { return _rot.data(); }
    const Color* ParticleColors() const { return _color.data(); }
    const float* RemainingLifetimes() const { return _life.data(); }
    const float* StartLifetimes() const { return _startLife.data(); }
    const uint32_t* Seeds() const { return _seed.data(); }
    // A particle's trail, oldest point first (world space); the count of points.
    int TrailPoints(int particle, const Vector3** points, const float** ages) const;
    // The matrix from simulation space to world space (identity for world simulation).
    Matrix4 SimulationToWorld() const;

    void DeclareFields(FieldList& f) override;

    // Over-lifetime gradients and curves are read from tables of this many samples, made
    // once per frame.
    static constexpr int TABLE_SIZE = 128;

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    friend class ParticleSubsystem;
    enum class State : uint8_t { Stopped, Playing, Paused };
    struct Incoming {
        Vector3 position;  // world
        Vector3 velocity;  // world
        Color color;
        float size, rotation, lifetime;
        uint32_t inherit;
        int count;
    };

    // The frame, in three stages run over every system by the subsystem.
    void StepSimulate(float dt);
    // StepSimulate's stages: the common effect in one walk, or the general walk module by
    // module; then the dead leave.
    struct SimulationStep;
    int WalkCommonEffect(const SimulationStep& step);
    void AgeParticles(const SimulationStep& step);
    void ApplyForces(const SimulationStep& step);
    void MoveParticles(const SimulationStep& step);
    void CollideWithPlanes(const SimulationStep& step);
    void RotateParticles(const SimulationStep& step);
    void ColourOverLifetime(const SimulationStep& step);
    void SizeOverLifetime(const SimulationStep& step);
    void AgeTrails(const SimulationStep& step);
    void RemoveDead(int firstDead, int n);
    Vector3 ToSimulationSpace(const SimulationStep& step, const Vector3& v, ParticleSimulationSpace space) const;
    bool GravityFusedWithMotion() const;
    void StepEmit(float dt);
    bool StepIncoming();
    void CheckFinished();
    void Advance(float dt);  // all three for this system alone (Simulate, prewarm)

    void EnsureCapacity();
    void Restart();
    void EmitParticles(int count, float dt, const Vector3& fromPos, bool interpolate);
    int SpawnParticle(const Vector3& simPos, const Vector3& simVel, float preAge);
    void Kill(int index);
    void MarkSubEmitters();
    void SendSubEmit(SubEmitterType type, int particle);
    void BecomeStopped();
    float DeltaTime() const;
    Vector3 EmitterScale() const;
    bool IsSubEmitterTarget() const;

    State _state = State::Stopped;
    bool _emitting = false;
    bool _stopRequested = false;
    bool _spinning = false;  // some particle was given a spin of its own (SetParticles)
    bool _everPlayed = false;
    bool _registered = false;
    bool _pendingStopAction = false;
    float _time = 0, _delay = 0, _emitAccum = 0, _distanceAccum = 0, _totalTime = 0;
    Vector3 _lastEmitterPos{0};
    bool _haveLastPos = false;
    std::vector<int> _burstCycles;
    ParticleRandom _random;
    Ref<ParticleSystem> _subEmitterOf;

    int _count = 0, _capacity = 0;
    std::vector<Vector3> _pos, _vel;
    std::vector<float> _life, _startLife, _startSize, _size, _rot, _angVel;
    std::vector<Color> _startColor, _color;
    std::vector<uint32_t> _seed;
    std::vector<float> _age;  // share of each life lived, this frame
    // One entry past the end repeats the last, so a lookup at age 1 needs no test.
    std::array<Vector4, TABLE_SIZE + 1> _colorLutMin{}, _colorLutMax{};
    std::array<float, TABLE_SIZE + 1> _sizeLutMin{}, _sizeLutMax{};
    Gradient _bakedColorMin, _bakedColorMax;  // what the colour tables were made from
    bool _colorMinBaked = false, _colorMaxBaked = false;
    std::vector<Vector3> _trailPos;  // capacity x trails.maxPoints
    std::vector<float> _trailAge;
    std::vector<uint16_t> _trailCount;
    int _trailStride = 0;
    std::vector<Incoming> _incoming;
    struct Plane {
        Vector3 point, normal;
    };
    std::vector<Plane> _planes;
};

}  // namespace hearth
