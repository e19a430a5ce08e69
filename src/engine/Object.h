#pragma once
// The base of everything in the engine with a name and an identity.
#include <cstdint>
#include <memory>
#include <string>

namespace hearth {

class Object;

// Shared by an object and every Ref to it; the engine clears `object` when the object is
// destroyed, so every Ref reads as empty from then on.
struct ObjectToken {
    Object* object = nullptr;
};

class Object {
public:
    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    const std::string& GetName() const { return _name; }
    void SetName(std::string name) { _name = std::move(name); }
    uint64_t GetInstanceId() const { return _instanceId; }

    // True once the object has been destroyed (DestroyImmediate, or Destroy at the end of
    // the frame). A destroyed object is never called again and every Ref to it is empty.
    bool IsDestroyed() const { return _token->object == nullptr; }
    // Destroy has been asked for; the object still lives until the end of the frame.
    bool IsDestroyPending() const { return _destroyPending; }

    const std::shared_ptr<ObjectToken>& Token() const { return _token; }

protected:
    std::string _name;

private:
    friend class World;
    std::shared_ptr<ObjectToken> _token;
    uint64_t _instanceId;
    bool _destroyPending = false;
};

}  // namespace hearth
