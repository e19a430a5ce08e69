#pragma once
// A component declares its serialized settings once, in DeclareFields. That one list serves
// copying (Instantiate copies settings, not run-time state), remapping the references of a
// copied hierarchy, and any later scene data.
#include <array>
#include <functional>
#include <type_traits>
#include <vector>

#include "engine/Ref.h"

namespace hearth {

class FieldList;

// Maps an object of a copied hierarchy to its copy; returns nullptr for objects outside it.
using RefRemapper = std::function<Object*(Object*)>;

struct FieldOps {
    void (*copy)(void* destination, const void* source);
    void (*remap)(void* field, const RefRemapper& remapper);
};

struct Field {
    const char* name;
    void* ptr;
    const FieldOps* ops;
};

namespace detail {

template <typename T, typename = void>
struct HasDeclareFields : std::false_type {};
template <typename T>
struct HasDeclareFields<T, std::void_t<decltype(std::declval<T&>().DeclareFields(std::declval<FieldList&>()))>>
    : std::true_type {};

template <typename T>
struct IsVector : std::false_type {};
template <typename U, typename A>
struct IsVector<std::vector<U, A>> : std::true_type {};
template <typename T>
struct IsArray : std::false_type {};
template <typename U, size_t N>
struct IsArray<std::array<U, N>> : std::true_type {};

template <typename T>
void RemapValue(T& value, const RefRemapper& remapper);

}  // namespace detail

class FieldList {
public:
    template <typename T>
    FieldList& operator()(const char* name, T& member) {
        static const FieldOps ops{
            [](void* d, const void* s) { *static_cast<T*>(d) = *static_cast<const T*>(s); },
            [](void* f, const RefRemapper& r) { detail::RemapValue(*static_cast<T*>(f), r); },
        };
        _fields.push_back(Field{name, &member, &ops});
        return *this;
    }

    const std::vector<Field>& Fields() const { return _fields; }

private:
    std::vector<Field> _fields;
};

namespace detail {

template <typename T>
void RemapValue(T& value, const RefRemapper& remapper) {
    if constexpr (std::is_base_of_v<RefBase, T>) {
        if (Object* target = value.GetObject())
            if (Object* copy = remapper(target)) value.Rebind(copy);
    } else if constexpr (std::is_same_v<T, std::vector<bool>>) {
        // no references inside
    } else if constexpr (IsVector<T>::value || IsArray<T>::value) {
        for (auto& element : value) RemapValue(element, remapper);
    } else if constexpr (HasDeclareFields<T>::value) {
        FieldList nested;
        value.DeclareFields(nested);
        for (const Field& f : nested.Fields()) f.ops->remap(f.ptr, remapper);
    }
}

}  // namespace detail

}  // namespace hearth
