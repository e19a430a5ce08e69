#include "engine/particles/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Behaviour.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/particles/ParticleSubsystem.h"

namespace hearth {

namespace {

// Prewarm and Simulate cut long stretches of time into steps of at most this many seconds, so a
// prewarm of 5 seconds takes about 150 steps.
constexpr float MAX_STEP = 1.0f / 30.0f;
// Simulate runs at most this long (longer gives the same picture for any effect that cycles).
constexpr float MAX_SIMULATE = 300.0f;
// Lives run out within this much of zero, so float steps never add a frame to a life.
constexpr float LIFE_EPSILON = 1e-5f;
// The hard ceiling on main.maxParticles: 1048576 slots per system, whatever the setting asks for.
constexpr int MAX_PARTICLES_LIMIT = 1 << 20;

// Seed channels: each random per-particle choice reads its own.
enum : uint32_t { CH_COLOR = 1, CH_SIZE, CH_ROTATION, CH_VELOCITY, CH_FORCE, CH_LIMIT, CH_TRAIL, CH_SHEET, CH_GRAVITY };

// Walks depth first and calls f on the systems of a child before going below that child. The
// systems on t itself are left out, so callers handle their own object first. f is passed down by
// reference, so state it captures is shared by the whole walk. t must not be null.
template <typename F>
void ForEachDescendantSystem(const Transform* t, F&& f) {
    for (Transform* child : t->Children()) {
        for (const auto& c : child->GetSceneObject()->Components())
            if (auto* ps = dynamic_cast<ParticleSystem*>(c.get()); ps && !ps->IsDestroyed()) f(*ps);
        ForEachDescendantSystem(child, f);
    }
}

// Maps a lattice point to a repeatable value in [-1, 1]. The arithmetic is unsigned, so negative
// coordinates wrap in a defined way. The low 24 bits, which a float holds exactly, are scaled so
// that 0 gives -1 and 16777215 gives 1.
float Hash(int x, int y, int z, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
                 static_cast<uint32_t>(z) * 2147483647u + seed * 144665u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFFFF) * (2.0f / 16777215.0f) - 1.0f;
}

// Seeds for systems that pick their own: a sequence of the effects' own, so starting an
// effect never moves the game's shared generator (a run that draws nothing, and so starts
// no snow, deals the same houses as one that draws).
uint32_t NextAutoSeed() {
    // The state starts from the same constant in every run, so the nth automatic seed is the same
    // each time the program runs. It is the order in which effects start that decides which seed
    // each one gets.
    static uint64_t state = 0x9E3779B97F4A7C15ull;
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>(z ^ (z >> 31));
}

// Smooth value noise in [-1, 1].
float ValueNoise(const Vector3& p, uint32_t seed) {
    // floor rather than a plain cast, so negative positions fall in the right cell: -0.25 belongs
    // to cell -1 with a fraction of 0.75.
    Vector3 f = glm::floor(p);
    int x = static_cast<int>(f.x), y = static_cast<int>(f.y), z = static_cast<int>(f.z);
    Vector3 t = p - f;
    // Smoothstep weights have zero slope at the cell borders, so the noise has no creases there. A
    // fraction of 0.25 becomes 0.0625 * 2.5 = 0.156, and 0.5 stays 0.5.
    t = t * t * (3.0f - 2.0f * t);
    float c000 = Hash(x, y, z, seed), c100 = Hash(x + 1, y, z, seed);
    float c010 = Hash(x, y + 1, z, seed), c110 = Hash(x + 1, y + 1, z, seed);
    float c001 = Hash(x, y, z + 1, seed), c101 = Hash(x + 1, y, z + 1, seed);
    float c011 = Hash(x, y + 1, z + 1, seed), c111 = Hash(x + 1, y + 1, z + 1, seed);
    // The eight corners are blended along x, then y, then z. Each blend stays between its two
    // inputs, so the result cannot leave the range of Hash.
    float x00 = c000 + (c100 - c000) * t.x, x10 = c010 + (c110 - c010) * t.x;
    float x01 = c001 + (c101 - c001) * t.x, x11 = c011 + (c111 - c011) * t.x;
    float y0 = x00 + (x10 - x00) * t.y, y1 = x01 + (x11 - x01) * t.y;
    return y0 + (y1 - y0) * t.z;
}

Color Multiply(const Color& a, const Color& b) { return Color(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

// Where t in [0, 1] falls in a table: the entry before it and the share of the way to the
// next. Outside [0, 1] (NaN too) it reads the nearest end.
inline __attribute__((always_inline)) int TableSpot(float t, float& frac) {
    constexpr float last = static_cast<float>(ParticleSystem::TABLE_SIZE - 1);
    float x = t * last;
    // The clamp comes before the cast because converting a NaN or an out-of-range float to int is
    // undefined. The argument order matters: with the operands of max swapped, a NaN would pass
    // through.
    x = std::min(std::max(0.0f, x), last);  // max(0, NaN) is 0
    int i = static_cast<int>(x);
    frac = x - static_cast<float>(i);
    return i;
}

// Blends the two entries around t. At t = 1 the index is TABLE_SIZE - 1 and the entry after it is
// still read, which is why the tables hold one entry more than TABLE_SIZE.
template <typename T>
inline __attribute__((always_inline)) T SampleTable(const T* table, float t) {
    float f;
    int i = TableSpot(t, f);
    return table[i] + (table[i + 1] - table[i]) * f;
}

void BakeGradient(const Gradient& g, std::array<Vector4, ParticleSystem::TABLE_SIZE + 1>& table) {
    for (int i = 0; i < ParticleSystem::TABLE_SIZE; ++i) {
        Color c = g.Evaluate(static_cast<float>(i) / (ParticleSystem::TABLE_SIZE - 1));
        table[static_cast<size_t>(i)] = Vector4(c.r, c.g, c.b, c.a);
    }
    // The extra entry repeats the last one, so the read of table[i + 1] at the very end stays
    // inside the array and blends to the same colour.
    table[ParticleSystem::TABLE_SIZE] = table[ParticleSystem::TABLE_SIZE - 1];
}

// The multiplier is baked in, so readers of the table must not apply it again. Unlike the gradient
// tables there is no check for an unchanged curve: StepSimulate refills these on each call that
// uses them.
void BakeCurve(const AnimationCurve& curve, float multiplier, std::array<float, ParticleSystem::TABLE_SIZE + 1>& table) {
    for (int i = 0; i < ParticleSystem::TABLE_SIZE; ++i)
        table[static_cast<size_t>(i)] = curve.Evaluate(static_cast<float>(i) / (ParticleSystem::TABLE_SIZE - 1)) * multiplier;
    table[ParticleSystem::TABLE_SIZE] = table[ParticleSystem::TABLE_SIZE - 1];
}

// Refills a gradient's table only when the gradient differs from the one it holds.
void BakeGradientOnce(const Gradient& g, std::array<Vector4, ParticleSystem::TABLE_SIZE + 1>& table, Gradient& baked,
                      bool& valid) {
    // valid guards the first call, when baked is a default gradient that might happen to equal g
    // while the table has not been filled yet.
    if (valid && baked == g) return;
    BakeGradient(g, table);
    baked = g;  // reuses the copy's storage once it is big enough
    valid = true;
}

// The common effect's walk: age, gravity, motion, and colour and size over lifetime read from
// their tables. It runs in blocks small enough to stay in the first-level cache: the motion as
// runs of floats and the ages and table positions in simple loops (the compiler vectorises
// both), then the table lookups for the block. Returns the first particle whose life ran out
// (n when none did).
struct SimpleWalk {
    // The arrays are indexed alike: entry i of each belongs to particle i, and n must be at least
    // 1. color and size are written, and their tables read, just in the variants of WalkSimple
    // that ask for them.
    int n;
    float dt;
    Vector3 dv;  // gravity x dt
    Vector3* pos;
    Vector3* vel;
    float* life;
    const float* startLife;
    Color* color;
    const Color* startColor;
    const Vector4* colorTable;
    float* size;
    const float* startSize;
    const float* sizeTable;
};

// WalkSimple steps through the vectors as x, y, z, x, y, z and so on; any padding in Vector3 would
// put the axes out of step with dv4.
static_assert(sizeof(Vector3) == 3 * sizeof(float), "positions and velocities are read as runs of floats");

// The two flags are template parameters, so the loops carry no test per particle for modules that
// are off. Without colour and size, even the table positions are not computed.
template <bool BY_COLOR, bool BY_SIZE>
__attribute__((noinline)) int WalkSimple(const SimpleWalk& w) {
    constexpr int BLOCK = 256;
    constexpr float LAST = static_cast<float>(ParticleSystem::TABLE_SIZE - 1);
    const float dt = w.dt;
    // Four particles' worth of the velocity change, so a run of 12 floats takes it whole.
    float dv4[12];
    // The pattern x y z repeats four times. Loaded four floats at a time it gives x y z x, then y
    // z x y, then z x y z, which matches the layout of four packed vectors.
    for (int q = 0; q < 12; q += 3) dv4[q] = w.dv.x, dv4[q + 1] = w.dv.y, dv4[q + 2] = w.dv.z;
    // __restrict promises the compiler that these arrays do not overlap. That holds while
    // StepSimulate passes separate vectors; handing in the same array twice would break it.
    float* __restrict pos = &w.pos[0].x;
    float* __restrict vel = &w.vel[0].x;
    float* __restrict life = w.life;
    const float* __restrict startLife = w.startLife;
    Color* __restrict color = w.color;
    const Color* __restrict startColor = w.startColor;
    const Vector4* __restrict colorTable = w.colorTable;
    float* __restrict size = w.size;
    const float* __restrict startSize = w.startSize;
    const float* __restrict sizeTable = w.sizeTable;
    // Scratch space for one block, overwritten by the next. The 16-byte alignment is required by
    // the aligned stores _mm_store_si128 and _mm_store_ps below.
    alignas(16) int spot[BLOCK];
    alignas(16) float frac[BLOCK];
    // n stands for "no death found", so the caller's removal loop does not run at all when
    // everyone lives.
    int firstDead = w.n;
    for (int from = 0; from < w.n; from += BLOCK) {
        const int m = std::min(BLOCK, w.n - from);
        // Motion.
        float* __restrict p = pos + 3 * from;
        float* __restrict v = vel + 3 * from;
        int j = 0;
#if defined(__SSE2__)
        {
            const __m128 step = _mm_set1_ps(dt);
            const __m128 d0 = _mm_loadu_ps(dv4), d1 = _mm_loadu_ps(dv4 + 4), d2 = _mm_loadu_ps(dv4 + 8);
            // Twelve floats are four whole particles. The velocity is updated first and the new
            // velocity moves the position, as in the scalar loop, so a particle moves alike
            // whichever loop handles it.
            for (; j + 12 <= 3 * m; j += 12) {
                __m128 v0 = _mm_add_ps(_mm_loadu_ps(v + j), d0);
                __m128 v1 = _mm_add_ps(_mm_loadu_ps(v + j + 4), d1);
                __m128 v2 = _mm_add_ps(_mm_loadu_ps(v + j + 8), d2);
                _mm_storeu_ps(v + j, v0);
                _mm_storeu_ps(v + j + 4, v1);
                _mm_storeu_ps(v + j + 8, v2);
                _mm_storeu_ps(p + j, _mm_add_ps(_mm_loadu_ps(p + j), _mm_mul_ps(v0, step)));
                _mm_storeu_ps(p + j + 4, _mm_add_ps(_mm_loadu_ps(p + j + 4), _mm_mul_ps(v1, step)));
                _mm_storeu_ps(p + j + 8, _mm_add_ps(_mm_loadu_ps(p + j + 8), _mm_mul_ps(v2, step)));
            }
        }
#endif
        // Takes the particles left over from the groups of four, or all of them without SSE2. j is
        // a multiple of 12 at this point, so j % 3 still picks the right axis.
        for (; j < 3 * m; ++j) {
            v[j] += dv4[j % 3];
            p[j] += v[j] * dt;
        }
        // Ages, and where they fall in the tables.
        float* __restrict l = life + from;
        const float* __restrict sl = startLife + from;
        int dead = 0;
        int q = 0;
#if defined(__SSE2__)
        {
            const __m128 step = _mm_set1_ps(dt), one = _mm_set1_ps(1.0f), last = _mm_set1_ps(LAST);
            const __m128 zero = _mm_setzero_ps(), epsilon = _mm_set1_ps(LIFE_EPSILON);
            __m128 ended = zero;
            for (; q + 4 <= m; q += 4) {
                const __m128 left = _mm_sub_ps(_mm_loadu_ps(l + q), step);
                _mm_storeu_ps(l + q, left);
                // Collects deaths over the block without branching; which particle it was is
                // looked up later, and just when some lane was set.
                ended = _mm_or_ps(ended, _mm_cmple_ps(left, epsilon));
                if constexpr (BY_COLOR || BY_SIZE) {
                    // The age as a share of the life, scaled to a table position. With 0.5 seconds
                    // left of 2, the share is 0.75, so x is three quarters of the way to the last
                    // entry.
                    __m128 x = _mm_mul_ps(_mm_sub_ps(one, _mm_div_ps(left, _mm_loadu_ps(sl + q))), last);
                    x = _mm_min_ps(_mm_max_ps(x, zero), last);  // as below: NaN reads 0
                    const __m128i k = _mm_cvttps_epi32(x);
                    _mm_store_si128(reinterpret_cast<__m128i*>(spot + q), k);
                    _mm_store_ps(frac + q, _mm_sub_ps(x, _mm_cvtepi32_ps(k)));
                }
            }
            dead = _mm_movemask_ps(ended);
        }
#endif
        for (; q < m; ++q) {
            const float left = l[q] - dt;
            l[q] = left;
            dead |= left <= LIFE_EPSILON;
            if constexpr (BY_COLOR || BY_SIZE) {
                float x = (1.0f - left / sl[q]) * LAST;
                x = std::min(std::max(0.0f, x), LAST);  // max(0, NaN) is 0
                const int k = static_cast<int>(x);
                spot[q] = k;
                frac[q] = x - static_cast<float>(k);
            }
        }
        // Blocks run in order, so the first block with a death holds the lowest dead index and
        // later blocks need no search. The walk itself goes on, since particles after a dead one
        // must still move and age.
        if (dead && firstDead == w.n)
            for (int e = 0; e < m; ++e)
                if (l[e] <= LIFE_EPSILON) {
                    firstDead = from + e;
                    break;
                }
        // Colour and size from the tables.
        if constexpr (BY_COLOR)
            for (int e = 0; e < m; ++e) {
                const int k = spot[e];
                const Vector4 c = colorTable[k] + (colorTable[k + 1] - colorTable[k]) * frac[e];
                const Color& s0 = startColor[from + e];
                color[from + e] = Color(s0.r * c.x, s0.g * c.y, s0.b * c.z, s0.a * c.w);
            }
        if constexpr (BY_SIZE)
            for (int e = 0; e < m; ++e) {
                const int k = spot[e];
                size[from + e] = startSize[from + e] * (sizeTable[k] + (sizeTable[k + 1] - sizeTable[k]) * frac[e]);
            }
    }
    return firstDead;
}

// Particle size is a single number, so an uneven scale has to be reduced to one factor; this takes
// the largest axis whatever its sign.
float MaxAbs(const Vector3& s) { return std::max({std::abs(s.x), std::abs(s.y), std::abs(s.z)}); }

// Divides axis by axis. An axis whose scale is within 1e-6 of zero keeps its value undivided, so
// an effect flattened to nothing on one axis gets no infinities or NaNs.
Vector3 SafeDivide(const Vector3& v, const Vector3& s) {
    auto d = [](float a, float b) { return std::abs(b) > 1e-6f ? a / b : a; };
    return Vector3(d(v.x, s.x), d(v.y, s.y), d(v.z, s.z));
}

}  // namespace

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::DeclareFields(FieldList& f) {
    f("main", main)("emission", emission)("shape", shape)("velocityOverLifetime", velocityOverLifetime)(
        "limitVelocityOverLifetime", limitVelocityOverLifetime)("forceOverLifetime", forceOverLifetime)(
        "colorOverLifetime", colorOverLifetime)("sizeOverLifetime", sizeOverLifetime)(
        "rotationOverLifetime", rotationOverLifetime)("noise", noise)("collision", collision)(
        "subEmitters", subEmitters)("textureSheetAnimation", textureSheetAnimation)("trails", trails)(
        "useAutoRandomSeed", useAutoRandomSeed)("randomSeed", randomSeed);
}

// The links are set at creation too, so a target can already tell that it follows a parent before
// the parent is first enabled.
void ParticleSystem::OnCreated() { MarkSubEmitters(); }

// Registers with the subsystem before playing. A system that was disabled while playing or paused
// keeps that state and its particles and carries on from there; playOnAwake acts just on a stopped
// one.
void ParticleSystem::OnEnabled() {
    Engine::RequireSubsystem<ParticleSubsystem>().Add(this);
    _registered = true;
    // The object may have been moved while disabled. Forgetting the old position keeps emission
    // over distance from counting that jump as travel.
    _haveLastPos = false;
    MarkSubEmitters();
    if (main.playOnAwake && _state == State::Stopped) Play(false);
}

void ParticleSystem::OnDisabled() {
    // The subsystem is looked up with the call that may give null here, unlike in OnEnabled, so
    // disabling also works when it is no longer there.
    if (_registered)
        if (auto* s = Engine::GetSubsystem<ParticleSubsystem>()) s->Remove(this);
    _registered = false;
}

// Leaves a link to this system in each target it lists. A target has room for one parent, so if
// two systems list it, the last to run this wins. A system that lists itself is skipped.
void ParticleSystem::MarkSubEmitters() {
    for (SubEmitter& s : subEmitters.subEmitters)
        if (ParticleSystem* target = s.system.Get(); target && target != this) target->_subEmitterOf = Ref<ParticleSystem>(this);
}

// The back link alone is not enough: the parent may have dropped this system from its list or
// turned the module off since the link was made. So the parent's current list decides.
bool ParticleSystem::IsSubEmitterTarget() const {
    const ParticleSystem* parent = _subEmitterOf.Get();
    if (!parent || !parent->subEmitters.enabled) return false;
    for (const SubEmitter& s : parent->subEmitters.subEmitters)
        if (s.system.Get() == this) return true;
    return false;
}

// A speed that is NaN or infinite counts as 1, and a negative one as 0, so the step cannot run
// particles backwards.
float ParticleSystem::DeltaTime() const {
    float dt = main.useUnscaledTime ? Time::UnscaledDeltaTime() : Time::DeltaTime();
    float speed = std::isfinite(main.simulationSpeed) ? std::max(0.0f, main.simulationSpeed) : 1.0f;
    return dt * speed;
}

// Shape mode returns 1 here because EmitParticles then applies the object's scale to the spawn
// points alone, leaving sizes and motion unscaled.
Vector3 ParticleSystem::EmitterScale() const {
    const Transform* t = GetTransform();
    if (!t) return Vector3(1);
    switch (main.scalingMode) {
        case ParticleScalingMode::Hierarchy: return t->LossyScale();
        case ParticleScalingMode::Local: return t->LocalScale();
        case ParticleScalingMode::Shape: return Vector3(1);
    }
    return Vector3(1);
}

// Identity for world-space systems. For local ones the matrix is put together by hand rather than
// taken from the transform, because the scale in it depends on main.scalingMode.
Matrix4 ParticleSystem::SimulationToWorld() const {
    const Transform* t = GetTransform();
    if (main.simulationSpace == ParticleSimulationSpace::World || !t) return Matrix4(1.0f);
    Matrix4 m = glm::translate(Matrix4(1.0f), t->Position()) * glm::mat4_cast(t->Rotation());
    return glm::scale(m, EmitterScale());
}

// ---------------------------------------------------------------------------------------------
// Storage

void ParticleSystem::EnsureCapacity() {
    // Brings the arrays in line with the current settings. Every path that adds particles calls it
    // first, and with nothing changed it returns at once. A negative maxParticles gives no slots.
    int want = std::clamp(main.maxParticles, 0, MAX_PARTICLES_LIMIT);
    // Two points are the least that make a line. The upper bound of 256 also keeps the point
    // counts within the uint16_t they are stored in.
    int stride = trails.enabled ? std::clamp(trails.maxPoints, 2, 256) : 0;
    if (want == _capacity && stride == _trailStride) return;
    auto n = static_cast<size_t>(want);
    // When the budget shrinks, the particles at the end go. New ones are appended and removal
    // keeps the order, so those are the most recently made.
    _count = std::min(_count, want);
    _pos.resize(n);
    _vel.resize(n);
    _life.resize(n);
    _startLife.resize(n);
    _startSize.resize(n);
    _size.resize(n);
    _rot.resize(n);
    _angVel.resize(n);
    _startColor.resize(n);
    _color.resize(n);
    _seed.resize(n);
    _age.resize(n);
    _trailStride = stride;
    // Particle k owns the points from k * stride up to (k + 1) * stride. A new stride moves every
    // slot, so the old trails are wiped rather than carried over.
    _trailPos.assign(n * static_cast<size_t>(stride), Vector3(0));
    _trailAge.assign(n * static_cast<size_t>(stride), 0.0f);
    _trailCount.assign(stride ? n : 0, 0);
    _capacity = want;
    // The reserved room doubles as the queue's limit, because SendSubEmit refuses events once size
    // reaches capacity. maxParticles of 5000 reserves room for 1024 events, and one of 4 for 16.
    _incoming.reserve(static_cast<size_t>(std::clamp(want, 16, 1024)));
    _planes.reserve(8);
    _burstCycles.reserve(8);
}

// Copies at most capacity particles into the caller's array and returns how many were written. A
// negative capacity writes nothing.
int ParticleSystem::GetParticles(Particle* out, int capacity) const {
    int n = std::min(_count, std::max(0, capacity));
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<size_t>(i);
        Particle& p = out[i];
        p.position = _pos[k];
        p.velocity = _vel[k];
        p.remainingLifetime = _life[k];
        p.startLifetime = _startLife[k];
        p.startSize = _startSize[k];
        p.size = _size[k];
        p.rotation = _rot[k];
        p.angularVelocity = _angVel[k];
        p.startColor = _startColor[k];
        p.color = _color[k];
        p.randomSeed = _seed[k];
    }
    return n;
}

// Replaces all live particles; entries beyond the budget are ignored. The play state is left as it
// is, and StepSimulate moves the particles even when the system is stopped.
void ParticleSystem::SetParticles(const Particle* particles, int count) {
    EnsureCapacity();
    int n = std::clamp(count, 0, _capacity);
    for (int i = 0; i < n; ++i) {
        auto k = static_cast<size_t>(i);
        const Particle& p = particles[i];
        _pos[k] = p.position;
        _vel[k] = p.velocity;
        _life[k] = p.remainingLifetime;
        // The age is computed by dividing by the start lifetime, so zero or a negative value is
        // replaced by a tiny positive one.
        _startLife[k] = p.startLifetime > 0 ? p.startLifetime : 1e-6f;
        _startSize[k] = p.startSize;
        _size[k] = p.size;
        _rot[k] = p.rotation;
        _angVel[k] = p.angularVelocity;
        // _spinning makes StepSimulate turn particles when the rotation module is off, and also
        // keeps it out of the fast walk, which does no rotation.
        if (p.angularVelocity != 0) _spinning = true;
        _startColor[k] = p.startColor;
        _color[k] = p.color;
        _seed[k] = p.randomSeed;
        // The slot may hold the trail of the particle that was there before; without the reset the
        // new one would be joined to it by a line.
        if (_trailStride) _trailCount[k] = 0;
    }
    _count = n;
}

// Hands out pointers into the system's own arrays and returns the number of points, oldest first.
// The pointers are good until the next step or change of capacity, which may shift or reallocate
// the points. Either output may be null.
int ParticleSystem::TrailPoints(int particle, const Vector3** points, const float** ages) const {
    if (!_trailStride || particle < 0 || particle >= _count) return 0;
    size_t base = static_cast<size_t>(particle) * static_cast<size_t>(_trailStride);
    if (points) *points = &_trailPos[base];
    if (ages) *ages = &_trailAge[base];
    return _trailCount[static_cast<size_t>(particle)];
}

// ---------------------------------------------------------------------------------------------
// Operations

void ParticleSystem::Restart() {
    EnsureCapacity();
    // Live particles are left alone: a restart resets the emitter, and callers that want an empty
    // start call Clear first.
    _time = 0;
    _totalTime = 0;
    _emitAccum = 0;
    _distanceAccum = 0;
    _burstCycles.assign(emission.bursts.size(), 0);
    // Seeding comes before the delay is drawn, so with a fixed randomSeed the delay repeats along
    // with everything after it.
    _random.Seed(useAutoRandomSeed ? NextAutoSeed() : randomSeed);
    _delay = std::max(0.0f, main.startDelay.Evaluate(0, _random.Value()));
    _emitting = true;
    _stopRequested = false;
    _haveLastPos = false;
    _everPlayed = true;
}

void ParticleSystem::CheckFinished() {
    // Events still waiting count as work left, since they may become particles in the next
    // StepIncoming.
    if (_state != State::Playing || _count > 0 || !_incoming.empty()) return;
    if (IsSubEmitterTarget()) {
        // Follows its parent: done once the parent makes no more particles.
        if (!_subEmitterOf.Get()->IsAlive(false)) BecomeStopped();
        return;
    }
    if (!_emitting) BecomeStopped();
}

// Resumes a paused system where it was. One that is playing and still emitting is not disturbed.
// One that is stopped, or has ceased to emit and is just running out, starts afresh and keeps the
// particles still alive.
void ParticleSystem::Play(bool withChildren) {
    if (_state == State::Paused) {
        _state = State::Playing;
    } else if (_state != State::Playing || !_emitting) {
        bool fresh = _state == State::Stopped || !_emitting;
        // The state must be Playing before the prewarm below, because StepEmit makes nothing in
        // any other state.
        _state = State::Playing;
        if (fresh) {
            Restart();
            // Prewarm plays one full duration at once, so a looping effect appears already filled.
            // A duration of 0.05 runs as one step of 0.0333 and one of 0.0167.
            if (main.looping && main.prewarm && main.duration > 0) {
                float left = main.duration;
                while (left > 0) {
                    float step = std::min(left, MAX_STEP);
                    Advance(step);
                    left -= step;
                }
            }
        }
    }
    MarkSubEmitters();
    if (withChildren) ForEachDescendantSystem(GetTransform(), [](ParticleSystem& c) { c.Play(false); });
}

void ParticleSystem::Pause(bool withChildren) {
    if (_state == State::Playing) _state = State::Paused;
    if (withChildren) ForEachDescendantSystem(GetTransform(), [](ParticleSystem& c) { c.Pause(false); });
}

void ParticleSystem::Stop(bool withChildren, ParticleStopBehavior behavior) {
    // Clearing first empties the system, so the check below can stop it at once instead of waiting
    // for particles to run out.
    if (behavior == ParticleStopBehavior::StopEmittingAndClear) Clear(false);
    if (_state != State::Stopped) {
        _emitting = false;
        _stopRequested = true;
        // A paused system has to run again, or its remaining particles would stay frozen and it
        // would never finish.
        if (_state == State::Paused) _state = State::Playing;
        if (_count == 0 && _incoming.empty()) BecomeStopped();
    }
    if (withChildren)
        ForEachDescendantSystem(GetTransform(), [behavior](ParticleSystem& c) { c.Stop(false, behavior); });
}

// Removes particles and waiting events but leaves the state and clock, so a playing system goes on
// emitting. Clearing the queue keeps its capacity, which SendSubEmit relies on.
void ParticleSystem::Clear(bool withChildren) {
    _count = 0;
    _incoming.clear();
    if (withChildren) ForEachDescendantSystem(GetTransform(), [](ParticleSystem& c) { c.Clear(false); });
}

// Moves the effect forward by t seconds in one call and leaves it paused there. With restart it
// begins from an empty system; without it, it continues from the present state, starting systems
// that were stopped. Negative and non-finite times count as 0.
void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
    if (!std::isfinite(t) || t < 0) t = 0;
    t = std::min(t, MAX_SIMULATE);
    std::vector<ParticleSystem*> systems{this};
    if (withChildren) ForEachDescendantSystem(GetTransform(), [&](ParticleSystem& c) { systems.push_back(&c); });
    for (ParticleSystem* s : systems) {
        if (restart) {
            s->Clear(false);
            s->_state = State::Playing;
            s->Restart();
        } else if (s->_state == State::Stopped) {
            s->_state = State::Playing;
            s->Restart();
        }
        s->_state = State::Playing;
    }
    // All systems go through each stage together, so a particle that dies in one can spawn in
    // another within the same step.
    while (t > 0) {
        float step = std::min(t, MAX_STEP);
        for (ParticleSystem* s : systems) s->StepSimulate(step);
        for (ParticleSystem* s : systems) s->StepEmit(step);
        // An event can make particles whose births are events for a further system. Four rounds
        // follow such a chain within the step; what is left stays queued for the next one.
        for (int round = 0; round < 4; ++round) {
            bool any = false;
            // StepIncoming stands on the left of the or, so it is called for every system; the
            // other way round, the first success would skip the rest.
            for (ParticleSystem* s : systems) any = s->StepIncoming() || any;
            if (!any) break;
        }
        t -= step;
    }
    for (ParticleSystem* s : systems) s->_state = State::Paused;
}

