/*
 * Runs tweens from a pool of records that handles address by slot index and generation, so a
 * handle to a reused slot no longer resolves. The factory methods allocate a record and the
 * setters adjust it. Update then advances each running tween that is not part of a sequence, and
 * MoveTo turns its position into eased values or moves the parts of a sequence recursively. User
 * callbacks can run in the middle of a move and may stop or create tweens, so the code looks
 * records up again and rechecks their state afterwards. Finished or stopped records are only
 * marked, and Update frees them later.
 */
#include "engine/tween/Tween.h"

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "engine/Object.h"
#include "engine/tween/TweenEngineHook.h"
#include "engine/Reset.h"

namespace hearth {
namespace {

// Chooses how a record is shown: Rotation uses slerp and the other value kinds blend each
// component. Wait has a duration but no value, and Sequence takes its length from its parts.
enum class EKind : uint8_t { Float, Vector2, Vector3, Color, Rotation, Wait, Sequence };

// Rebuilds the typed value from the plain floats a record stores, so the pool needs one record
// layout for every kind.
template <typename T>
T FromFloats(const float* v);
template <>
float FromFloats<float>(const float* v) { return v[0]; }
template <>
hearth::Vector2 FromFloats<hearth::Vector2>(const float* v) { return {v[0], v[1]}; }
template <>
hearth::Vector3 FromFloats<hearth::Vector3>(const float* v) { return {v[0], v[1], v[2]}; }
template <>
hearth::Color FromFloats<hearth::Color>(const float* v) { return {v[0], v[1], v[2], v[3]}; }
// The order is w first, the same as in Tween::Rotation and ApplyValue; all three must agree.
template <>
Quaternion FromFloats<Quaternion>(const float* v) { return Quaternion(v[0], v[1], v[2], v[3]); }

// The user's typed update callback, kept in place (one indirect call per update, no wrapper
// allocated around it).
class UpdateCallback {
public:
    UpdateCallback() = default;
    template <typename T>
    explicit UpdateCallback(std::function<void(T)> f) {
        // The storage is sized for one std::function type and reused for the others, so these
        // checks stop the build where their size or alignment differs.
        static_assert(sizeof(std::function<void(T)>) == sizeof(_storage));
        static_assert(alignof(std::function<void(T)>) <= alignof(std::function<void(float)>));
        // An empty function stores nothing and leaves _ops null, which is how the bool test
        // reports that there is no callback.
        if (!f) return;
        new (_storage) std::function<void(T)>(std::move(f));
        _ops = &OPS<T>;
    }
    UpdateCallback(UpdateCallback&& other) noexcept { MoveFrom(other); }
    UpdateCallback& operator=(UpdateCallback&& other) noexcept {
        // Without this test a self-move would destroy the callback before moving it.
        if (this != &other) {
            Reset();
            MoveFrom(other);
        }
        return *this;
    }
    UpdateCallback(const UpdateCallback&) = delete;
    UpdateCallback& operator=(const UpdateCallback&) = delete;
    ~UpdateCallback() { Reset(); }

    explicit operator bool() const { return _ops != nullptr; }
    // Must not be called when empty, because _ops is null then; ApplyValue tests it first.
    void operator()(const float* value) { _ops->invoke(_storage, value); }
    void Reset() {
        if (!_ops) return;
        _ops->destroy(_storage);
        _ops = nullptr;
    }

private:
    struct Ops {
        void (*invoke)(void*, const float*);
        void (*destroy)(void*);
        void (*move)(void* to, void* from);
    };
    // One table per value type stands in for the erased type: it knows how to call, destroy and
    // move the std::function held in the raw storage.
    template <typename T>
    static constexpr Ops OPS{
        [](void* s, const float* v) { (*static_cast<std::function<void(T)>*>(s))(FromFloats<T>(v)); },
        [](void* s) { static_cast<std::function<void(T)>*>(s)->~function(); },
        [](void* to, void* from) { new (to) std::function<void(T)>(std::move(*static_cast<std::function<void(T)>*>(from))); },
    };
    // Expects this object to be empty, since it builds over the storage without destroying
    // anything.
    void MoveFrom(UpdateCallback& other) {
        if (!other._ops) return;
        other._ops->move(_storage, other._storage);
        _ops = other._ops;
        // A moved-from std::function still has to be destroyed, and the source must then count as
        // empty.
        other.Reset();
    }

