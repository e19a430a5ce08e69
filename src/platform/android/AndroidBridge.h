#pragma once
// Bridge to the Android runtime: find a class by name, read a static field, call a static
// method, call an instance method. Values cross as booleans, 32- and 64-bit integers, arrays
// of those integers, strings and object references.
//
// A call the runtime cannot answer (no runtime, no such class, field or method, an exception
// on the Java side) throws AndroidException. Callers catch it and fall back; it never crosses
// a component boundary.
//
// AndroidBridge::Get() is the bridge of this process: the desktop one (which answers every
// call with a failure) unless a test or an Android build installs another with Set().
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace chimney {

class AndroidException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the bridge throws where there is no Android runtime at all (a desktop): expected
// there, so callers may treat it as a fact of the platform rather than a failure.
class AndroidUnavailable : public AndroidException {
public:
    using AndroidException::AndroidException;
};

// A reference to a Java object held by the bridge; Id 0 is Java's null.
struct AndroidObject {
    std::uint64_t Id = 0;
    bool IsNull() const { return Id == 0; }
    friend bool operator==(const AndroidObject&, const AndroidObject&) = default;
};

// A Java class found by name.
struct AndroidClass {
    std::uint64_t Id = 0;
    std::string Name;
};

// One argument or result. Void results are empty.
class AndroidValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t,
                                 std::vector<std::int32_t>, std::vector<std::int64_t>,
                                 std::string, AndroidObject>;

    AndroidValue() = default;
    AndroidValue(bool v) : _value(v) {}
    AndroidValue(std::int32_t v) : _value(v) {}
    AndroidValue(std::int64_t v) : _value(v) {}
    AndroidValue(std::vector<std::int32_t> v) : _value(std::move(v)) {}
    AndroidValue(std::vector<std::int64_t> v) : _value(std::move(v)) {}
    AndroidValue(std::string v) : _value(std::move(v)) {}
    AndroidValue(std::string_view v) : _value(std::string(v)) {}
    AndroidValue(const char* v) : _value(std::string(v)) {}
    AndroidValue(AndroidObject v) : _value(v) {}

    bool IsVoid() const { return std::holds_alternative<std::monostate>(_value); }
    template <typename T>
    bool Is() const { return std::holds_alternative<T>(_value); }

    // Typed reads; a value of another type throws AndroidException.
    bool AsBool() const { return Get<bool>("boolean"); }
    std::int32_t AsInt() const { return Get<std::int32_t>("int"); }
    std::int64_t AsLong() const;  // an int widens
    const std::vector<std::int32_t>& AsIntArray() const { return Get<std::vector<std::int32_t>>("int[]"); }
    const std::vector<std::int64_t>& AsLongArray() const { return Get<std::vector<std::int64_t>>("long[]"); }
    const std::string& AsString() const { return Get<std::string>("String"); }
    AndroidObject AsObject() const { return Get<AndroidObject>("Object"); }

    const Storage& Raw() const { return _value; }
    friend bool operator==(const AndroidValue&, const AndroidValue&) = default;

private:
    template <typename T>
    const T& Get(const char* typeName) const {
        if (const T* v = std::get_if<T>(&_value)) return *v;
        throw AndroidException(std::string("Android value is not of type ") + typeName);
    }
    Storage _value;
};

using AndroidArgs = std::vector<AndroidValue>;

class IAndroidBridge {
public:
    virtual ~IAndroidBridge() = default;

    virtual AndroidClass FindClass(std::string_view className) = 0;
    virtual AndroidValue GetStatic(const AndroidClass& javaClass, std::string_view field) = 0;
    virtual AndroidValue CallStatic(const AndroidClass& javaClass, std::string_view method,
                                    const AndroidArgs& args = {}) = 0;
    virtual AndroidValue Call(AndroidObject target, std::string_view method,
                              const AndroidArgs& args = {}) = 0;
};

class AndroidBridge {
public:
    // The engine's activity class on Android and its static field holding the running activity.
    static constexpr std::string_view ACTIVITY_CLASS = "org.hearth.engine.HearthActivity";
    static constexpr std::string_view ACTIVITY_FIELD = "currentActivity";

    static IAndroidBridge& Get();
    // Installs a bridge for this world (none: back to the desktop bridge). Cleared on world reset.
    static void Set(std::shared_ptr<IAndroidBridge> bridge);

    // The running activity: ACTIVITY_CLASS.ACTIVITY_FIELD. Throws AndroidException without one.
    static AndroidObject CurrentActivity();
};

}  // namespace chimney