// Makes particles at once, in any play state and regardless of the emission module. They all start
// at the emitter's current position with no age, since no stretch of time is being filled.
void ParticleSystem::Emit(int count) {
    if (count <= 0) return;
    EnsureCapacity();
    const Transform* t = GetTransform();
    EmitParticles(count, 0, t ? t->Position() : Vector3(0), false);
}

// One step for this system alone, used by the prewarm. Events it sends to sub-emitters are queued
// there and wait until those systems step.
void ParticleSystem::Advance(float dt) {
    StepSimulate(dt);
    StepEmit(dt);
    for (int round = 0; round < 4 && StepIncoming(); ++round) {
    }
}

bool ParticleSystem::IsEmitting() const {
    return _state == State::Playing && _emitting && !IsSubEmitterTarget();
}

// A target of a sub-emitter does not count as alive through its own emitting flag, which stays set
// while it follows its parent; it needs particles or waiting events. Among the descendants,
// disabled ones are passed over.
bool ParticleSystem::IsAlive(bool withChildren) const {
    bool alive = _count > 0 || !_incoming.empty() ||
                 ((_state == State::Playing || _state == State::Paused) && _emitting && !IsSubEmitterTarget());
    if (alive || !withChildren) return alive;
    ForEachDescendantSystem(GetTransform(), [&](ParticleSystem& c) {
        if (!alive && c.IsActiveAndEnabled()) alive = c.IsAlive(false);
    });
    return alive;
}

