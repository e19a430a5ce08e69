#pragma once
// Weak handles to engine objects. A Ref reads as empty once its target is destroyed, so code
// never holds a dangling pointer across frames. A Ref to a destroyed component counts as
// absent everywhere.
#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace hearth {

class RefBase {
public:
    Object* GetObject() const { return _token ? _token->object : nullptr; }
    explicit operator bool() const { return GetObject() != nullptr; }
    // Points the handle at another object (used when copies remap their references).
    virtual void Rebind(Object* target) = 0;

protected:
    RefBase() = default;
    RefBase(const RefBase&) = default;
    RefBase& operator=(const RefBase&) = default;
    ~RefBase() = default;
    std::shared_ptr<ObjectToken> _token;
};

template <typename T>
class Ref final : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) { Set(target); }
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) {
        Set(other.Get());
    }

    Ref& operator=(T* target) {
        Set(target);
        return *this;
    }

    T* Get() const { return GetObject() ? _ptr : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    bool operator==(const Ref& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    bool operator==(std::nullptr_t) const { return Get() == nullptr; }

    void Reset() {
        _token.reset();
        _ptr = nullptr;
    }

    void Rebind(Object* target) override { Set(dynamic_cast<T*>(target)); }

private:
    void Set(T* target) {
        _ptr = target;
        if (target) {
            const Object* object;
            if constexpr (std::is_base_of_v<Object, T>)
                object = static_cast<const Object*>(target);
            else
                object = dynamic_cast<const Object*>(target);
            _token = object ? object->Token() : nullptr;
            if (!_token || _token->object == nullptr) {
                _token.reset();
                _ptr = nullptr;
            }
        } else {
            _token.reset();
        }
    }
    T* _ptr = nullptr;
};

// True when the object is set and not destroyed: the "is present" test for raw pointers.
inline bool IsAlive(const Object* object) { return object != nullptr && !object->IsDestroyed(); }

}  // namespace hearth
