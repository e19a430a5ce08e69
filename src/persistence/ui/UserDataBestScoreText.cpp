/*
 * Connects a Label on the same object to the best score of the UserData record. OnCreated looks
 * both up once, and enabling and disabling add and remove the change handler; a missing label or
 * record leaves the component idle.
 */
#include "persistence/ui/UserDataBestScoreText.h"

#include "engine/Format.h"
#include "engine/Log.h"
#include "persistence/UserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {

void UserDataBestScoreText::OnCreated() {
    _text = hearth::Ref<hearth::Label>(GetComponent<hearth::Label>());
    if (!_text) hearth::Log::Warning("UserDataBestScoreText: no Label on " + GetSceneObject()->GetName());
    UserDataManager* records = UserDataManager::Instance();
    _userData = records ? records->GetData<UserData>() : nullptr;
    if (!_userData) hearth::Log::Error("UserDataBestScoreText: no UserData record; the label stays as it is");
}

void UserDataBestScoreText::OnEnabled() {
    if (!_userData) return;
    // Shown by hand first: the event comes with changes, so a score set while disabled would
    // otherwise stay unseen.
    HandleBestScoreChanged(_userData->BestScore());
    _userData->OnBestScoreChanged.Add(this, &UserDataBestScoreText::HandleBestScoreChanged);
}

void UserDataBestScoreText::OnDisabled() {
    if (_userData) _userData->OnBestScoreChanged.Remove(this, &UserDataBestScoreText::HandleBestScoreChanged);
}

void UserDataBestScoreText::HandleBestScoreChanged(int64_t bestScore) {
    hearth::Label* text = _text.Get();
    if (!text) return;
    text->SetText(bestScore < 1 ? _default : hearth::Format(_format, bestScore));
}

}  // namespace chimney