void ParticleSystem::BecomeStopped() {
    // Leaving early when already stopped means one run queues its stop action once. The action is
    // queued rather than run, because the caller may be in the middle of the subsystem's walk.
    if (_state == State::Stopped) return;
    _state = State::Stopped;
    _emitting = false;
    if (_everPlayed && main.stopAction != ParticleStopAction::None)
        if (auto* s = Engine::GetSubsystem<ParticleSubsystem>()) s->QueueStopAction(this);
}

// ---------------------------------------------------------------------------------------------
// The frame: simulate live particles

void ParticleSystem::Kill(int index) { _life[static_cast<size_t>(index)] = 0; }

// What every stage of one simulation step reads: the step, the space, the gravity.
struct ParticleSystem::SimulationStep {
    float dt;
    int n;  // live particles at the start of the step
    bool local;
    Quaternion worldRot, toLocal;
    float gravityMod;
    Vector3 gravity;  // in the simulation space
};

void ParticleSystem::StepSimulate(float dt) {
    if (_state == State::Paused || _count == 0 || !(dt > 0)) return;
    const Transform* tr = GetTransform();
    SimulationStep step;
    step.dt = dt;
    step.n = _count;
    step.local = main.simulationSpace == ParticleSimulationSpace::Local;
    step.worldRot = tr ? tr->Rotation() : IdentityRotation();
    step.toLocal = glm::inverse(step.worldRot);
    ParticleSubsystem* subsystem = Engine::GetSubsystem<ParticleSubsystem>();
    const Vector3 gravityWorld = subsystem ? subsystem->Gravity() : Vector3(0, -9.81f, 0);
    const float cycle = main.duration > 0 ? Clamp01(_time / main.duration) : 0.0f;
    step.gravityMod = main.gravityModifier.Evaluate(cycle, _random.Value());
    step.gravity = gravityWorld * step.gravityMod;
    if (step.local) step.gravity = SafeDivide(step.toLocal * step.gravity, EmitterScale());

    // The common effect in one walk: age, gravity, motion, and colour and size over lifetime
    // from their tables.
    const bool simpleColor = !colorOverLifetime.enabled || colorOverLifetime.color.mode == MinMaxGradient::Mode::Gradient;
    const bool simpleSize = !sizeOverLifetime.enabled || sizeOverLifetime.size.mode == MinMaxCurve::Mode::Curve;
    const bool common = simpleColor && simpleSize && !forceOverLifetime.enabled && !limitVelocityOverLifetime.enabled &&
                        !velocityOverLifetime.enabled && !noise.enabled && !(collision.enabled && !collision.planes.empty()) &&
                        !rotationOverLifetime.enabled && !_spinning && !_trailStride;
    int firstDead = 0;  // where the walk for deaths starts
    if (common) {
        firstDead = WalkCommonEffect(step);
    } else {
        // The general walk, one module at a time over every particle.
        AgeParticles(step);
        ApplyForces(step);
        MoveParticles(step);
        CollideWithPlanes(step);
        RotateParticles(step);
        ColourOverLifetime(step);
        SizeOverLifetime(step);
        AgeTrails(step);
    }
    RemoveDead(firstDead, step.n);
}

