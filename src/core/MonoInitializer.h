#pragma once
// The base of every manager: one-time initialisation (InitCore, run once by Init) and survival
// across scene loads.
#include "engine/Behaviour.h"

namespace chimney {

class MonoInitializer : public hearth::Behaviour {
public:
    // When a manager's single instance is asked for and none exists, one is created.
    static inline bool CreateInstanceIfNull = true;

    // The one-time initialisation entry. The flag is set before InitCore runs, so a nested
    // Init of the same manager returns at once and a manager whose InitCore fails part-way is
    // never initialised again.
    virtual void Init();

    bool DontDestroy() const { return _dontDestroy; }
    bool InitOnAwake() const { return _initOnAwake; }
    bool IsInitialized() const { return _isInitialized; }

    void DeclareFields(hearth::FieldList& f) override {
        Behaviour::DeclareFields(f);
        f("_dontDestroy", _dontDestroy)("_initOnAwake", _initOnAwake);
    }

protected:
    void OnCreated() override {}
    // The manager's own set-up; each manager overrides this one.
    virtual void InitCore() {}
    // Marks the manager's object to survive scene loads, once, when _dontDestroy is set.
    virtual void SetDontDestroy();

    bool _dontDestroy = true;
    bool _initOnAwake = true;

private:
    bool _isInitialized = false;
    bool _isSetDontDestroy = false;
};

}  // namespace chimney
