#pragma once
// MonoSingleton<T>: the single live instance of manager T, reached through T::Instance().
//
//   class AudioManager : public MonoSingleton<AudioManager> {
//       HEARTH_COMPONENT(AudioManager)
//   protected:
//       void InitCore() override;   // the only operation a manager customises
//   };
//
// Resolution: an instance already present is returned. Otherwise the active scenes are
// searched; the first found becomes the instance and any other copy's component is destroyed
// at once. With none found, a root object "(singleton) T" is created with a T component.
// Then, with _initOnAwake set, the instance is initialised. A copy created while another
// instance is present removes its own component at creation (its object stays). During the
// engine's shutdown nothing is searched or created: Instance() returns the instance still
// present, or null.
#include <mutex>
#include <string>

#include "core/MonoInitializer.h"
#include "engine/Engine.h"
#include "engine/Reset.h"

namespace chimney {

template <typename T>
class MonoSingleton : public MonoInitializer {
public:
    static T* Instance() {
        std::lock_guard lock(_lock);
        // While the engine shuts down, managers are going, never coming.
        if (!_instance && !hearth::Engine::IsShuttingDown()) {
            auto found = hearth::World::Get().FindObjectsOfType<T>();
            if (!found.empty()) {
                Store(found[0]);
                for (size_t i = found.size() - 1; i >= 1; --i) hearth::DestroyImmediate(found[i]);
            } else if (CreateInstanceIfNull) {
                hearth::SceneObject* object = hearth::SceneObject::Create(std::string("(singleton) ") + T::StaticTypeName());
                T* created = object->AddComponent<T>();
                if (hearth::IsAlive(created)) Store(created);
            }
            if (_instance && _instance->InitOnAwake()) _instance->Init();
        }
        return _instance.Get();
    }

    // True when the instance is present; with activeOnly, also enabled and active in the
    // hierarchy. Never finds or creates an instance.
    static bool HasInstance(bool activeOnly) {
        std::lock_guard lock(_lock);
        T* instance = _instance.Get();
        if (!instance) return false;
        if (!activeOnly) return true;
        return instance->IsEnabled() && instance->GetSceneObject()->IsActiveInHierarchy();
    }

    void Init() final { MonoInitializer::Init(); }

protected:
    void OnCreated() final {
        MonoInitializer::OnCreated();
        if (!_instance) {
            Store(static_cast<T*>(this));
        } else if (_instance.Get() != this) {
            hearth::DestroyImmediate(this);
            return;
        }
        if (_dontDestroy) SetDontDestroy();
        if (_initOnAwake) Init();
    }
    void SetDontDestroy() final { MonoInitializer::SetDontDestroy(); }

private:
    static void Store(T* instance) {
        if (!_resetRegistered) {
            _resetRegistered = true;
            hearth::OnWorldReset([] {
                _instance.Reset();
                _resetRegistered = false;
            });
        }
        _instance = instance;
    }

    static inline std::recursive_mutex _lock;
    static inline hearth::Ref<T> _instance;
    static inline bool _resetRegistered = false;
};

}  // namespace chimney