int ParticleSystem::WalkCommonEffect(const SimulationStep& step) {
    const bool byColor = colorOverLifetime.enabled, bySize = sizeOverLifetime.enabled;
    if (byColor) BakeGradientOnce(colorOverLifetime.color.gradientMax, _colorLutMax, _bakedColorMax, _colorMaxBaked);
    if (bySize) BakeCurve(sizeOverLifetime.size.curveMax, sizeOverLifetime.size.multiplier, _sizeLutMax);
    const SimpleWalk w{step.n,       step.dt,          step.gravity * step.dt, _pos.data(),        _vel.data(),
                       _life.data(), _startLife.data(), _color.data(),          _startColor.data(), _colorLutMax.data(),
                       _size.data(), _startSize.data(), _sizeLutMax.data()};
    return byColor ? (bySize ? WalkSimple<true, true>(w) : WalkSimple<true, false>(w))
                   : (bySize ? WalkSimple<false, true>(w) : WalkSimple<false, false>(w));
}

// Age, as a share of each life (the over-lifetime modules read it).
void ParticleSystem::AgeParticles(const SimulationStep& step) {
    float* life = _life.data();
    const float* startLife = _startLife.data();
    float* age = _age.data();
    for (int i = 0; i < step.n; ++i) {
        life[i] -= step.dt;
        age[i] = std::clamp(1.0f - life[i] / startLife[i], 0.0f, 1.0f);
    }
}

