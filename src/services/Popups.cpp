#include "services/Popups.h"

#include "engine/ui/ModalLayer.h"

#include "engine/Object.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/UiSystem.h"
#include "services/LocalizeComponents.h"
#include "services/ServicesLook.h"
#include "ui/TweenColor.h"

namespace chimney {

using namespace hearth;

namespace {

// A caption given by the caller replaces the template's translated one for good.
void SetCaption(Label* label, const std::string& name) {
    // An empty name keeps the template's caption, which goes on following the language.
    if (!label || name.empty()) return;
    // Has to be switched off: while enabled it would write its own key's text over the caller's at
    // the next language change. Asking for the base type finds the plain and the rich-text variant
    // alike.
    if (auto* localize = label->GetComponent<LocalizeLabelBase>()) localize->SetEnabled(false);
    label->SetText(name);
}

// A null sprite keeps the image of the template.
void SetSprite(Image* image, std::shared_ptr<UiSprite> sprite) {
    if (image && sprite) image->SetSprite(std::move(sprite));
}

// Returns null when there is no manager, so callers of the Create methods have to check the
// result.
template <typename T>
T* CreatePopup() {
    PopupManager* manager = PopupManager::Instance();
    return manager ? manager->Create<T>() : nullptr;
}

template <typename T>
T* FindPopup() {
    // Only looks for a popup, so without a manager it ends here and never asks for the instance.
    if (!PopupManager::HasInstance(false)) return nullptr;
    PopupManager* manager = PopupManager::Instance();
    return manager ? manager->Find<T>() : nullptr;
}

}  // namespace

// ---- shared

bool PopupBase::BeginInit() {
    // True for the first call only. Each full Init returns on false, so a second Init changes
    // neither texts nor callbacks and does not restart the fade.
    if (_isInitialized) return false;
    _isInitialized = true;
    return true;
}

void PopupBase::FadeIn() {
    CanvasGroup* group = _canvasGroup.Get();
    // Without a canvas group there is nothing to fade, and the popup simply stays visible.
    if (!group) return;
    group->Alpha = 0;
    // A tween still running would write the same Alpha as the new one.
    _tween.Stop();
    // The tween keeps a Ref, not a plain pointer, and asks it at every step, so a group destroyed
    // during the fade is skipped.
    Ref<CanvasGroup> target(group);
    _tween = Tween::Float(0, 1, popup::FADE_DURATION, [target](float a) {
                 if (CanvasGroup* g = target.Get()) g->Alpha = a;
             })
                 .SetRealTime()
                 .SetLink(this);
}

void PopupBase::FadeOutAndDestroy() {
    // Answered: what lies under it takes the keys and the pointer again while it fades.
    if (auto* modal = GetComponent<ModalLayer>()) modal->SetEnabled(false);
    CanvasGroup* group = _canvasGroup.Get();
    if (!group) {
        Destroy(GetSceneObject());
        return;
    }
    _tween.Stop();
    Ref<CanvasGroup> target(group);
    Ref<SceneObject> self(GetSceneObject());
    _tween = Tween::Float(group->Alpha, 0, popup::FADE_DURATION, [target](float a) {
                 if (CanvasGroup* g = target.Get()) g->Alpha = a;
             })
                 .SetRealTime()
                 .SetLink(this)
                 .OnComplete([self] {
                     if (SceneObject* o = self.Get()) Destroy(o);
                 });
}

// ---- ok

PopupOk* PopupOk::Create() { return CreatePopup<PopupOk>(); }
PopupOk* PopupOk::Find() { return FindPopup<PopupOk>(); }

void PopupOk::OnCreated() {
    if (Button* button = _button.Get()) button->OnClick.Add(this, &PopupOk::HandleButtonClick);
}

void PopupOk::Init(const std::string& title, const std::string& info, std::function<void()> callback) {
    // The empty name and the null sprite mean "keep the template's" to SetCaption and SetSprite.
    Init(title, info, std::string(), nullptr, std::move(callback));
}

void PopupOk::Init(const std::string& title, const std::string& info, const std::string& buttonName,
                   std::function<void()> callback) {
    Init(title, info, buttonName, nullptr, std::move(callback));
}

void PopupOk::Init(const std::string& title, const std::string& info, const std::string& buttonName,
                   std::shared_ptr<UiSprite> buttonSprite, std::function<void()> callback) {
    if (!BeginInit()) return;
    if (Label* t = _titleText.Get()) t->SetText(title);
    if (Label* t = _infoText.Get()) t->SetText(info);
    SetCaption(_buttonText.Get(), buttonName);
    SetSprite(_buttonImage.Get(), std::move(buttonSprite));
    _callback = std::move(callback);
    FadeIn();
}

void PopupOk::HandleButtonClick() {
    // The fade-out comes first because nothing of this popup may be used once the callback has
    // run. The callback is also free to open the next popup.
    FadeOutAndDestroy();
    // A copy: the callback may destroy this popup at once.
    if (std::function<void()> callback = _callback) callback();
}

// ---- yes / no

PopupYesNo* PopupYesNo::Create() { return CreatePopup<PopupYesNo>(); }
PopupYesNo* PopupYesNo::Find() { return FindPopup<PopupYesNo>(); }

void PopupYesNo::OnCreated() {
    if (Button* b = _leftButton.Get()) b->OnClick.Add(this, &PopupYesNo::HandleLeftButtonClick);
    if (Button* b = _rightButton.Get()) b->OnClick.Add(this, &PopupYesNo::HandleRightButtonClick);
}

void PopupYesNo::Init(const std::string& title, const std::string& info, std::function<void()> leftCallback,
                      std::function<void()> rightCallback) {
    Init(title, info, std::string(), std::string(), nullptr, nullptr, std::move(leftCallback), std::move(rightCallback));
}

void PopupYesNo::Init(const std::string& title, const std::string& info, const std::string& leftButtonName,
                      const std::string& rightButtonName, std::function<void()> leftCallback,
                      std::function<void()> rightCallback) {
    Init(title, info, leftButtonName, rightButtonName, nullptr, nullptr, std::move(leftCallback), std::move(rightCallback));
}

void PopupYesNo::Init(const std::string& title, const std::string& info, const std::string& leftButtonName,
                      const std::string& rightButtonName, std::shared_ptr<UiSprite> leftButtonSprite,
                      std::shared_ptr<UiSprite> rightButtonSprite, std::function<void()> leftCallback,
                      std::function<void()> rightCallback) {
    if (!BeginInit()) return;
    if (Label* t = _titleText.Get()) t->SetText(title);
    if (Label* t = _infoText.Get()) t->SetText(info);
    SetCaption(_leftButtonText.Get(), leftButtonName);
    SetCaption(_rightButtonText.Get(), rightButtonName);
    SetSprite(_leftButtonImage.Get(), std::move(leftButtonSprite));
    SetSprite(_rightButtonImage.Get(), std::move(rightButtonSprite));
    _leftCallback = std::move(leftCallback);
    _rightCallback = std::move(rightCallback);
    FadeIn();
}

// `callback` refers to a member of this popup, so the copy has to be made before anything can
// destroy it. An empty callback just closes the popup.
void PopupYesNo::Answer(const std::function<void()>& callback) {
    std::function<void()> copy = callback;  // the callback may destroy this popup at once
    FadeOutAndDestroy();
    if (copy) copy();
}

void PopupYesNo::HandleLeftButtonClick() { Answer(_leftCallback); }
void PopupYesNo::HandleRightButtonClick() { Answer(_rightCallback); }

// ---- wait

PopupWait* PopupWait::Create() { return CreatePopup<PopupWait>(); }
PopupWait* PopupWait::Find() { return FindPopup<PopupWait>(); }

void PopupWait::Init() {
    if (!BeginInit()) return;
    FadeIn();
}

// The wait popup has no button, so the code that opened it has to call this when the waiting is
// over.
void PopupWait::Close() { FadeOutAndDestroy(); }

// ---- the templates

namespace {

SceneObject* Frame(const char* name, Vector2 panelSize, SceneObject*& panel) {
    SceneObject* root = SceneObject::CreateTemplate(name);
    root->AddComponent<RectTransform>();
    look::Fill(root);
    root->AddComponent<CanvasGroup>();
    root->AddComponent<ModalLayer>();  // the keyboard and the pointer stay on the popup while it is open
    look::Veil(root);
    Image* box = look::Box(root, "Panel", look::PANEL);
    look::Place(box->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, panelSize);
    panel = box->GetSceneObject();
    return root;
}

Label* Title(SceneObject* panel, float y) {
    Label* title = look::Text(panel, "Title", "", 40, TextAnchor::MiddleCenter, true);
    // The anchors span the panel's width, so the negative width is a margin: a panel of 620 gives
    // a title of 572.
    look::Place(title->GetSceneObject(), {0, 1}, {1, 1}, {0, y}, {-48, 56});
    title->SetColor(look::WARM);
    return title;
}

Label* Info(SceneObject* panel, float top, float height) {
    Label* info = look::Text(panel, "Info", "", look::BODY + 2, TextAnchor::MiddleCenter);
    look::Place(info->GetSceneObject(), {0, 1}, {1, 1}, {0, top}, {-64, height}, {0.5f, 1});
    info->SetColor(look::MUTED);
    return info;
}

// `key` serves twice, as the first caption and as the translation key, so the button shows its
// English text until a translation is applied.
Button* PanelButton(SceneObject* panel, const char* name, const char* key, Color color, Vector2 position, Vector2 size) {
    Button* button = look::MakeButton(panel, name, key, color, size);
    look::Place(button->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, position, size, {0.5f, 0});
    Label* caption = look::CaptionOf(button);
    // Must sit on the caption's own object, because SetCaption looks for it there when the caller
    // brings a caption.
    auto* localize = caption->GetSceneObject()->AddComponent<LocalizeText>();
    localize->_text = Ref<Label>(caption);
    localize->_key = key;
    return button;
}

}  // namespace

PopupManager* BuildPopupManager(int sortingOrder) {
    SceneObject* canvas = CreateCanvas("PopupManager", {1280, 720}, 0.5f, sortingOrder);
    auto* manager = canvas->AddComponent<PopupManager>();

    SceneObject* panel = nullptr;
    SceneObject* ok = Frame("PopupOk", {620, 340}, panel);
    auto* popupOk = ok->AddComponent<PopupOk>();
    popupOk->_canvasGroup = Ref<CanvasGroup>(ok->GetComponent<CanvasGroup>());
    popupOk->_titleText = Ref<Label>(Title(panel, -48));
    popupOk->_infoText = Ref<Label>(Info(panel, -84, 130));
    Button* okButton = PanelButton(panel, "Button", "OK", look::PRIMARY, {0, 28}, {260, 80});
    popupOk->_button = Ref<Button>(okButton);
    popupOk->_buttonImage = Ref<Image>(okButton->GetComponent<Image>());
    popupOk->_buttonText = Ref<Label>(look::CaptionOf(okButton));
    ok->GetComponent<ModalLayer>()->AddCloseButton(okButton);
    ok->GetComponent<ModalLayer>()->_defaultButton = Ref<Button>(okButton);

    SceneObject* yesNo = Frame("PopupYesNo", {660, 340}, panel);
    auto* popupYesNo = yesNo->AddComponent<PopupYesNo>();
    popupYesNo->_canvasGroup = Ref<CanvasGroup>(yesNo->GetComponent<CanvasGroup>());
    popupYesNo->_titleText = Ref<Label>(Title(panel, -48));
    popupYesNo->_infoText = Ref<Label>(Info(panel, -84, 130));
    Button* left = PanelButton(panel, "LeftButton", "No", look::SECONDARY, {-150, 28}, {260, 80});
    Button* right = PanelButton(panel, "RightButton", "Yes", look::PRIMARY, {150, 28}, {260, 80});
    popupYesNo->_leftButton = Ref<Button>(left);
    popupYesNo->_leftButtonImage = Ref<Image>(left->GetComponent<Image>());
    popupYesNo->_leftButtonText = Ref<Label>(look::CaptionOf(left));
    popupYesNo->_rightButton = Ref<Button>(right);
    popupYesNo->_rightButtonImage = Ref<Image>(right->GetComponent<Image>());
    popupYesNo->_rightButtonText = Ref<Label>(look::CaptionOf(right));
    yesNo->GetComponent<ModalLayer>()->AddCloseButton(left);  // Escape answers No

    SceneObject* wait = Frame("PopupWait", {360, 200}, panel);
    auto* popupWait = wait->AddComponent<PopupWait>();
    popupWait->_canvasGroup = Ref<CanvasGroup>(wait->GetComponent<CanvasGroup>());
    Image* ring = look::Box(panel, "Spinner", look::WARM, look::CircleSprite());
    ring->SetType(Image::Type::Filled);
    ring->SetFillMethod(Image::FillMethod::Radial360);
    ring->SetFillAmount(0.75f);
    look::Place(ring->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -70}, {64, 64});
    // A three-quarter ring stepping round twelve times a turn, in real time: the wait popup
    // may stand over a paused game.
    ring->GetSceneObject()->AddComponent<TweenRotateSegment>()->_timeScale = false;
    Label* waitText = look::Text(panel, "Text", "Please wait", look::BODY + 2, TextAnchor::MiddleCenter, true);
    look::Place(waitText->GetSceneObject(), {0, 0}, {1, 0}, {0, 28}, {-32, 48}, {0.5f, 0});
    auto* waitLocalize = waitText->GetSceneObject()->AddComponent<LocalizeText>();
    waitLocalize->_text = Ref<Label>(waitText);
    waitLocalize->_key = "Please wait";

    manager->SetPrefabs({Ref<Component>(popupOk), Ref<Component>(popupYesNo), Ref<Component>(popupWait)});
    return manager;
}

}  // namespace chimney
