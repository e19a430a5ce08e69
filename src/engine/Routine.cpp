/*
 * Drives coroutines through an entry list that a frame pass and a physics-step pass walk. A
 * co_await stores its condition in the promise of the routine that waits, the passes test the
 * innermost awaited routine of each entry, and Resume runs it on to its next wait. Game code run
 * from here may start or stop routines at any moment, so a running entry is only flagged for
 * stopping, finished entries stay as holes, and the list is compacted once no pass or resume is
 * active.
 */
#include "engine/Routine.h"

#include <exception>
#include <memory>

#include "engine/Component.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"

namespace hearth {

void Routine::promise_type::unhandled_exception() noexcept {
    failed = true;
    try {
        // Rethrowing the exception in flight is how its type is recovered. The failed flag is what
        // ends the routine later, through the final awaiter and Resume.
        throw;
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
    } catch (...) {
        Log::Error("Routine failed");
    }
}

Routine& Routine::operator=(Routine&& other) noexcept {
    if (this != &other) {
        if (_handle) _handle.destroy();
        _handle = other._handle;
        other._handle = nullptr;
    }
    return *this;
}

Routine::~Routine() {
    if (_handle) _handle.destroy();
}

// Ids start at 1, so 0 marks a handle that never had a routine.
bool RoutineHandle::IsRunning() const { return _id != 0 && RoutineScheduler::Get().IsRunning(_id); }

namespace detail {
WaitAwaiter MakeWait(WaitKind kind, int64_t frameOrStep, double until) {
    WaitAwaiter w;
    w.state.kind = kind;
    w.state.frameOrStep = frameOrStep;
    w.state.until = until;
    return w;
}
}  // namespace detail

// Stores the current frame and Due asks for a greater one: a wait made in frame 10 ends in frame
// 11 at the earliest.
detail::WaitAwaiter NextFrame() { return detail::MakeWait(WaitKind::Frame, Time::FrameCount(), 0); }
// The deadline is fixed when the wait is made: at time 3.0, waiting 0.5 ends in the first frame
// pass at or after 3.5.
detail::WaitAwaiter WaitSeconds(double seconds) { return detail::MakeWait(WaitKind::ScaledTime, 0, Time::Now() + seconds); }
detail::WaitAwaiter WaitRealSeconds(double seconds) {
    return detail::MakeWait(WaitKind::RealTime, 0, Time::RealtimeSinceStartup() + seconds);
}
detail::WaitAwaiter WaitFixedSteps(int64_t steps) {
    auto w = detail::MakeWait(WaitKind::FixedSteps, Time::FixedStepCount() + steps, 0);
    // Zero or negative steps do not suspend at all; otherwise the routine would be held until the
    // next physics pass.
    w.ready = steps <= 0;
    return w;
}
detail::WaitAwaiter WaitUntil(std::function<bool()> predicate) {
    auto w = detail::MakeWait(WaitKind::Predicate, 0, 0);
    w.state.predicate = std::move(predicate);
    return w;
}
detail::WaitAwaiter WaitRoutine(RoutineHandle handle) {
    auto w = WaitUntil([handle] { return !handle.IsRunning(); });
    w.ready = !handle.IsRunning();
    return w;
}

namespace {
std::unique_ptr<RoutineScheduler>& Holder() {
    static std::unique_ptr<RoutineScheduler> scheduler;
    return scheduler;
}
}  // namespace

RoutineScheduler& RoutineScheduler::Get() {
    auto& s = Holder();
    if (!s) s.reset(new RoutineScheduler());
    return *s;
}

void RoutineScheduler::Reset() {
    auto& s = Holder();
    if (!s) return;
    // Entries hold bare handles, so dropping the list would not free the coroutine frames. They
    // are destroyed while the holder is still set, so a local's destructor that calls Get() finds
    // this scheduler.
    for (auto& e : s->_entries)
        if (e.handle) e.handle.destroy();
    s.reset();
}

RoutineHandle RoutineScheduler::Start(Routine routine, const Behaviour* owner) {
    Routine::Handle h = routine.Release();
    if (!h) return RoutineHandle();
    uint64_t id = _nextId++;
    _entries.push_back(Entry{h, owner, id, false, false});
    // Counted before the first run, because the routine may end inside Resume and Finish then
    // takes the count back.
    if (owner) ++const_cast<Behaviour*>(owner)->_routineCount;
    Resume(_entries.size() - 1);
    return RoutineHandle(id);
}

bool RoutineScheduler::Check(size_t index, bool fixedPhase) {
    // This reference points into the coroutine frame, not the list, so it survives the list
    // growing.
    WaitState& wait = Routine::Innermost(_entries[index].handle).promise().wait;
    if (wait.kind != WaitKind::Predicate) return Due(wait, fixedPhase);
    if (fixedPhase || !wait.predicate) return false;
    // The predicate is game code: it may stop this routine (deactivate or destroy its owner),
    // start others, or throw. The routine is marked running meanwhile, so a stop only asks.
    _entries[index].running = true;
    bool due = false, failed = false;
    try {
        due = wait.predicate();
    } catch (const std::exception& e) {
        Log::Error(std::string("Routine failed: ") + e.what());
        failed = true;
    } catch (...) {
        Log::Error("Routine failed");
        failed = true;
    }
    Entry& e = _entries[index];  // the list may have grown
    e.running = false;
    if (failed || e.stopRequested) {
        Finish(index);
        // The entry is already emptied here, so the pass must not go on to resume it.
        return false;
    }
    return due;
}

void RoutineScheduler::Resume(size_t index) {
    _entries[index].running = true;
    Routine::Handle h = _entries[index].handle;
    Routine::Handle inner = Routine::Innermost(h);
    // Clears the wait just met, so that a suspension that sets no wait of its own is not judged by
    // the old one.
    inner.promise().wait.kind = WaitKind::None;
    // Holds off compaction while the routine runs. If the entry at index 2 stopped the one at 0,
    // compacting would shift it to 1 and the index used below would be wrong.
    ++_passDepth;
    inner.resume();
    --_passDepth;
    // The entry list may have grown while the routine ran: index again.
    Entry& e = _entries[index];
    e.running = false;
    // The outermost handle decides the end. When an inner routine fails, the outer one is not
    // done, but the final awaiter has marked it failed.
    if (e.stopRequested || h.done() || h.promise().failed) Finish(index);
}

void RoutineScheduler::Finish(size_t index) {
    Entry& e = _entries[index];
    if (!e.handle) return;
    Routine::Handle h = e.handle;
    if (e.owner) --const_cast<Behaviour*>(e.owner)->_routineCount;
    // The entry is emptied before the frame is destroyed, because destructors of the routine's
    // locals may call back into the scheduler. The reference is not used after that, as such a
    // call may grow the list.
    e.handle = nullptr;
    e.owner = nullptr;
    ++_holes;
    h.destroy();
    if (_passDepth == 0) Compact();
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& e = _entries[i];
        if (e.handle && e.id == handle.Id()) {
            // A coroutine cannot be destroyed while its own code is on the stack, so the stop is
            // carried out when control returns to Resume or Check.
            if (e.running)
                e.stopRequested = true;
            else
                Finish(i);
            return;
        }
    }
}