// A vector of a module in the given space, turned into the simulation space.
Vector3 ParticleSystem::ToSimulationSpace(const SimulationStep& step, const Vector3& v, ParticleSimulationSpace space) const {
    if (space == main.simulationSpace) return v;
    return space == ParticleSimulationSpace::World ? step.toLocal * v : step.worldRot * v;
}

// Gravity and motion go in one walk (MoveParticles) when nothing else acts on the velocity
// in between.
bool ParticleSystem::GravityFusedWithMotion() const {
    return !forceOverLifetime.enabled && !limitVelocityOverLifetime.enabled && !velocityOverLifetime.enabled;
}

// Forces and velocity limits.
void ParticleSystem::ApplyForces(const SimulationStep& step) {
    const int n = step.n;
    const float dt = step.dt;
    Vector3* vel = _vel.data();
    const float* age = _age.data();
    const uint32_t* seed = _seed.data();
    if (step.gravityMod != 0 && !GravityFusedWithMotion())
        for (int i = 0; i < n; ++i) vel[i] += step.gravity * dt;
    if (forceOverLifetime.enabled) {
        const auto& m = forceOverLifetime;
        for (int i = 0; i < n; ++i) {
            float t = age[i], r = SeedValue(seed[i], CH_FORCE);
            Vector3 f(m.x.Evaluate(t, r), m.y.Evaluate(t, r), m.z.Evaluate(t, r));
            vel[i] += ToSimulationSpace(step, f, m.space) * dt;
        }
    }
    if (limitVelocityOverLifetime.enabled) {
        const auto& m = limitVelocityOverLifetime;
        float keep = 1.0f - std::pow(Clamp01(1.0f - m.dampen), dt * 30.0f);
        float drag = std::max(0.0f, 1.0f - m.drag * dt);
        for (int i = 0; i < n; ++i) {
            float limit = std::max(0.0f, m.limit.Evaluate(age[i], SeedValue(seed[i], CH_LIMIT)));
            float speed = glm::length(vel[i]);
            if (speed > limit && speed > 0) vel[i] *= (speed - (speed - limit) * keep) / speed;
            vel[i] *= drag;
        }
    }
}

// Positions: the velocity (with the velocity over lifetime), then the noise.
void ParticleSystem::MoveParticles(const SimulationStep& step) {
    const int n = step.n;
    const float dt = step.dt;
    Vector3* pos = _pos.data();
    Vector3* vel = _vel.data();
    const float* age = _age.data();
    const uint32_t* seed = _seed.data();
    if (velocityOverLifetime.enabled) {
        const auto& m = velocityOverLifetime;
        for (int i = 0; i < n; ++i) {
            float t = age[i], r = SeedValue(seed[i], CH_VELOCITY);
            Vector3 v(m.x.Evaluate(t, r), m.y.Evaluate(t, r), m.z.Evaluate(t, r));
            pos[i] += (vel[i] + ToSimulationSpace(step, v, m.space)) * (m.speedModifier.Evaluate(t, r) * dt);
        }
    } else if (GravityFusedWithMotion() && step.gravityMod != 0) {
        const Vector3 dv = step.gravity * dt;
        for (int i = 0; i < n; ++i) {
            vel[i] += dv;
            pos[i] += vel[i] * dt;
        }
    } else {
        for (int i = 0; i < n; ++i) pos[i] += vel[i] * dt;
    }
    if (noise.enabled && noise.strength != 0) {
        _totalTime += dt;
        float scroll = _totalTime * noise.scrollSpeed;
        int octaves = std::clamp(noise.octaves, 1, 4);
        for (int i = 0; i < n; ++i) {
            Vector3 p = pos[i] * noise.frequency + Vector3(scroll);
            Vector3 d(0);
            float amp = 1, freq = 1, norm = 0;
            for (int o = 0; o < octaves; ++o) {
                d += amp * Vector3(ValueNoise(p * freq, 11), ValueNoise(p * freq, 23), ValueNoise(p * freq, 37));
                norm += amp;
                amp *= 0.5f;
                freq *= 2;
            }
            pos[i] += d * (noise.strength * dt / norm);
        }
    }
}

// Collisions with planes (kept in the simulation space); each bounce may fire sub-emitters.
void ParticleSystem::CollideWithPlanes(const SimulationStep& step) {
    if (!collision.enabled || collision.planes.empty()) return;
    _planes.clear();
    const bool toSimulation = step.local && GetTransform();
    for (const Ref<Transform>& ref : collision.planes) {
        const Transform* p = ref.Get();
        if (!p || _planes.size() == _planes.capacity()) continue;
        Vector3 point = p->Position(), normal = p->Up();
        if (toSimulation) {
            Matrix4 inv = glm::inverse(SimulationToWorld());
            point = Vector3(inv * Vector4(point, 1));
            normal = glm::normalize(Vector3(glm::transpose(SimulationToWorld()) * Vector4(normal, 0)));
        }
        _planes.push_back(Plane{point, normal});
    }
    for (int i = 0; i < step.n; ++i) {
        auto k = static_cast<size_t>(i);
        if (_life[k] <= 0) continue;
        float radius = 0.5f * _size[k] * collision.radiusScale;
        for (const Plane& pl : _planes) {
            float d = glm::dot(_pos[k] - pl.point, pl.normal) - radius;
            float into = glm::dot(_vel[k], pl.normal);
            if (d >= 0 || into >= 0) continue;
            _pos[k] -= pl.normal * d;
            Vector3 vn = pl.normal * into, vt = _vel[k] - vn;
            _vel[k] = vt * (1.0f - Clamp01(collision.dampen)) - vn * std::max(0.0f, collision.bounce);
            _life[k] -= collision.lifetimeLoss * _startLife[k];
            SendSubEmit(SubEmitterType::Collision, i);
        }
    }
}

void ParticleSystem::RotateParticles(const SimulationStep& step) {
    float* rot = _rot.data();
    float* angVel = _angVel.data();
    const float* age = _age.data();
    const uint32_t* seed = _seed.data();
    if (rotationOverLifetime.enabled)
        for (int i = 0; i < step.n; ++i)
            angVel[i] = rotationOverLifetime.angularVelocity.Evaluate(age[i], SeedValue(seed[i], CH_ROTATION));
    if (rotationOverLifetime.enabled || _spinning)
        for (int i = 0; i < step.n; ++i) rot[i] += angVel[i] * step.dt;
}

