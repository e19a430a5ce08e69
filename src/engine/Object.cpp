/*
 * Numbers objects from 1, atomically, and points each object's token at it until destruction.
 */
#include "engine/Object.h"

#include <atomic>

namespace hearth {
namespace {
std::atomic<uint64_t> g_nextInstanceId{1};
}

Object::Object() : _token(std::make_shared<ObjectToken>()), _instanceId(g_nextInstanceId++) { _token->object = this; }

Object::~Object() { _token->object = nullptr; }

}  // namespace hearth
