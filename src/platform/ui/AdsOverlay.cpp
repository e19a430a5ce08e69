#include "platform/ui/AdsOverlay.h"

#include <cmath>

#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/ui/ModalLayer.h"
#include "engine/ui/Reflow.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/UiSystem.h"
#include "platform/ui/Paint.h"
#include "platform/ui/Widgets.h"

namespace chimney {

using namespace hearth;
using ui::look::BODY;
using ui::look::BUTTON;

namespace {

// Without a current event system nothing is selected, and the buttons still work by their own
// clicks.
void SelectForKeyboard(Button* button) {
    if (EventSystem* events = EventSystem::Current()) events->SetSelected(button->GetSceneObject());
}

}  // namespace

std::shared_ptr<DesktopAdsOverlay> DesktopAdsOverlay::Install() {
    auto overlay = std::make_shared<DesktopAdsOverlay>();
    AdsPresenter::Set(overlay);
    return overlay;
}

// No code here clears _video or _consent; both answers, and the checks for a second screen, rely
// on a Ref reading as empty once its object is destroyed.
bool DesktopAdsOverlay::IsShowingVideo() const { return static_cast<bool>(_video); }
bool DesktopAdsOverlay::IsShowingConsentForm() const { return static_cast<bool>(_consent); }

void AdFreeze::Freeze() {
    // A second Freeze must not run on: it would save the scale 0 set by the first one, and Release
    // would then leave the game stopped.
    if (_frozen) return;
    _frozen = true;
    _savedScale = Time::TimeScale();
    Time::SetTimeScale(0);
}

void AdFreeze::Release() {
    // Both the closing path and OnDestroyed come through here, so the flag makes every release
    // after the first do nothing.
    if (!_frozen) return;
    _frozen = false;
    // Only our own freeze is undone: a time scale the game set meanwhile stays.
    if (Time::TimeScale() == 0) Time::SetTimeScale(_savedScale);
}

namespace {
std::string (*g_textFilter)(const std::string&) = nullptr;
std::string Tr(const std::string& text) { return DesktopAdsOverlay::Filter(text); }
}  // namespace

void DesktopAdsOverlay::SetTextFilter(std::string (*filter)(const std::string&)) { g_textFilter = filter; }
std::string DesktopAdsOverlay::Filter(const std::string& text) { return g_textFilter ? g_textFilter(text) : text; }

// --- Video ---

void DesktopAdsOverlay::PresentVideo(double seconds, std::function<void()> onEarned, std::function<void()> onClosed) {
    if (_video) {
        Log::Warning("Local test network: a video is already shown; the new one closes at once");
        if (onClosed) onClosed();
        return;
    }
    SceneObject* canvas = CreateCanvas("AdVideo", {1280, 720}, 0.5f, SORTING_ORDER);
    _video = Ref<SceneObject>(canvas);
    canvas->AddComponent<AdFreeze>()->Freeze();

    // The "video": a night-sky gradient with a pulsing picture and a title.
    Image* back = ui::MakeImage(canvas, "Screen", paint::MakeGradient({0.05f, 0.07f, 0.22f, 1}, {0.30f, 0.16f, 0.42f, 1}),
                                Colors::White);
    ui::Fill(back->GetSceneObject());
    auto* view = canvas->AddComponent<AdVideoView>();

    Image* art = ui::MakeImage(canvas, "Art", paint::MakeIcon(paint::Icon::Video, 192), {1, 1, 1, 0.9f});
    ui::Place(art->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 70}, {170, 170});
    art->SetRaycastTarget(false);
    view->art = Ref<Image>(art);
    Label* title = ui::MakeText(canvas, "Title", Tr("Your video here"), ui::look::TITLE, TextAnchor::MiddleCenter, true);
    ui::Place(title->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -70}, {900, 80});
    Reflow::Add(*title->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -70}, {660, 80}, {0.5f, 0.5f}});
    Label* subtitle = ui::MakeText(canvas, "Subtitle", Tr("A rewarded video of the local test network"), BODY);
    ui::Place(subtitle->GetSceneObject(), {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -124}, {900, 36});
    subtitle->SetWrap(true);
    Reflow::Add(*subtitle->GetSceneObject(), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, -140}, {660, 64}, {0.5f, 0.5f}});
    subtitle->SetColor(ui::look::MUTED);

    // The advert's own chrome: the tag, the countdown ring, the progress bar, the close button.
    Label* tag = ui::MakeText(canvas, "Tag", Tr("Ad \xC2\xB7 test"), BODY, TextAnchor::MiddleLeft, true);
    ui::Place(tag->GetSceneObject(), {0, 1}, {0, 1}, {28, -36}, {300, 40}, {0, 0.5f});
    tag->SetColor(ui::look::WARM);
    view->tag = Ref<Label>(tag);

    Image* ringBack = ui::MakeImage(canvas, "CountdownBack", paint::MakeRing(128, 10), {1, 1, 1, 0.18f});
    ui::Place(ringBack->GetSceneObject(), {1, 1}, {1, 1}, {-300, -48}, {64, 64});
    Image* ring = ui::MakeImage(canvas, "Countdown", paint::MakeRing(128, 10), ui::look::WARM);
    ui::Place(ring->GetSceneObject(), {1, 1}, {1, 1}, {-300, -48}, {64, 64});
    ring->SetType(Image::Type::Filled);
    ring->SetFillMethod(Image::FillMethod::Radial360);
    ring->SetFillOrigin(2);
    ring->SetFillClockwise(false);
    view->ring = Ref<Image>(ring);
    Label* countdown = ui::MakeText(ring->GetSceneObject(), "Seconds", "", BODY, TextAnchor::MiddleCenter, true);
    view->countdown = Ref<Label>(countdown);

    // Skip while the video plays (the reward is lost), Close once it has ended.
    Ref<AdVideoView> v(view);
    Button* skip = ui::MakeButton(canvas, "VideoSkipButton", Tr("Skip"), ui::ButtonStyle::Secondary,
                                  paint::MakeIcon(paint::Icon::Next, 96));
    ui::Place(skip->GetSceneObject(), {1, 1}, {1, 1}, {-28, -48}, {220, 64}, {1, 0.5f});
    view->skipButton = Ref<Button>(skip);
    Button* close = ui::MakeButton(canvas, "VideoCloseButton", Tr("Close"), ui::ButtonStyle::Primary,
                                   paint::MakeIcon(paint::Icon::Close, 96));
    ui::Place(close->GetSceneObject(), {1, 1}, {1, 1}, {-28, -48}, {220, 64}, {1, 0.5f});
    close->GetSceneObject()->SetActive(false);
    view->closeButton = Ref<Button>(close);
    for (Button* b : {skip, close})
        b->OnClick.AddCallable([v] {
            if (AdVideoView* self = v.Get()) self->Close();
        }, view);

    Label* status = ui::MakeText(canvas, "Status", "", BODY, TextAnchor::MiddleCenter);
    ui::Place(status->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {0, 70}, {900, 36});
    status->SetWrap(true);
    Reflow::Add(*status->GetSceneObject(), {{0.5f, 0}, {0.5f, 0}, {0, 80}, {660, 64}, {0.5f, 0.5f}});
    view->status = Ref<Label>(status);
    Image* track = ui::MakeImage(canvas, "Track", ui::Kit::Get().white, {1, 1, 1, 0.2f});
    ui::Place(track->GetSceneObject(), {0, 0}, {1, 0}, {0, 0}, {0, 8}, {0.5f, 0});
    Image* bar = ui::MakeImage(canvas, "Progress", ui::Kit::Get().white, ui::look::WARM);
    ui::Place(bar->GetSceneObject(), {0, 0}, {1, 0}, {0, 0}, {0, 8}, {0.5f, 0});
    bar->SetType(Image::Type::Filled);
    bar->SetFillMethod(Image::FillMethod::Horizontal);
    bar->SetFillAmount(0);
    view->progress = Ref<Image>(bar);

    // The advert owns the keys while it plays; Escape closes it as Close (or, before the end, Skip) would.
    auto* modal = canvas->AddComponent<ModalLayer>();
    modal->AddCloseButton(close);
    modal->AddCloseButton(skip);
    view->Setup(seconds, std::move(onEarned), std::move(onClosed));
    SelectForKeyboard(view->HasEnded() ? close : skip);
}