void ParticleSystem::ColourOverLifetime(const SimulationStep& step) {
    if (!colorOverLifetime.enabled) return;
    const int n = step.n;
    Color* color = _color.data();
    const Color* startColor = _startColor.data();
    const float* age = _age.data();
    const uint32_t* seed = _seed.data();
    const MinMaxGradient& g = colorOverLifetime.color;
    using M = MinMaxGradient::Mode;
    if (g.mode == M::Color) {
        for (int i = 0; i < n; ++i) color[i] = Multiply(startColor[i], g.colorMax);
        return;
    }
    if (g.mode == M::TwoColors) {
        for (int i = 0; i < n; ++i)
            color[i] = Multiply(startColor[i], Color::Lerp(g.colorMin, g.colorMax, SeedValue(seed[i], CH_COLOR)));
        return;
    }
    // Gradients are read from tables made once per frame.
    BakeGradientOnce(g.gradientMax, _colorLutMax, _bakedColorMax, _colorMaxBaked);
    if (g.mode == M::TwoGradients) BakeGradientOnce(g.gradientMin, _colorLutMin, _bakedColorMin, _colorMinBaked);
    const bool random = g.mode != M::Gradient;
    for (int i = 0; i < n; ++i) {
        Vector4 c;
        if (!random) {
            c = SampleTable(_colorLutMax.data(), age[i]);
        } else {
            float r = SeedValue(seed[i], CH_COLOR);
            c = SampleTable(_colorLutMax.data(), g.mode == M::RandomColor ? r : age[i]);
            if (g.mode == M::TwoGradients) c = glm::mix(SampleTable(_colorLutMin.data(), age[i]), c, r);
        }
        const Color& s0 = startColor[i];
        color[i] = Color(s0.r * c.x, s0.g * c.y, s0.b * c.z, s0.a * c.w);
    }
}

void ParticleSystem::SizeOverLifetime(const SimulationStep& step) {
    if (!sizeOverLifetime.enabled) return;
    const int n = step.n;
    float* size = _size.data();
    const float* startSize = _startSize.data();
    const float* age = _age.data();
    const uint32_t* seed = _seed.data();
    const MinMaxCurve& c = sizeOverLifetime.size;
    using M = MinMaxCurve::Mode;
    if (c.mode == M::Curve || c.mode == M::TwoCurves) {
        BakeCurve(c.curveMax, c.multiplier, _sizeLutMax);
        if (c.mode == M::TwoCurves) BakeCurve(c.curveMin, c.multiplier, _sizeLutMin);
        for (int i = 0; i < n; ++i) {
            float v = SampleTable(_sizeLutMax.data(), age[i]);
            if (c.mode == M::TwoCurves) {
                float lo = SampleTable(_sizeLutMin.data(), age[i]);
                v = lo + (v - lo) * SeedValue(seed[i], CH_SIZE);
            }
            size[i] = startSize[i] * v;
        }
    } else {
        for (int i = 0; i < n; ++i) size[i] = startSize[i] * c.Evaluate(age[i], SeedValue(seed[i], CH_SIZE));
    }
}

// Trails: points in world space, aged, dropped when old, added as the particle moves.
void ParticleSystem::AgeTrails(const SimulationStep& step) {
    if (!_trailStride) return;
    const float dt = step.dt;
    Matrix4 toWorld = SimulationToWorld();
    float keepFor = std::max(0.0f, trails.lifetime);
    for (int i = 0; i < step.n; ++i) {
        if (SeedValue(_seed[static_cast<size_t>(i)], CH_TRAIL) > trails.ratio) continue;
        auto k = static_cast<size_t>(i);
        Vector3* pts = &_trailPos[k * static_cast<size_t>(_trailStride)];
        float* ages = &_trailAge[k * static_cast<size_t>(_trailStride)];
        int c = _trailCount[k];
        for (int j = 0; j < c; ++j) ages[j] += dt;
        int drop = 0;
        float maxAge = keepFor * _startLife[k];
        while (drop < c && ages[drop] > maxAge) ++drop;
        if (drop > 0) {
            for (int j = drop; j < c; ++j) {
                pts[j - drop] = pts[j];
                ages[j - drop] = ages[j];
            }
            c -= drop;
        }
        Vector3 w = step.local ? Vector3(toWorld * Vector4(_pos[k], 1)) : _pos[k];
        if (c == 0 || glm::length(w - pts[c - 1]) >= trails.minVertexDistance) {
            if (c == _trailStride) {
                for (int j = 1; j < c; ++j) {
                    pts[j - 1] = pts[j];
                    ages[j - 1] = ages[j];
                }
                --c;
            }
            pts[c] = w;
            ages[c] = 0;
            ++c;
        }
        _trailCount[k] = static_cast<uint16_t>(c);
    }
}

// Deaths: sub-emitters fire, then the survivors close ranks (order kept). Those before
// `firstDead` stay where they are.
void ParticleSystem::RemoveDead(int firstDead, int n) {
    int write = firstDead;
    bool deathEmitters = subEmitters.enabled;
    for (int i = firstDead; i < n; ++i) {
        if (_life[static_cast<size_t>(i)] <= LIFE_EPSILON) {
            if (deathEmitters) SendSubEmit(SubEmitterType::Death, i);
            continue;
        }
        if (write != i) {
            auto w = static_cast<size_t>(write), k = static_cast<size_t>(i);
            _pos[w] = _pos[k];
            _vel[w] = _vel[k];
            _life[w] = _life[k];
            _startLife[w] = _startLife[k];
            _startSize[w] = _startSize[k];
            _size[w] = _size[k];
            _rot[w] = _rot[k];
            _angVel[w] = _angVel[k];
            _startColor[w] = _startColor[k];
            _color[w] = _color[k];
            _seed[w] = _seed[k];
            if (_trailStride) {
                size_t s = static_cast<size_t>(_trailStride);
                std::copy_n(&_trailPos[k * s], _trailCount[k], &_trailPos[w * s]);
                std::copy_n(&_trailAge[k * s], _trailCount[k], &_trailAge[w * s]);
                _trailCount[w] = _trailCount[k];
            }
        }
        ++write;
    }
    _count = write;
}

// ---------------------------------------------------------------------------------------------
// The frame: emission

