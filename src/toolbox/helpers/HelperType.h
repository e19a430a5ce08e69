#pragma once
// Type lookup: the classes of the program that can be assigned to a given type. C++ keeps no
// list of a program's classes, so a class joins the list by registering itself
// (CHIMNEY_REGISTER_TYPE(T) in one of its .cpp files, or TypeRegistry::Register<T>() during
// start-up, before the first lookup; a file of a static library joins the program only when
// something else in it is used, so register where that is sure). The lookup answers, in
// registration order, every registered class that is the asked type or derives from it
// publicly and unambiguously.
//
// Whether one class derives from another is asked of the language itself: each record can
// throw a null pointer to its class, and a handler for a pointer to the asked type catches it
// exactly when that conversion exists. A throw costs about a microsecond, so a lookup suits
// start-up work (finding every class of a kind once), not a frame.
#include <deque>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

namespace chimney {

struct TypeRecord {
    std::string name;
    std::type_index type;
    void (*throwPointer)();  // throws a null pointer to the class
};

namespace TypeRegistry {
// Every registered class in registration order (the records never move).
const std::deque<TypeRecord>& Types();
// Adds a class; false (and nothing changes) when it is already registered.
bool Add(std::string_view name, std::type_index type, void (*throwPointer)());

template <typename T>
bool Register(std::string_view name) {
    return Add(name, std::type_index(typeid(T)), [] { throw static_cast<T*>(nullptr); });
}
}  // namespace TypeRegistry

namespace Helper {
// Every registered class assignable to T (T itself included when registered), in
// registration order.
template <typename T>
std::vector<const TypeRecord*> GetAssignableOfType() {
    std::vector<const TypeRecord*> out;
    for (const TypeRecord& record : TypeRegistry::Types()) {
        try {
            record.throwPointer();
        } catch (T*) {
            out.push_back(&record);
        } catch (...) {
        }
    }
    return out;
}
}  // namespace Helper

}  // namespace chimney

// Registers T under its written name when the program starts (at namespace scope, once).
#define CHIMNEY_REGISTER_TYPE_CAT2(a, b) a##b
#define CHIMNEY_REGISTER_TYPE_CAT(a, b) CHIMNEY_REGISTER_TYPE_CAT2(a, b)
#define CHIMNEY_REGISTER_TYPE(T)                                                                    \
    [[maybe_unused]] static const bool CHIMNEY_REGISTER_TYPE_CAT(chimneyTypeRegistered_, __LINE__) = \
        ::chimney::TypeRegistry::Register<T>(#T)