void RoutineScheduler::StopOwnedBy(const Behaviour* owner) {
    if (!owner || owner->_routineCount == 0) return;
    // Keeps Finish from compacting inside the loop: with two owned entries at 0 and 1, the second
    // would slide to 0 and be skipped.
    ++_passDepth;
    for (size_t i = 0; i < _entries.size(); ++i) {
        Entry& e = _entries[i];
        if (!e.handle || e.owner != owner) continue;
        if (e.running)
            e.stopRequested = true;
        else
            Finish(i);
    }
    --_passDepth;
    if (_passDepth == 0) Compact();
}

bool RoutineScheduler::IsRunning(uint64_t id) const {
    for (const Entry& e : _entries)
        if (e.handle && e.id == id) return !e.stopRequested;
    return false;
}

// Splits the waits between the two passes: step waits end only in the physics pass, the others
// only in the frame pass.
bool RoutineScheduler::Due(const WaitState& wait, bool fixedPhase) const {
    switch (wait.kind) {
        case WaitKind::None: return !fixedPhase;
        case WaitKind::Frame: return !fixedPhase && Time::FrameCount() > wait.frameOrStep;
        case WaitKind::ScaledTime: return !fixedPhase && Time::Now() >= wait.until;
        case WaitKind::RealTime: return !fixedPhase && Time::RealtimeSinceStartup() >= wait.until;
        case WaitKind::FixedSteps: return fixedPhase && Time::FixedStepCount() >= wait.frameOrStep;
        case WaitKind::Predicate: return !fixedPhase && wait.predicate && wait.predicate();
    }
    return false;
}

void RoutineScheduler::RunFixedStep() {
    ++_passDepth;
    // Routines started during the pass are appended past this count. They have already run to
    // their first wait and are first checked in the next pass.
    size_t n = _entries.size();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = _entries[i];
        if (e.handle && !e.running && Check(i, true)) Resume(i);
    }
    --_passDepth;
    Compact();
}

void RoutineScheduler::RunFrame() {
    ++_passDepth;
    size_t n = _entries.size();
    for (size_t i = 0; i < n; ++i) {
        const Entry& e = _entries[i];
        if (e.handle && !e.running && Check(i, false)) Resume(i);
    }
    --_passDepth;
    Compact();
}

void RoutineScheduler::Compact() {
    if (_holes == 0 || _passDepth != 0) return;
    // Keeps the remaining entries in start order. Moving them is harmless to handles, which look
    // routines up by id.
    std::erase_if(_entries, [](const Entry& e) { return !e.handle; });
    _holes = 0;
}

// ---- behaviour side -------------------------------------------------------------------

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    // Live, or in its creation hook while enabled on an active object (about to go live).
    bool starting = IsCreated() && IsEnabled() && !IsDestroyed() && GetSceneObject() &&
                    GetSceneObject()->IsActiveInHierarchy();
    if (!IsActiveAndEnabled() && !starting) {
        Log::Warning(std::string("Routine not started: ") + TypeName() + " on " +
                     (GetSceneObject() ? GetSceneObject()->GetName() : std::string("?")) + " is not active");
        // The refused routine is destroyed with the parameter without running any of its body,
        // since routines start suspended.
        return RoutineHandle();
    }
    return RoutineScheduler::Get().Start(std::move(routine), this);
}

void Behaviour::StopRoutine(const RoutineHandle& handle) { RoutineScheduler::Get().Stop(handle); }

void Behaviour::StopAllRoutines() { RoutineScheduler::Get().StopOwnedBy(this); }

}  // namespace hearth