void ParticleSystem::StepEmit(float dt) {
    // A step of zero is allowed; negative and NaN steps are not.
    if (_state != State::Playing || !_emitting || !(dt >= 0)) return;
    const Transform* tr = GetTransform();
    Vector3 here = tr ? tr->Position() : Vector3(0);
    // The first step after a restart or enable starts from the current position, so it counts no
    // distance travelled.
    if (!_haveLastPos) {
        _lastEmitterPos = here;
        _haveLastPos = true;
    }
    Vector3 from = _lastEmitterPos;
    _lastEmitterPos = here;
    if (IsSubEmitterTarget()) return;  // driven by its parent's particles
    if (_delay > 0) {
        // The part of the step left after the delay is still used for emission: a delay of 0.02 in
        // a step of 0.05 leaves 0.03.
        _delay -= dt;
        if (_delay > 0) return;
        dt = -_delay;
        _delay = 0;
    }
    EnsureCapacity();
    const float duration = main.duration > 0 ? main.duration : 0.0f;
    _time += dt;
    // Without a duration the curves are read at their end, and a system that does not loop gets
    // this one step of emission before it ceases to emit below.
    float cycle = duration > 0 ? Clamp01(_time / duration) : 1.0f;
    int count = 0;
    if (emission.enabled) {
        float rate = std::max(0.0f, emission.rateOverTime.Evaluate(cycle, _random.Value()));
        // Fractions of particles carry over between frames. At a rate of 10 and 60 frames per
        // second, each step adds about 0.167, so a particle appears roughly every sixth frame.
        _emitAccum += rate * dt;
        float perUnit = std::max(0.0f, emission.rateOverDistance.Evaluate(cycle, _random.Value()));
        if (perUnit > 0) _distanceAccum += glm::length(here - from) * perUnit;
        // The two remainders are added before rounding, so 0.6 from time and 0.6 from distance
        // make one particle now. Time then keeps its 0.6 and distance drops to -0.4, leaving the
        // correct total of 0.2.
        float whole = std::floor(_emitAccum + _distanceAccum);
        if (whole >= 1) {
            // Keep the fractions of both for the next frames.
            float fromTime = std::min(std::floor(_emitAccum), whole);
            _emitAccum -= fromTime;
            _distanceAccum -= whole - fromTime;
            // Capped before the cast, so a huge rate cannot overflow the int. What is over the
            // budget is dropped rather than saved up.
            count += static_cast<int>(std::min(whole, static_cast<float>(_capacity)));
        }
        // The list of bursts may have been edited while playing. Their counters are then started
        // anew, as the loop below indexes both lists together.
        if (_burstCycles.size() != emission.bursts.size()) _burstCycles.assign(emission.bursts.size(), 0);
        for (size_t b = 0; b < emission.bursts.size(); ++b) {
            const ParticleBurst& burst = emission.bursts[b];
            // A floor on the interval keeps the time moving forward in the loop below.
            float interval = std::max(burst.interval, 1e-3f);
            // Fires everything that has come due, so a long step misses no repeats. A burst at
            // time 0 with interval 0.5 and 3 cycles has fired twice once the clock reads 0.6. Zero
            // or negative cycles repeat without a count.
            while (burst.cycles <= 0 || _burstCycles[b] < burst.cycles) {
                float at = burst.time + static_cast<float>(_burstCycles[b]) * interval;
                if (at > _time || (duration > 0 && at > duration)) break;
                // Counted before the roll, so a repeat that fails its probability is used up and
                // not tried again next frame.
                ++_burstCycles[b];
                if (_random.Value() <= burst.probability)
                    count += std::max(0, static_cast<int>(std::lround(burst.count.Evaluate(cycle, _random.Value()))));
                // Bounds the loop for bursts that repeat without end, which matters most when
                // there is no duration to cut them off.
                if (burst.cycles <= 0 && _burstCycles[b] > 100000) break;
            }
        }
    }
    if (duration > 0 && _time >= duration) {
        if (main.looping) {
            // Keeps the overshoot: with a duration of 5, a clock of 5.02 goes on from 0.02. The
            // counters are reset after the bursts above have run, so a burst at time 0 fires again
            // on the next step.
            _time = std::fmod(_time, duration);
            std::fill(_burstCycles.begin(), _burstCycles.end(), 0);
        } else {
            _time = duration;
            _emitting = false;
        }
    } else if (duration <= 0 && !main.looping) {
        _emitting = false;
    }
    if (count > 0) EmitParticles(count, dt, from, true);
}

// Makes up to count particles from the shape. With interpolate they are spread over the step just
// passed, both along the emitter's path from fromPos and in age; without it they all start here
// and now.
void ParticleSystem::EmitParticles(int count, float dt, const Vector3& fromPos, bool interpolate) {
    EnsureCapacity();
    const Transform* tr = GetTransform();
    const bool local = main.simulationSpace == ParticleSimulationSpace::Local;
    const Quaternion worldRot = tr ? tr->Rotation() : IdentityRotation();
    const Vector3 here = tr ? tr->Position() : Vector3(0);
    const Vector3 scale = EmitterScale();
    const Vector3 lossy = tr ? tr->LossyScale() : Vector3(1);
    const Quaternion shapeRot = Euler(shape.rotation);
    const float cycle = main.duration > 0 ? Clamp01(_time / main.duration) : 0.0f;
    const float arc = glm::radians(std::clamp(shape.arc, 0.0f, 360.0f));
    const float thickness = Clamp01(shape.radiusThickness);
    for (int e = 0; e < count; ++e) {
        if (_count >= _capacity) break;  // the budget is full: the rest are not made
        // A point and direction of the shape, in the shape's own space.
        Vector3 p(0), d(0, 0, 1);
        if (shape.enabled) {
            float r = std::max(0.0f, shape.radius);
            float theta = _random.Value() * arc;
            float inner = 1.0f - thickness;
            switch (shape.shape) {
                case ParticleShapeType::Cone: {
                    // The square root spreads points evenly over the disc: a quarter of them land
                    // within half the radius, which is a quarter of the area. Thickness 0 makes
                    // inner 1 and puts them all on the rim.
                    float f = std::sqrt(_random.Range(inner * inner, 1.0f));
                    Vector2 c(std::cos(theta), std::sin(theta));
                    p = Vector3(c * (r * f), 0);
                    // The tilt grows with the distance from the centre: the middle goes straight
                    // ahead and the rim at the full angle. Halfway out, a 30 degree cone tilts by
                    // 15.
                    float tilt = glm::radians(std::clamp(shape.angle, 0.0f, 90.0f)) * f;
                    d = Vector3(c * std::sin(tilt), std::cos(tilt));
                    break;
                }
                case ParticleShapeType::Sphere:
                case ParticleShapeType::Hemisphere: {
                    // An even spread of z with an even angle round the axis covers the sphere
                    // evenly, with no crowding at the poles.
                    float z = _random.Range(-1.0f, 1.0f), phi = _random.Value() * glm::two_pi<float>();
                    float s = std::sqrt(std::max(0.0f, 1 - z * z));
                    d = Vector3(s * std::cos(phi), s * std::sin(phi), z);
                    if (shape.shape == ParticleShapeType::Hemisphere) d.z = std::abs(d.z);
                    // The cube root does for volume what the square root does for the disc.
                    float f = std::cbrt(_random.Range(inner * inner * inner, 1.0f));
                    p = d * (r * f);
                    break;
                }
                case ParticleShapeType::Box:
                    p = Vector3(_random.Range(-0.5f, 0.5f), _random.Range(-0.5f, 0.5f), _random.Range(-0.5f, 0.5f));
                    d = Vector3(0, 0, 1);
                    break;
                case ParticleShapeType::Circle: {
                    float f = std::sqrt(_random.Range(inner * inner, 1.0f));
                    Vector2 c(std::cos(theta), std::sin(theta));
                    p = Vector3(c * (r * f), 0);
                    d = Vector3(c, 0);
                    break;
                }
                case ParticleShapeType::Edge:
                    p = Vector3(_random.Range(-r, r), 0, 0);
                    d = Vector3(0, 1, 0);
                    break;
            }
            if (shape.randomizeDirection > 0) {
                float z = _random.Range(-1.0f, 1.0f), phi = _random.Value() * glm::two_pi<float>();
                float s = std::sqrt(std::max(0.0f, 1 - z * z));
                Vector3 rnd(s * std::cos(phi), s * std::sin(phi), z);
                Vector3 mixed = glm::mix(d, rnd, Clamp01(shape.randomizeDirection));
                // Two opposite directions can cancel out when mixed; the shape's own direction is
                // then kept, as a zero vector cannot be normalised.
                d = glm::length(mixed) > 1e-5f ? glm::normalize(mixed) : d;
            }
            p = shapeRot * (p * shape.scale) + shape.position;
            d = shapeRot * d;
        }
        // The one place where Shape mode applies the object's scale, since EmitterScale gives 1
        // for it.
        if (main.scalingMode == ParticleScalingMode::Shape) p *= lossy;
        float speed = main.startSpeed.Evaluate(cycle, _random.Value());
        Vector3 simPos, simVel;
        if (local) {
            // Local particles stay relative to the emitter; SimulationToWorld supplies position,
            // rotation and scale later, so applying them here would count them twice.
            simPos = p;
            simVel = d * speed;
        } else {
            Vector3 origin = here;
            // Fills in the path of a moving emitter so that fast motion leaves no clumps. Of four
            // particles, the first is a quarter of the way along and the last is at the current
            // position.
            if (interpolate && count > 1) origin = glm::mix(fromPos, here, static_cast<float>(e + 1) / static_cast<float>(count));
            simPos = origin + worldRot * (p * scale);
            simVel = worldRot * d * speed;
        }
        // Earlier particles of the step are older: four of them in a step of 0.04 get 0.03, 0.02,
        // 0.01 and 0 seconds.
        float preAge = interpolate ? dt * (1.0f - static_cast<float>(e + 1) / static_cast<float>(count)) : 0.0f;
        int i = SpawnParticle(simPos, simVel, preAge);
        // World-space particles pass through no scaling matrix, so the emitter's scale goes into
        // their size here.
        if (i >= 0 && !local) _startSize[static_cast<size_t>(i)] *= MaxAbs(scale), _size[static_cast<size_t>(i)] = _startSize[static_cast<size_t>(i)];
    }
}