    alignas(std::function<void(float)>) unsigned char _storage[sizeof(std::function<void(float)>)];
    const Ops* _ops = nullptr;
};
// Done: finished or stopped; the slot is freed by the next update's sweep.
enum class EState : uint8_t { Free, Running, Done };

struct Part {
    enum class EType : uint8_t { Tween, Interval, Callback };
    EType type = EType::Interval;
    bool done = false;  // reached (callbacks fired, tweens ended) in the current loop
    // Pool slot of the child tween; meaningful only for the Tween type.
    uint32_t index = 0;
    // Seconds from the start of one loop of the sequence, not counting the sequence's own delay.
    float start = 0;
    float length = 0;
    std::function<void()> callback;
};

// State of one tween or sequence. The defaults describe a free slot, and assigning Record{} both
// resets it and destroys its callbacks, so users of the pool carry the generation across that
// assignment.
struct Record {
    // Starts at 1 because Resolve treats 0 as a handle to nothing.
    uint32_t generation = 1;
    EState state = EState::Free;
    EKind kind = EKind::Wait;
    Ease ease = DEFAULT_EASE;
    LoopType loopType = LoopType::Restart;
    bool realTime = false;
    bool inSequence = false;
    bool ended = false;  // reached its end (each pass through a sequence counts anew)
    int loops = 1;
    // Number of the update during which the tween was created, or 0 when created outside one;
    // Update uses it to leave newborn tweens alone until the next step.
    uint64_t bornFrame = 0;
    float duration = 0;  // one loop
    float delay = 0;
    float position = 0;  // seconds from the start, delay included
    float from[4] = {0, 0, 0, 0};
    float to[4] = {0, 0, 0, 0};
    bool completing = false;  // Complete() is moving it to its end
    UpdateCallback onUpdate;
    std::function<void()> onComplete;
    std::vector<Part> parts;
    std::shared_ptr<ObjectToken> link;  // the linked target's token; its object is null once destroyed
};

// A linked tween whose target is gone.
bool LinkBroken(const Record& r) { return r.link && r.link->object == nullptr; }

constexpr uint32_t CHUNK_SIZE = 1024;
// Length of an endless tween. Clamping to it changes nothing and no position reaches it, so such a
// tween does not end by itself.
constexpr float INFINITE_LENGTH = std::numeric_limits<float>::infinity();
// A tween that loops for ever keeps its position within this many loops, so float precision
// does not wear away over a long run; an even count keeps the direction of a yoyo.
constexpr float WRAP_LOOPS = 1024.0f;

// Chunks are allocated separately and stay put as the pool grows, so a Record reference survives
// an Allocate made by a callback. References into a record's parts vector do not survive an
// append.
struct Pool {
    std::vector<std::unique_ptr<std::array<Record, CHUNK_SIZE>>> chunks;  // stable addresses
    std::vector<uint32_t> freeSlots;
    uint32_t used = 0;  // slots handed out at least once
    // Counts records in the Running state, parts of sequences included.
    int active = 0;
    uint64_t frame = 0;
    bool inUpdate = false;
    bool initialized = false;

