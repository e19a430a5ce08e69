#pragma once
// Multicast events. Raising one with no subscriber does nothing. Handlers are added and
// removed by identity (object and member function, or a free function); one added twice runs
// twice, and Remove takes away the most recent of equal handlers. Handlers may subscribe or
// unsubscribe while the event is being raised: a handler added during a raise first runs on
// the next raise, one removed during a raise is not called again. A handler bound to an
// engine object is skipped and dropped once that object is destroyed.
//
// Raising allocates nothing; adding a handler allocates once.
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Reset.h"

namespace hearth {

template <typename... Args>
class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event() = default;

    template <typename T>
    void Add(T* target, void (T::*method)(Args...)) {
        auto h = std::make_unique<Handler>();
        h->target = target;
        StoreIdentity(*h, method);
        h->invoke = &InvokeMember<T>;
        if constexpr (std::is_base_of_v<Object, T>) h->life = static_cast<Object*>(target)->Token();
        Append(std::move(h));
    }
    template <typename T>
    void Remove(T* target, void (T::*method)(Args...)) {
        Handler probe;
        probe.target = target;
        StoreIdentity(probe, method);
        RemoveMatching(probe);
    }

    void Add(void (*function)(Args...)) {
        auto h = std::make_unique<Handler>();
        StoreIdentity(*h, function);
        h->invoke = &InvokeFree;
        Append(std::move(h));
    }
    void Remove(void (*function)(Args...)) {
        Handler probe;
        StoreIdentity(probe, function);
        RemoveMatching(probe);
    }

    // A callable with no identity of its own: returns a key for RemoveKey. With an owner, the
    // handler is dropped once the owner is destroyed.
    uint64_t AddCallable(std::function<void(Args...)> callable, const Object* owner = nullptr) {
        auto h = std::make_unique<Handler>();
        h->callable = std::move(callable);
        h->key = ++_nextKey;
        h->invoke = &InvokeCallable;
        if (owner) h->life = owner->Token();
        uint64_t key = h->key;
        Append(std::move(h));
        return key;
    }
    void RemoveKey(uint64_t key) {
        for (auto it = _handlers.rbegin(); it != _handlers.rend(); ++it)
            if (!(*it)->removed && (*it)->key == key) {
                MarkRemoved(**it);
                return;
            }
    }

    void Raise(Args... args) {
        ++_raising;
        const size_t count = _handlers.size();
        for (size_t i = 0; i < count; ++i) {
            Handler* h = _handlers[i].get();
            if (h->removed) continue;
            if (h->life && h->life->object == nullptr) {
                MarkRemoved(*h);
                continue;
            }
            h->invoke(*h, args...);
        }
        if (--_raising == 0 && _dirty) Compact();
    }
    void operator()(Args... args) { Raise(args...); }

    // Live handlers (destroyed subscribers are counted until the next raise drops them).
    size_t Count() const {
        size_t n = 0;
        for (const auto& h : _handlers)
            if (!h->removed) ++n;
        return n;
    }
    void Clear() {
        for (auto& h : _handlers) h->removed = true;
        _dirty = true;
        if (_raising == 0) Compact();
    }

protected:
    virtual void OnFirstAdd() {}

private:
    struct Handler {
        void* target = nullptr;
        std::array<unsigned char, 16> identity{};
        void (*invoke)(const Handler&, Args...) = nullptr;
        std::shared_ptr<ObjectToken> life;
        std::function<void(Args...)> callable;
        uint64_t key = 0;
        bool removed = false;
    };

    template <typename F>
    static void StoreIdentity(Handler& h, F f) {
        static_assert(sizeof(F) <= 16, "handler identity too large");
        std::memcpy(h.identity.data(), &f, sizeof(F));
    }
    template <typename T>
    static void InvokeMember(const Handler& h, Args... args) {
        void (T::*method)(Args...);
        std::memcpy(&method, h.identity.data(), sizeof(method));
        (static_cast<T*>(h.target)->*method)(args...);
    }
    static void InvokeFree(const Handler& h, Args... args) {
        void (*function)(Args...);
        std::memcpy(&function, h.identity.data(), sizeof(function));
        function(args...);
    }
    static void InvokeCallable(const Handler& h, Args... args) { h.callable(args...); }

    void Append(std::unique_ptr<Handler> h) {
        if (_handlers.empty()) OnFirstAdd();
        _handlers.push_back(std::move(h));
    }
    void RemoveMatching(const Handler& probe) {
        for (auto it = _handlers.rbegin(); it != _handlers.rend(); ++it) {
            Handler& h = **it;
            if (!h.removed && h.key == 0 && h.target == probe.target && h.identity == probe.identity) {
                MarkRemoved(h);
                return;
            }
        }
    }
    void MarkRemoved(Handler& h) {
        h.removed = true;
        _dirty = true;
        if (_raising == 0) Compact();
    }
    void Compact() {
        std::erase_if(_handlers, [](const auto& h) { return h->removed; });
        _dirty = false;
    }

    std::vector<std::unique_ptr<Handler>> _handlers;
    int _raising = 0;
    bool _dirty = false;
    uint64_t _nextKey = 0;
};

// An event that belongs to a class rather than an object (static events such as a manager's
// OnStateEntered). Its handlers are cleared when the world is reset.
template <typename... Args>
class StaticEvent final : public Event<Args...> {
protected:
    void OnFirstAdd() override {
        if (_registered) return;
        _registered = true;
        OnWorldReset([this] {
            this->Clear();
            _registered = false;
        });
    }

private:
    bool _registered = false;
};

}  // namespace hearth