void AdVideoView::Setup(double seconds, std::function<void()> onEarned, std::function<void()> onClosed) {
    // NaN, infinite, zero and negative lengths all become 0. Such a video still earns its reward,
    // on the first update, where the remaining time is already at 0.
    _length = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    _remaining = _length;
    _onEarned = std::move(onEarned);
    _onClosed = std::move(onClosed);
    Show();
}

void AdVideoView::OnUpdate() {
    if (_closed) return;
    // Real time: the game is frozen while the video plays.
    const float dt = Time::UnscaledDeltaTime();
    // Drives only the pulse of the picture and keeps running after the countdown has ended.
    _clock += dt;
    if (!_ended) {
        _remaining -= dt;
        if (_remaining <= 0) {
            _remaining = 0;
            _ended = true;
            // Moved to a local and cleared before the call, so the reward is reported at most
            // once. _ended is already set by then, so HasEnded answers true inside the callback.
            if (auto earned = std::move(_onEarned)) {
                _onEarned = nullptr;
                earned();
            }
        }
    }
    if (Image* a = art.Get()) {
        // Swings between 0.94 and 1.06 of full size, one beat in about 2.1 s (2π / 3).
        const float pulse = 1.0f + 0.06f * std::sin(_clock * 3.0f);
        a->GetTransform()->SetLocalScale(Vector3(pulse, pulse, 1));
    }
    Show();
}

