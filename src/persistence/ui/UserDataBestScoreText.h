#pragma once
// A label showing the player's best score: `_default` while it is 0 or less, otherwise
// `_format` with {0} replaced by the score in decimal. It follows every change of the record
// while enabled.
#include <cstdint>
#include <string>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/ui/Label.h"

namespace chimney {

class UserData;

class UserDataBestScoreText final : public hearth::Behaviour {
    HEARTH_COMPONENT(UserDataBestScoreText)

public:
    std::string _default;
    std::string _format = "{0}";
    void DeclareFields(hearth::FieldList& f) override { f("_default", _default)("_format", _format); }

    void HandleBestScoreChanged(int64_t bestScore);

protected:
    void OnCreated() override;
    void OnEnabled() override;
    void OnDisabled() override;

private:
    hearth::Ref<hearth::Label> _text;
    UserData* _userData = nullptr;
};

}  // namespace chimney