    // Slot 1030 is entry 6 of chunk 1.
    Record& At(uint32_t index) { return (*chunks[index / CHUNK_SIZE])[index % CHUNK_SIZE]; }
};

Pool& ThePool() {
    static Pool pool;
    return pool;
}

// Empties every slot handed out so far but keeps the chunks. Raising the generations makes handles
// from before the reset stop resolving.
void ClearAll() {
    Pool& pool = ThePool();
    for (uint32_t i = 0; i < pool.used; ++i) {
        Record& r = pool.At(i);
        uint32_t generation = r.generation + 1;
        r = Record{};
        r.generation = generation;
    }
    pool.freeSlots.clear();
    // Pushed from the highest down, so that popping from the back hands out slot 0 first.
    for (uint32_t i = pool.used; i-- > 0;) pool.freeSlots.push_back(i);
    pool.active = 0;
    pool.inUpdate = false;
}

// Takes a freed slot if there is one, otherwise the next unused one, adding a chunk when all are
// full. The slot's generation was already raised when it was freed, so it is kept here.
uint32_t Allocate() {
    Pool& pool = ThePool();
    uint32_t index;
    if (!pool.freeSlots.empty()) {
        index = pool.freeSlots.back();
        pool.freeSlots.pop_back();
    } else {
        if (pool.used == pool.chunks.size() * CHUNK_SIZE) {
            pool.chunks.push_back(std::make_unique<std::array<Record, CHUNK_SIZE>>());
        }
        index = pool.used++;
    }
    Record& r = pool.At(index);
    uint32_t generation = r.generation;
    r = Record{};
    r.generation = generation;
    r.state = EState::Running;
    // Update raises the frame number before its loop, so a real frame is at least 1 and 0 matches
    // none.
    r.bornFrame = pool.inUpdate ? pool.frame : 0;
    ++pool.active;
    return index;
}

// Only the change from Running lowers the count, so calling this twice, or on a free slot, does no
// harm to it.
void MarkDone(Record& r) {
    if (r.state == EState::Running) {
        r.state = EState::Done;
        --ThePool().active;
    }
}

void Release(uint32_t index) {
    Pool& pool = ThePool();
    Record& r = pool.At(index);
    MarkDone(r);
    // Parts are freed together with their sequence, as Update skips them. This has to come before
    // the record is reset, which empties the list.
    for (const Part& part : r.parts) {
        if (part.type == Part::EType::Tween) Release(part.index);
    }
    uint32_t generation = r.generation + 1;
    // On overflow the generation skips 0, which is reserved for empty handles.
    if (generation == 0) generation = 1;
    r = Record{};
    r.generation = generation;
    pool.freeSlots.push_back(index);
}

float LoopLength(const Record& r) {
    if (r.kind != EKind::Sequence) return r.duration;
    float length = 0;
    // A sequence lasts until its latest part ends; without parts its length is 0.
    for (const Part& part : r.parts) length = std::max(length, part.start + part.length);
    return length;
}

// Loops as played: inside a sequence a part that loops for ever plays once.
int PlayedLoops(const Record& r) { return (r.loops < 0 && r.inSequence) ? 1 : r.loops; }

float TotalLength(const Record& r) {
    int loops = PlayedLoops(r);
    if (loops < 0) return INFINITE_LENGTH;
    // The delay is counted once, not per loop: delay 0.5, duration 2 and 3 loops give 6.5.
    return r.delay + LoopLength(r) * static_cast<float>(loops);
}

void ApplyValue(Record& r, float eased) {
    // With a broken link the callback is skipped, since it may well use the destroyed target.
    if (!r.onUpdate || LinkBroken(r)) return;
    float value[4];
    if (r.kind == EKind::Rotation) {
        Quaternion a(r.from[0], r.from[1], r.from[2], r.from[3]);
        Quaternion b(r.to[0], r.to[1], r.to[2], r.to[3]);
        Quaternion q = glm::slerp(a, b, eased);
        value[0] = q.w;
        value[1] = q.x;
        value[2] = q.y;
        value[3] = q.z;
    } else {
        // Eased progress may leave 0..1, and the value then overshoots: from 10 to 20 at 1.1 gives
        // 21. Components a kind does not use are 0 at both ends and stay 0.
        for (int i = 0; i < 4; ++i) value[i] = r.from[i] + (r.to[i] - r.from[i]) * eased;
    }
    r.onUpdate(value);
}

// Shows a value tween at `local` seconds after its delay (0 <= local <= its loops' length).
void ApplyAt(Record& r, float local) {
    if (r.kind == EKind::Wait) return;
    int loops = PlayedLoops(r);
    float t = 1.0f;
    int loop = 0;
    if (r.duration > 0) {
        float whole = std::floor(local / r.duration);
        loop = static_cast<int>(whole);
        float inner = local - whole * r.duration;
        // The exact end belongs to the last loop, not to the start of one more. With duration 2
        // and 3 loops, local 6 gives loop 3, which becomes loop 2 at its full duration.
        if (loops >= 0 && loop >= loops) {
            loop = loops - 1;
            inner = r.duration;
        }
        t = inner / r.duration;
    } else {
        // A tween without duration shows its final state at once; the loop index still matters,
        // because an even number of yoyo loops ends at the start value.
        loop = loops >= 0 ? loops - 1 : 0;
    }
    // Odd yoyo loops mirror the progress before easing, so the same curve is retraced. With
    // duration 2, local 3.5 is loop 1 at 0.75, shown as 0.25.
    if (r.loopType == LoopType::Yoyo && (loop % 2) == 1) t = 1.0f - t;
    ApplyValue(r, Evaluate(r.ease, t));
}

void MoveSequenceLoop(uint32_t index, float x, float y);
void RewindSequence(uint32_t index);

// Lays the parts of a sequence end to end from their settings as they are now, so a part's
// loops or delay set after it was appended still count. Done before a sequence first moves.
void LayOut(uint32_t index) {
    float start = 0;
    for (Part& part : ThePool().At(index).parts) {
        part.start = start;
        if (part.type == Part::EType::Tween) {
            Record& child = ThePool().At(part.index);
            // A nested sequence is laid out first, because its total length depends on its own
            // parts.
            if (child.kind == EKind::Sequence) LayOut(part.index);
            float length = TotalLength(child);
            part.length = std::isfinite(length) ? length : 0.0f;
        }
        start += part.length;
    }
}

// Moves a tween to `target` seconds from its start (delay included), showing the values on the
// way. Returns true when this move reached the end for the first time in the current pass.
bool MoveTo(uint32_t index, float target) {
    Record& r = ThePool().At(index);
    // Only the outermost sequence starts a layout; LayOut itself goes down into nested ones.
    if (r.kind == EKind::Sequence && r.position == 0 && !r.inSequence) LayOut(index);
    float total = TotalLength(r);
    float before = r.position;
    target = std::min(target, total);
    // Stored before any callback runs, so Elapsed called from inside one already gives the new
    // position.
    r.position = target;
    if (target < r.delay) {
        // Moving back from beyond the delay shows the start value once, rather than leaving the
        // last value standing.
        if (before > r.delay && r.kind != EKind::Sequence) ApplyAt(r, 0);
        return false;
    }
    float local = target - r.delay;
    if (r.kind != EKind::Sequence) {
        ApplyAt(r, local);
    } else {
        float loopLength = LoopLength(r);
        int loops = PlayedLoops(r);
        float localBefore = std::max(0.0f, before - r.delay);
        // A sequence without length has no loops to count, and dividing by the length would fail.
        // One pass at time 0 still fires its callbacks.
        if (loopLength <= 0) {
            MoveSequenceLoop(index, 0, 0);
        } else {
            auto loopOf = [&](float p) {
                int loop = static_cast<int>(std::floor(p / loopLength));
                // As for single tweens, the exact end stays in the last loop: length 2 with 3
                // loops puts 6 in loop 2.
                if (loops >= 0) loop = std::min(loop, loops - 1);
                return loop;
            };
            auto play = [&](int loop, float x, float y) {
                // Odd yoyo loops mirror both times, which makes the move run backwards: in a loop
                // of length 2, going from 0.5 to 1 becomes 1.5 to 1.
                if (ThePool().At(index).loopType == LoopType::Yoyo && loop % 2 == 1)
                    MoveSequenceLoop(index, loopLength - x, loopLength - y);
                else
                    MoveSequenceLoop(index, x, y);
            };
            int first = loopOf(localBefore);
            int last = loopOf(local);
            // A long step plays each loop it crosses, so callbacks in between are not lost. With
            // loop length 2, a move from 1.5 to 4.5 plays 1.5 to 2, then 0 to 2, then 0 to 0.5.
            for (int loop = first; loop <= last; ++loop) {
                float base = static_cast<float>(loop) * loopLength;
                float x = loop == first ? localBefore - base : 0.0f;
                float y = loop == last ? local - base : loopLength;
                if (loop != first) {
                    bool forward = !(ThePool().At(index).loopType == LoopType::Yoyo && loop % 2 == 1);
                    // Forward loops need their parts unreached again. A backward loop ignores the
                    // done flags and starts from where the parts stand, so it is not rewound.
                    if (forward) RewindSequence(index);
                }
                play(loop, x, y);
                // A callback in the loop just played may have stopped the sequence.
                if (ThePool().At(index).state != EState::Running) break;
            }
        }
    }
    Record& after = ThePool().At(index);
    // The ended flag makes the end count once per pass; RewindSequence clears it for parts so they
    // can complete again in the next loop.
    if (!after.ended && target >= total) {
        after.ended = true;
        return true;
    }
    return false;
}

// Resets bookkeeping only: no value is shown, and a part that was stopped stays stopped.
void RewindSequence(uint32_t index) {
    Record& r = ThePool().At(index);
    for (std::size_t i = r.parts.size(); i-- > 0;) {
        Part& part = ThePool().At(index).parts[i];
        part.done = false;
        if (part.type == Part::EType::Tween) {
            Record& child = ThePool().At(part.index);
            child.position = 0;
            child.ended = false;
            if (child.kind == EKind::Sequence) RewindSequence(part.index);
        }
    }
}

// Moves the parts of one loop of a sequence from inner time x to y (either direction).
void MoveSequenceLoop(uint32_t index, float x, float y) {
    Pool& pool = ThePool();
    // Fixed at the start, so parts appended by a callback wait for a later move. The parts are
    // indexed anew in each round, because such an append may reallocate the vector.
    std::size_t count = pool.At(index).parts.size();
    // Equal times count as forward, which lets a sequence of zero length fire its callbacks.
    if (y >= x) {
        for (std::size_t i = 0; i < count; ++i) {
            if (pool.At(index).state != EState::Running) return;
            Part& part = pool.At(index).parts[i];
            if (part.done || y < part.start) continue;
            if (part.type == Part::EType::Callback) {
                // Marked before the call, so the callback is not due again if the sequence moves
                // while it runs.
                part.done = true;
                if (part.callback) {
                    auto callback = part.callback;  // the sequence may be stopped inside
                    callback();
                }
                continue;
            }
            if (part.type == Part::EType::Interval) {
                if (y >= part.start + part.length) part.done = true;
                continue;
            }
            uint32_t child = part.index;
            // A part whose target is gone is stopped, but its time in the sequence still passes
            // and later parts keep their start.
            if (LinkBroken(pool.At(child))) MarkDone(pool.At(child));
            if (pool.At(child).state != EState::Running) continue;
            // Time inside the part, capped at its length: for start 1 and length 2, time 1.5 gives
            // 0.5 and time 4 gives 2.
            float local = std::min(y - part.start, part.length);
            if (MoveTo(child, local)) {
                // The child itself stays Running, as the sequence may loop and play it again; only
                // the part is marked as reached.
                pool.At(index).parts[i].done = true;
                if (auto& onComplete = pool.At(child).onComplete) onComplete();
            }
        }
    } else {
        // Backwards the last part goes first, so where several parts drive the same property the
        // earliest one has the final word.
        for (std::size_t i = count; i-- > 0;) {
            if (pool.At(index).state != EState::Running) return;
            Part& part = pool.At(index).parts[i];
            // Callbacks and intervals do nothing on the way back.
            if (part.type != Part::EType::Tween) continue;
            // The move begins at or before this part's start, so there is nothing in it to undo.
            if (x <= part.start) continue;
            Record& child = pool.At(part.index);
            if (child.state != EState::Running) continue;
            float local = std::max(0.0f, y - part.start);
            // Played backwards: shown without completing.
            float showAt = std::min(local, part.length);
            // Set directly instead of through MoveTo, which could report the end and fire
            // onComplete.
            child.position = showAt;
            if (child.kind == EKind::Sequence) {
                // A nested sequence played backwards shows its parts in reverse.
                float inner = std::max(0.0f, showAt - child.delay);
                float innerBefore = std::max(0.0f, std::min(x - part.start, part.length) - child.delay);
                MoveSequenceLoop(part.index, innerBefore, inner);
            } else if (showAt >= child.delay) {
                ApplyAt(child, showAt - child.delay);
            }
        }
    }
}

// Finds the record of a handle, also when it is already Done but not yet freed; stale, empty and
// out-of-range handles give null.
Record* Resolve(uint32_t index, uint32_t generation) {
    Pool& pool = ThePool();
    if (generation == 0 || index >= pool.used) return nullptr;
    Record& r = pool.At(index);
    if (r.generation != generation || r.state == EState::Free) return nullptr;
    return &r;
}

Record* ResolveRunning(uint32_t index, uint32_t generation) {
    Record* r = Resolve(index, generation);
    return (r && r->state == EState::Running) ? r : nullptr;
}

}  // namespace

class TweenAccess {
public:
    static Tween Make(EKind kind, const float* from, const float* to, int components, float duration,
                      UpdateCallback onUpdate) {
        // Comes first, so that the update hook is registered before the first tween exists; later
        // calls return at once.
        Tween::Init();
        uint32_t index = Allocate();
        Record& r = ThePool().At(index);
        r.kind = kind;
        for (int i = 0; i < components; ++i) {
            r.from[i] = from[i];
            r.to[i] = to[i];
        }
        // Negative, infinite and NaN durations become 0, so the length and loop arithmetic works
        // with finite numbers.
        r.duration = std::isfinite(duration) ? std::max(0.0f, duration) : 0.0f;
        r.onUpdate = std::move(onUpdate);
        return Tween(index, r.generation);
    }
    // The running tween of a handle; a linked tween whose target is gone is killed here.
    static Record* Get(const Tween& t) {
        // Going through this lookup makes the setters do nothing on a finished, stopped or stale
        // handle, so chained calls need no checks.
        Record* r = ResolveRunning(t._index, t._generation);
        if (r && LinkBroken(*r)) {
            MarkDone(*r);
            return nullptr;
        }
        return r;
    }
    static uint32_t Index(const Tween& t) { return t._index; }
};

void Tween::Init() {
    Pool& pool = ThePool();
    if (pool.initialized) return;
    pool.initialized = true;
    if (pool.chunks.empty()) pool.chunks.push_back(std::make_unique<std::array<Record, CHUNK_SIZE>>());
    pool.freeSlots.reserve(CHUNK_SIZE);
    detail::RegisterTweenUpdate();
    // A world reset empties the pool and clears the flag, so the next tween created registers the
    // hooks again.
    OnWorldReset([] {
        ClearAll();
        ThePool().initialized = false;
    });
}

Tween Tween::Float(float from, float to, float duration, std::function<void(float)> onUpdate) {
    return TweenAccess::Make(EKind::Float, &from, &to, 1, duration, UpdateCallback(std::move(onUpdate)));
}

Tween Tween::Vector2(hearth::Vector2 from, hearth::Vector2 to, float duration,
                     std::function<void(hearth::Vector2)> onUpdate) {
    float a[2] = {from.x, from.y}, b[2] = {to.x, to.y};
    return TweenAccess::Make(EKind::Vector2, a, b, 2, duration, UpdateCallback(std::move(onUpdate)));
}

Tween Tween::Vector3(hearth::Vector3 from, hearth::Vector3 to, float duration,
                     std::function<void(hearth::Vector3)> onUpdate) {
    float a[3] = {from.x, from.y, from.z}, b[3] = {to.x, to.y, to.z};
    return TweenAccess::Make(EKind::Vector3, a, b, 3, duration, UpdateCallback(std::move(onUpdate)));
}

Tween Tween::Color(hearth::Color from, hearth::Color to, float duration, std::function<void(hearth::Color)> onUpdate) {
    float a[4] = {from.r, from.g, from.b, from.a}, b[4] = {to.r, to.g, to.b, to.a};
    return TweenAccess::Make(EKind::Color, a, b, 4, duration, UpdateCallback(std::move(onUpdate)));
}

Tween Tween::Rotation(Quaternion from, Quaternion to, float duration, std::function<void(Quaternion)> onUpdate) {
    // slerp expects unit quaternions, so both ends are normalized once here rather than at every
    // update.
    from = glm::normalize(from);
    to = glm::normalize(to);
    float a[4] = {from.w, from.x, from.y, from.z}, b[4] = {to.w, to.x, to.y, to.z};
    return TweenAccess::Make(EKind::Rotation, a, b, 4, duration, UpdateCallback(std::move(onUpdate)));
}

// Null arrays are fine with zero components; the useful parts are the duration and onComplete.
Tween Tween::Wait(float seconds) { return TweenAccess::Make(EKind::Wait, nullptr, nullptr, 0, seconds, {}); }

Tween Tween::Sequence() { return TweenAccess::Make(EKind::Sequence, nullptr, nullptr, 0, 0, {}); }

Tween& Tween::SetEase(Ease ease) {
    if (Record* r = TweenAccess::Get(*this)) r->ease = ease;
    return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
    if (Record* r = TweenAccess::Get(*this)) {
        // Any negative count means endless and is stored as -1; 0 is raised to 1.
        r->loops = loops < 0 ? -1 : std::max(1, loops);
        r->loopType = type;
    }
    return *this;
}

Tween& Tween::SetRealTime(bool realTime) {
    // Update reads this only from tweens outside sequences, so a part follows the clock of its
    // outermost sequence.
    if (Record* r = TweenAccess::Get(*this)) r->realTime = realTime;
    return *this;
}

Tween& Tween::SetDelay(float seconds) {
    if (Record* r = TweenAccess::Get(*this)) r->delay = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    return *this;
}

Tween& Tween::OnComplete(std::function<void()> onComplete) {
    if (Record* r = TweenAccess::Get(*this)) r->onComplete = std::move(onComplete);
    return *this;
}

namespace {

// Time at which the next appended part begins. It is provisional, since LayOut recomputes the
// starts before the sequence first moves.
float SequenceEnd(const Record& sequence) {
    float end = 0;
    for (const Part& part : sequence.parts) end = std::max(end, part.start + part.length);
    return end;
}

}  // namespace

Tween& Tween::Append(Tween part) {
    Record* sequence = TweenAccess::Get(*this);
    Record* child = TweenAccess::Get(part);
    // Ignores the call unless both handles are running, this is a sequence and the part is neither
    // itself nor already owned; a part in two sequences would be moved and freed twice.
    if (!sequence || sequence->kind != EKind::Sequence || !child || child == sequence || child->inSequence) return *this;
    // Set before the length is taken below, because an endless tween counts as one loop once it is
    // in a sequence.
    child->inSequence = true;
    child->position = 0;
    child->ended = false;
    Part entry;
    entry.type = Part::EType::Tween;
    entry.index = TweenAccess::Index(part);
    entry.start = SequenceEnd(*sequence);
    float length = TotalLength(*child);
    entry.length = std::isfinite(length) ? length : 0.0f;
    sequence->parts.push_back(std::move(entry));
    return *this;
}

Tween& Tween::AppendInterval(float seconds) {
    Record* sequence = TweenAccess::Get(*this);
    if (!sequence || sequence->kind != EKind::Sequence) return *this;
    Part entry;
    entry.type = Part::EType::Interval;
    entry.start = SequenceEnd(*sequence);
    entry.length = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    sequence->parts.push_back(std::move(entry));
    return *this;
}

// Takes no time of its own: the next part starts at the same moment, and list order makes the
// callback run before it.
Tween& Tween::AppendCallback(std::function<void()> callback) {
    Record* sequence = TweenAccess::Get(*this);
    if (!sequence || sequence->kind != EKind::Sequence) return *this;
    Part entry;
    entry.type = Part::EType::Callback;
    entry.start = SequenceEnd(*sequence);
    entry.callback = std::move(callback);
    sequence->parts.push_back(std::move(entry));
    return *this;
}

Tween& Tween::SetLink(const Object* target) {
    if (Record* r = TweenAccess::Get(*this)) r->link = target ? target->Token() : nullptr;
    return *this;
}

// Leaves the value where it is and does not call onComplete. A stopped part keeps its time slot in
// the sequence.
void Tween::Stop() {
    if (Record* r = TweenAccess::Get(*this)) MarkDone(*r);
}

void Tween::Complete() {
    Record* r = TweenAccess::Get(*this);
    if (!r) return;
    if (r->inSequence) return;  // its sequence decides
    // Already on its way to the end: a callback of the final move (its own update, or another
    // tween's that it completes in turn) asks again.
    if (r->completing) return;
    float total = TotalLength(*r);
    // An endless tween has no end to move to, so it is stopped where it is, without onComplete.
    if (!std::isfinite(total)) {
        MarkDone(*r);
        return;
    }
    r->completing = true;
    bool reached = MoveTo(_index, total);
    Record& after = ThePool().At(_index);
    // Callbacks of the move may have led to the slot being freed and reused; a different
    // generation means the record is no longer ours to change.
    if (after.generation != _generation) return;
    after.completing = false;
    if (after.state != EState::Running) return;  // stopped by a callback of the move
    // Done before onComplete, so that the tween already counts as inactive inside it.
    MarkDone(after);
    if (LinkBroken(after)) return;  // its target went in a callback of the move
    if (reached && after.onComplete) {
        // A copy, because the callback may cause the record to be freed, which would destroy the
        // function while it runs.
        auto onComplete = after.onComplete;
        onComplete();
    }
}

bool Tween::IsActive() const { return TweenAccess::Get(*this) != nullptr; }

float Tween::Elapsed() const {
    // Uses Resolve, so the position can still be read between the end and the freeing of the slot.
    // It includes the delay, and for endless tweens it is wrapped from time to time.
    Record* r = Resolve(_index, _generation);
    return r ? r->position : 0.0f;
}

int Tween::ActiveCount() { return ThePool().active; }

// Only marks the records, so it can be called from a callback during Update; the slots are freed
// as Update passes them.
void Tween::StopAll() {
    Pool& pool = ThePool();
    for (uint32_t i = 0; i < pool.used; ++i) MarkDone(pool.At(i));
}

void Tween::Update(float scaledDeltaTime, float unscaledDeltaTime) {
    Pool& pool = ThePool();
    if (pool.inUpdate) return;  // a callback stepping the tweens again would move them twice
    pool.inUpdate = true;
    ++pool.frame;
    const uint64_t frame = pool.frame;
    for (uint32_t i = 0; i < pool.used; ++i) {
        Record& r = pool.At(i);
        // Parts are moved and freed by their sequence; handling them here too would advance them
        // twice.
        if (r.state == EState::Free || r.inSequence) continue;
        if (r.state == EState::Running && LinkBroken(r)) MarkDone(r);
        // pool.used can grow during the loop, so tweens created by callbacks are visited too, and
        // this test keeps them from moving in the update that created them.
        if (r.state == EState::Running && r.bornFrame != frame) {
            float dt = r.realTime ? unscaledDeltaTime : scaledDeltaTime;
            // A zero step, as when scaled time is paused, moves nothing, while real-time tweens go
            // on with the unscaled step.
            if (dt > 0 && std::isfinite(dt)) {
                float target = r.position + dt;
                if (MoveTo(i, target)) {
                    Record& done = pool.At(i);
                    // A callback of the final move may have stopped the tween, and onComplete is
                    // then not called.
                    if (done.state == EState::Running) {
                        MarkDone(done);
                        if (done.onComplete && !LinkBroken(done)) done.onComplete();
                    }
                } else {
                    Record& running = pool.At(i);
                    int loops = PlayedLoops(running);
                    float loopLength = LoopLength(running);
                    if (loops < 0 && loopLength > 0 && running.position - running.delay > 2 * WRAP_LOOPS * loopLength) {
                        // Same place in the same direction, so a sequence's reached parts stay reached.
                        running.position = running.delay + std::fmod(running.position - running.delay, 2 * loopLength);
                    }
                }
            }
        }
        // Looked up again and freed at the end of its own turn, when none of its callbacks is
        // running any more.
        if (pool.At(i).state == EState::Done) Release(i);
    }
    pool.inUpdate = false;
}

}  // namespace hearth