void AdVideoView::Show() {
    const float left = static_cast<float>(_remaining);
    if (Label* c = countdown.Get()) c->SetText(_ended ? "" : Format("{0}", static_cast<int>(std::ceil(left))));
    if (Image* r = ring.Get()) r->SetFillAmount(_length > 0 ? static_cast<float>(_remaining / _length) : 0);
    if (Image* p = progress.Get()) p->SetFillAmount(_length > 0 ? static_cast<float>(1 - _remaining / _length) : 1);
    if (Label* s = status.Get())
        s->SetText(_ended ? Tr("Reward earned! Close the video to collect it.")
                          : Format(Tr("Reward in {0} s \xC2\xB7 skipping forfeits it"), static_cast<int>(std::ceil(left))));
    Button* skip = skipButton.Get();
    Button* close = closeButton.Get();
    if (_ended && skip && close && skip->GetSceneObject()->IsActiveInHierarchy()) {
        skip->GetSceneObject()->SetActive(false);
        close->GetSceneObject()->SetActive(true);
        SelectForKeyboard(close);
    }
}

void AdVideoView::Close() {
    if (_closed) return;
    // Set before Destroy, so that OnDestroyed sees a finished close and doesn't report it a second
    // time.
    _closed = true;
    if (AdFreeze* freeze = GetComponent<AdFreeze>()) freeze->Release();
    // Taken out of the component first, since the call comes after Destroy and must not depend on
    // this object's fields.
    auto closed = std::move(_onClosed);
    _onClosed = nullptr;
    // Drops a reward that was not reached; after a video that ran to its end this is already
    // empty.
    _onEarned = nullptr;
    Destroy(GetSceneObject());
    if (closed) closed();
}

void AdVideoView::OnDestroyed() {
    // Taken away without a close (a scene change): the network still hears that it closed.
    if (_closed) return;
    // From here the steps are those of Close without the Destroy, as the object is already going.
    // The reward is not reported on this path.
    _closed = true;
    if (AdFreeze* freeze = GetComponent<AdFreeze>()) freeze->Release();
    auto closed = std::move(_onClosed);
    _onClosed = nullptr;
    if (closed) closed();
}

// --- Consent form ---

void DesktopAdsOverlay::PresentConsentForm(std::function<void(ConsentChoice)> onChoice) {
    if (_consent) {
        Log::Warning("Local test network: the consent form is already shown");
        return;
    }
    SceneObject* canvas = CreateCanvas("AdConsent", {1280, 720}, 0.5f, SORTING_ORDER + 1);
    _consent = Ref<SceneObject>(canvas);
    canvas->AddComponent<AdFreeze>()->Freeze();
    ui::MakeVeil(canvas, {0.0f, 0.02f, 0.08f, 0.7f});
    auto* view = canvas->AddComponent<AdConsentView>();
    view->Setup(std::move(onChoice));

    Image* panel = ui::MakePanel(canvas, "Form");
    panel->SetColor(ui::look::PANEL_SOLID);
    SceneObject* p = panel->GetSceneObject();
    ui::Place(p, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {660, 470});
    Image* shield = ui::MakeImage(p, "Shield", paint::MakeIcon(paint::Icon::Shield, 128), ui::look::ACCENT);
    ui::Place(shield->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -62}, {72, 72});
    Label* title = ui::MakeText(p, "Title", Tr("Your privacy"), 40, TextAnchor::MiddleCenter, true);
    ui::Place(title->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -136}, {600, 50});
    Label* body = ui::MakeText(p, "Body",
                               Tr("Chimney Drop shows a video when you choose to continue a level. May our advert "
                                  "partner use data from this device to choose adverts for you? You can change your "
                                  "mind in Settings under Privacy."),
                               BODY, TextAnchor::UpperCenter);
    ui::Place(body->GetSceneObject(), {0.5f, 1}, {0.5f, 1}, {0, -172}, {580, 140}, {0.5f, 1});
    body->SetColor(ui::look::SNOW);

    Ref<AdConsentView> v(view);
    Button* yes = ui::MakeButton(p, "ConsentButton", Tr("Consent"), ui::ButtonStyle::Primary);
    ui::Place(yes->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {140, 64}, {260, ui::look::BUTTON_HEIGHT});
    yes->OnClick.AddCallable([v] {
        if (AdConsentView* self = v.Get()) self->Choose(ConsentChoice::Consent);
    }, view);
    Button* no = ui::MakeButton(p, "DoNotConsentButton", Tr("Do not consent"), ui::ButtonStyle::Secondary);
    ui::Place(no->GetSceneObject(), {0.5f, 0}, {0.5f, 0}, {-140, 64}, {260, ui::look::BUTTON_HEIGHT});
    no->OnClick.AddCallable([v] {
        if (AdConsentView* self = v.Get()) self->Choose(ConsentChoice::DoNotConsent);
    }, view);
    // The form owns the keys; Escape answers as "Do not consent" would.
    canvas->AddComponent<ModalLayer>()->AddCloseButton(no);
    SelectForKeyboard(yes);
}

void AdConsentView::Choose(ConsentChoice choice) {
    // Taking the callback out doubles as the "already answered" mark: a second press finds it
    // empty and returns before touching the freeze or the canvas again.
    auto answer = std::move(_onChoice);
    _onChoice = nullptr;
    if (!answer) return;  // answered once
    if (AdFreeze* freeze = GetComponent<AdFreeze>()) freeze->Release();
    Destroy(GetSceneObject());
    answer(choice);
}

}  // namespace chimney
