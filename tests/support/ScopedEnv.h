#pragma once
// Sets an environment variable for one test and puts the old value back.
#include <cstdlib>
#include <string>

namespace hearth::testing {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : _name(name) {
        if (const char* old = std::getenv(name)) {
            _old = old;
            _had = true;
        }
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { Restore(); }
    // Puts the old value back now (once).
    void Restore() {
        if (_restored) return;
        _restored = true;
        if (_had)
            setenv(_name, _old.c_str(), 1);
        else
            unsetenv(_name);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* _name;
    std::string _old;
    bool _had = false;
    bool _restored = false;
};

}  // namespace hearth::testing