// Fills the slot after the last live particle and returns its index, or -1 when the budget is full
// or the drawn lifetime is not positive. The random draws come in a fixed order, so adding or
// moving one changes every effect that has a fixed seed.
int ParticleSystem::SpawnParticle(const Vector3& simPos, const Vector3& simVel, float preAge) {
    if (_count >= _capacity) return -1;
    auto k = static_cast<size_t>(_count);
    const float cycle = main.duration > 0 ? Clamp01(_time / main.duration) : 0.0f;
    float life = main.startLifetime.Evaluate(cycle, _random.Value());
    if (!(life > 0)) return -1;  // a particle without a life is never seen
    // The seed stays with the particle, moving along when slots close up, and the modules derive
    // its random choices from it.
    uint32_t seed = _random.Next();
    _seed[k] = seed;
    _startLife[k] = life;
    _life[k] = life - preAge;
    _vel[k] = simVel;
    // Moves the particle along by the time it has already lived, matching the life taken off
    // above. Gravity and the modules are not applied to that stretch.
    _pos[k] = simPos + simVel * preAge;
    float size = std::max(0.0f, main.startSize.Evaluate(cycle, _random.Value()));
    _startSize[k] = size;
    _size[k] = size;
    _rot[k] = main.startRotation.Evaluate(cycle, _random.Value());
    _angVel[k] = 0;
    Color c = main.startColor.Evaluate(cycle, _random.Value());
    _startColor[k] = c;
    _color[k] = c;
    // StepSimulate has already run when particles are emitted in a step, so the look at age zero
    // is set here; otherwise the particle would show its unmodified colour and size for a frame.
    if (colorOverLifetime.enabled) _color[k] = Multiply(c, colorOverLifetime.color.Evaluate(0, SeedValue(seed, CH_COLOR)));
    if (sizeOverLifetime.enabled) _size[k] = size * sizeOverLifetime.size.Evaluate(0, SeedValue(seed, CH_SIZE));
    if (_trailStride) _trailCount[k] = 0;
    // The count is raised before the birth event, so the new particle is a live one by the time
    // its event is sent.
    ++_count;
    if (subEmitters.enabled) SendSubEmit(SubEmitterType::Birth, _count - 1);
    return _count - 1;
}

// ---------------------------------------------------------------------------------------------
// Sub-emitters

void ParticleSystem::SendSubEmit(SubEmitterType type, int particle) {
    if (!subEmitters.enabled) return;
    auto k = static_cast<size_t>(particle);
    for (const SubEmitter& s : subEmitters.subEmitters) {
        if (s.type != type) continue;
        ParticleSystem* target = s.system.Get();
        if (!target || target == this) continue;
        // A probability of 1 draws no random number, so it does not disturb the sequence of a
        // seeded effect.
        if (s.probability < 1 && _random.Value() > s.probability) continue;
        if (target->_incoming.size() >= target->_incoming.capacity()) {
            // A target that has not played yet has no queue room at all; this allocates its arrays
            // so that its first event is not lost.
            if (target->_incoming.capacity() == 0) target->EnsureCapacity();
            if (target->_incoming.size() >= target->_incoming.capacity()) continue;  // its budget is full
        }
        // Events travel in world space, because the target may simulate in another space or sit on
        // another object.
        Vector3 worldPos = _pos[k], worldVel = _vel[k];
        if (main.simulationSpace == ParticleSimulationSpace::Local) {
            Matrix4 m = SimulationToWorld();
            worldPos = Vector3(m * Vector4(worldPos, 1));
            // With 0 as the fourth component the velocity is rotated and scaled but not shifted by
            // the emitter's position.
            worldVel = Vector3(m * Vector4(worldVel, 0));
        }
        target->_incoming.push_back(Incoming{worldPos, worldVel, _color[k], _size[k], _rot[k], _startLife[k], s.inherit, 0});
    }
}

bool ParticleSystem::StepIncoming() {
    // The result tells callers that events were handled and another round may be needed. The play
    // state is not looked at, so a target makes particles for its parent without having been
    // played.
    if (_incoming.empty()) return false;
    EnsureCapacity();
    const Transform* tr = GetTransform();
    const bool local = main.simulationSpace == ParticleSimulationSpace::Local;
    Matrix4 toSim = local ? glm::inverse(SimulationToWorld()) : Matrix4(1.0f);
    const Quaternion worldRot = tr ? tr->Rotation() : IdentityRotation();
    const Quaternion shapeRot = Euler(shape.rotation);
    // Copy out: emitting may queue births for other systems, never for this one.
    size_t pending = _incoming.size();
    for (size_t q = 0; q < pending; ++q) {
        const Incoming in = _incoming[q];
        int n = 0;
        // Bursts set the number of particles per event; their times, intervals and cycles play no
        // part here.
        if (!emission.bursts.empty()) {
            for (const ParticleBurst& b : emission.bursts)
                if (_random.Value() <= b.probability)
                    n += std::max(0, static_cast<int>(std::lround(b.count.Evaluate(0, _random.Value()))));
        } else {
            // Without bursts the rate is read as a plain count per event, and at least one
            // particle is made.
            n = std::max(1, static_cast<int>(std::lround(emission.rateOverTime.Evaluate(0, _random.Value()))));
        }
        // The budget is tested here too, so a large count does not go on drawing random numbers
        // once the system is full.
        for (int e = 0; e < n && _count < _capacity; ++e) {
            // The shape's direction (its offset ignored: the particle is the origin).
            Vector3 d(0, 0, 1);
            // With the shape off, Box stands in for it: it falls to the default case and keeps the
            // straight forward direction.
            switch (shape.enabled ? shape.shape : ParticleShapeType::Box) {
                case ParticleShapeType::Sphere:
                case ParticleShapeType::Hemisphere: {
                    float z = _random.Range(-1.0f, 1.0f), phi = _random.Value() * glm::two_pi<float>();
                    float s = std::sqrt(std::max(0.0f, 1 - z * z));
                    d = Vector3(s * std::cos(phi), s * std::sin(phi), z);
                    if (shape.shape == ParticleShapeType::Hemisphere) d.z = std::abs(d.z);
                    break;
                }
                case ParticleShapeType::Cone:
                case ParticleShapeType::Circle: {
                    float theta = _random.Value() * glm::radians(std::clamp(shape.arc, 0.0f, 360.0f));
                    float f = std::sqrt(_random.Value());
                    Vector2 c(std::cos(theta), std::sin(theta));
                    // A tilt of 90 degrees lays the direction flat in the circle's plane, pointing
                    // outwards, so both shapes can share the formula below.
                    float tilt = shape.shape == ParticleShapeType::Circle
                                     ? glm::half_pi<float>()
                                     : glm::radians(std::clamp(shape.angle, 0.0f, 90.0f)) * f;
                    d = Vector3(c * std::sin(tilt), std::cos(tilt));
                    break;
                }
                case ParticleShapeType::Edge: d = Vector3(0, 1, 0); break;
                default: break;
            }
            Vector3 worldDir = worldRot * (shapeRot * d);
            float speed = main.startSpeed.Evaluate(0, _random.Value());
            Vector3 worldVel = worldDir * speed;
            if (in.inherit & InheritVelocity) worldVel += in.velocity;
            Vector3 simPos = Vector3(toSim * Vector4(in.position, 1));
            // The fourth component of 0 leaves out the translation, as for velocities in
            // SendSubEmit. For a world-space system toSim is the identity and changes nothing.
            Vector3 simVel = Vector3(toSim * Vector4(worldVel, 0));
            int i = SpawnParticle(simPos, simVel, 0);
            if (i < 0) continue;
            auto k = static_cast<size_t>(i);
            // Inherited colour and size multiply what this system drew for itself, so white and 1
            // take over the parent's values unchanged. Start and current values are set together,
            // because the over-lifetime modules compute from the start values.
            if (in.inherit & InheritColor) _startColor[k] = _color[k] = Multiply(_startColor[k], in.color);
            if (in.inherit & InheritSize) _size[k] = _startSize[k] = _startSize[k] * in.size;
            if (in.inherit & InheritRotation) _rot[k] += in.rotation;
            // The parent's full lifetime replaces the drawn one, with a floor that keeps the age
            // division valid.
            if (in.inherit & InheritLifetime) _life[k] = _startLife[k] = std::max(1e-3f, in.lifetime);
        }
    }
    // Removes just the events handled above, in one go. Erasing keeps the capacity, which is the
    // queue's limit.
    _incoming.erase(_incoming.begin(), _incoming.begin() + static_cast<std::ptrdiff_t>(pending));
    return true;
}

}  // namespace hearth
