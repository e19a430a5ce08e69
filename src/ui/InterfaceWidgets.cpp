#include "ui/InterfaceWidgets.h"

#include <algorithm>
#include <cmath>

#include "engine/Application.h"
#include "engine/Format.h"
#include "engine/Log.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/Texture.h"
#include "engine/ui/UiSystem.h"

namespace chimney {

using namespace hearth;

namespace {

// Moves an interface element to a world position through its rect (the rect writes the
// transform's local position whenever the layout runs, so the rect has to agree).
void PlaceAtWorld(Transform& transform, const Vector3& world) {
    RectTransform* rect = transform.GetSceneObject()->GetComponent<RectTransform>();
    const Vector3 before = transform.LocalPosition();
    transform.SetPosition(world);
    if (rect) rect->SetAnchoredPosition(rect->AnchoredPosition() + Vector2(transform.LocalPosition() - before));
}

}  // namespace

// ---- AutoDragThreshold

int AutoDragThreshold::ScaledThreshold(int threshold, float dpi) {
    if (!std::isfinite(dpi) || dpi <= 0) return threshold;
    const double scaled = std::trunc(static_cast<double>(dpi) * threshold / DEFAULT_DPI);
    const int next = static_cast<int>(std::clamp(scaled, -1e9, 1e9));
    return std::max(threshold, next);
}

void AutoDragThreshold::OnCreated() {
    if (EventSystem* events = GetComponent<EventSystem>())
        events->PixelDragThreshold = ScaledThreshold(events->PixelDragThreshold, Screen::Dpi());
}

// ---- FrameByFrameImage

void FrameByFrameImage::OnCreated() { _image = Ref<Image>(GetComponent<Image>()); }

void FrameByFrameImage::OnEnabled() {
    _frame = -1;
    if (_sprites.empty()) return;  // nothing to show: no routine (it would never wait)
    StartRoutine(Play());
}

Routine FrameByFrameImage::Play() {
    for (;;) {
        for (size_t i = 0; i < _sprites.size(); ++i) {
            _frame = static_cast<int>(i);
            if (Image* image = _image.Get()) {
                image->SetSprite(_sprites[i]);
                image->SetNativeSize();
            }
            if (_interval > 0)
                co_await (_timeScale ? WaitSeconds(_interval) : WaitRealSeconds(_interval));
            else
                co_await NextFrame();
        }
        if (_loopInterval > 0) co_await (_timeScale ? WaitSeconds(_loopInterval) : WaitRealSeconds(_loopInterval));
    }
}

// ---- HelperCanvas

namespace HelperCanvas {

namespace {
float ScaleOf(const Canvas& canvas) {
    const float s = canvas.ScaleFactor();
    return std::isfinite(s) && s > 0 ? s : 1.0f;
}
const Camera* CameraOr(const Camera* camera) { return camera ? camera : Camera::Main(); }
}  // namespace

Vector2 ScreenToCanvas(const Canvas& canvas, Vector2 p) {
    const float s = ScaleOf(canvas);
    return {(p.x - static_cast<float>(Screen::Width()) * 0.5f) / s, (p.y - static_cast<float>(Screen::Height()) * 0.5f) / s};
}

Vector2 CanvasToScreen(const Canvas& canvas, Vector2 p) {
    const float s = ScaleOf(canvas);
    return {p.x * s + static_cast<float>(Screen::Width()) * 0.5f, p.y * s + static_cast<float>(Screen::Height()) * 0.5f};
}

Vector2 WorldToCanvas(const Canvas& canvas, const Vector3& world, const Camera* camera) {
    const Camera* c = CameraOr(camera);
    if (!c) return Vector2(0);
    const Vector3 screen = c->WorldToScreenPoint(world);
    return ScreenToCanvas(canvas, Vector2(screen.x, screen.y));
}

Vector3 CanvasToWorld(const Canvas& canvas, Vector2 p, const Camera* camera) {
    const Camera* c = CameraOr(camera);
    if (!c) return Vector3(0);
    const Vector2 screen = CanvasToScreen(canvas, p);
    return c->ScreenToWorldPoint(Vector3(screen.x, screen.y, 0));
}

}  // namespace HelperCanvas

// ---- HoldingButton

void HoldingButton::OnPointerDown(PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (data.button != PointerButton::Left || !IsInteractable()) return;
    _isPressing = true;
}

void HoldingButton::OnPointerUp(PointerEventData& data) {
    Selectable::OnPointerUp(data);
    if (data.button != PointerButton::Left) return;
    ResetAll();
}

void HoldingButton::OnDisabled() {
    Selectable::OnDisabled();
    // A button hidden mid-hold starts again from nothing.
    _isPressing = false;
    _isCompleted = false;
    _timeFloat = 0;
    _timeInt = 0;
}

void HoldingButton::ResetAll() {
    _isPressing = false;
    _timeFloat = 0;
    _timeInt = 0;
    _isCompleted = false;
    Show();
}

void HoldingButton::Show() {
    if (Label* text = _text.Get()) text->SetText(Format(_format, _timeInt));
    if (Image* image = _image.Get()) image->SetFillAmount(_holdingTime > 0 ? std::clamp(_timeFloat / _holdingTime, 0.0f, 1.0f) : 1.0f);
}

void HoldingButton::OnUpdate() {
    Selectable::OnUpdate();
    if (!_isPressing || _isCompleted) return;
    _timeFloat += Time::DeltaTime();
    if (_timeFloat >= _holdingTime) {
        _isCompleted = true;
        Show();
        OnCompleted.Raise();  // a handler may reset, disable or destroy the button
        return;
    }
    OnHoldingFloat.Raise(_timeFloat);
    if (!_isPressing || IsDestroyed()) return;
    const int whole = static_cast<int>(std::floor(_timeFloat));
    if (whole != _timeInt) {
        _timeInt = whole;
        OnHoldingInt.Raise(_timeInt);
    }
    if (_isPressing && !IsDestroyed()) Show();
}

// ---- SettingGroup

void SettingGroup::OnCreated() {
    if (Graphic* icon = _settingIcon.Get()) _initLocalEulerAngles = icon->GetTransform()->LocalEulerAngles();
}

void SettingGroup::OnStart() {
    UiSystem::Get().UpdateCanvases();
    _initWorldPositions.clear();
    for (const auto& s : _selectables) _initWorldPositions.push_back(s.Get() ? s->GetTransform()->Position() : Vector3(0));
    Show(false, false);
    _isInit = true;
}

void SettingGroup::OnEnabled() {
    if (_isInit) Show(false, false);
    if (Button* b = _settingButton.Get()) b->OnClick.Add(this, &SettingGroup::HandleClick);
}

void SettingGroup::OnDisabled() {
    if (Button* b = _settingButton.Get()) b->OnClick.Remove(this, &SettingGroup::HandleClick);
    _tween.Stop();
}

void SettingGroup::Finish(bool isShow) {
    for (const auto& s : _selectables)
        if (Selectable* selectable = s.Get()) {
            if (isShow)
                selectable->SetInteractable(true);
            else
                selectable->GetSceneObject()->SetActive(false);
        }
}

void SettingGroup::Show(bool isShow, bool isTween) {
    _isShowing = isShow;
    _tween.Stop();
    for (const auto& s : _selectables)
        if (Selectable* selectable = s.Get()) {
            selectable->SetInteractable(false);
            selectable->GetSceneObject()->SetActive(true);
        }
    Graphic* icon = _settingIcon.Get();
    const Vector3 targetAngles = isShow ? _eulerAngle : _initLocalEulerAngles;
    const Vector3 iconPosition = icon ? icon->GetTransform()->Position() : GetTransform()->Position();
    if (!isTween || _tweenDuration <= 0) {
        if (icon) icon->GetTransform()->SetLocalEulerAngles(targetAngles);
        for (size_t i = 0; i < _selectables.size(); ++i)
            if (Selectable* selectable = _selectables[i].Get())
                PlaceAtWorld(*selectable->GetTransform(), isShow && i < _initWorldPositions.size() ? _initWorldPositions[i] : iconPosition);
        Finish(isShow);
        return;
    }
    // Everything moves together from where it stands now.
    const Quaternion fromRotation = icon ? icon->GetTransform()->LocalRotation() : Quaternion(1, 0, 0, 0);
    const Quaternion toRotation = Euler(targetAngles);
    std::vector<std::pair<Vector3, Vector3>> paths;
    for (size_t i = 0; i < _selectables.size(); ++i) {
        Selectable* selectable = _selectables[i].Get();
        const Vector3 from = selectable ? selectable->GetTransform()->Position() : Vector3(0);
        const Vector3 to = isShow && i < _initWorldPositions.size() ? _initWorldPositions[i] : iconPosition;
        paths.emplace_back(from, to);
    }
    Ref<SettingGroup> self(this);
    Ref<Graphic> iconRef(icon);
    _tween = Tween::Float(0, 1, _tweenDuration, [self, iconRef, fromRotation, toRotation, paths](float t) {
                 SettingGroup* group = self.Get();
                 if (!group) return;
                 if (Graphic* g = iconRef.Get()) g->GetTransform()->SetLocalRotation(glm::slerp(fromRotation, toRotation, t));
                 for (size_t i = 0; i < group->_selectables.size() && i < paths.size(); ++i)
                     if (Selectable* s = group->_selectables[i].Get())
                         PlaceAtWorld(*s->GetTransform(), glm::mix(paths[i].first, paths[i].second, t));
             })
                 .OnComplete([self, isShow] {
                     if (SettingGroup* group = self.Get()) group->Finish(isShow);
                 })
                 .SetLink(this);
}

// ---- SliderValue

void SliderValue::OnEnabled() {
    if (Slider* slider = GetComponent<Slider>()) {
        slider->OnValueChanged.Add(this, &SliderValue::HandleValueChanged);
        HandleValueChanged(slider->Value());
    }
}

void SliderValue::OnDisabled() {
    if (Slider* slider = GetComponent<Slider>()) slider->OnValueChanged.Remove(this, &SliderValue::HandleValueChanged);
}

void SliderValue::HandleValueChanged(float value) {
    if (Label* text = _text.Get()) text->SetText(Format(_format, value));
}

// ---- TextColorChanger

void TextColorChanger::OnCreated() {
    Label* text = GetComponent<Label>();
    _text = Ref<Label>(text);
    if (text) {
        text->SetColor(Color(1, 1, 1, 1));
        text->SetRichText(true);
    }
}

void TextColorChanger::OnEnabled() {
    if (_colors.empty()) return;  // no colours, nothing to cycle
    StartRoutine(Run());
}

Routine TextColorChanger::Run() {
    if (_delay > 0) co_await WaitSeconds(_delay);
    for (;;) {
        Step();
        if (_interval > 0)
            co_await WaitSeconds(_interval);
        else
            co_await NextFrame();
    }
}

void TextColorChanger::Step() {
    Label* text = _text.Get();
    const int n = static_cast<int>(_colors.size());
    if (!text || n == 0) return;
    // The text without its markup: every shortest "<...>".
    const std::string& source = text->Text();
    _plain.clear();
    for (size_t i = 0; i < source.size(); ++i) {
        if (source[i] == '<') {
            const size_t close = source.find('>', i + 1);
            if (close != std::string::npos) {
                i = close;
                continue;
            }
        }
        _plain += source[i];
    }
    if (_offsetColor >= n) _offsetColor -= n;
    int k = _offsetColor;
    _out.clear();
    char hex[8];
    for (size_t i = 0; i < _plain.size();) {
        // One character: a whole UTF-8 sequence.
        size_t length = 1;
        const auto lead = static_cast<unsigned char>(_plain[i]);
        if (lead >= 0xF0) length = 4;
        else if (lead >= 0xE0) length = 3;
        else if (lead >= 0xC0) length = 2;
        length = std::min(length, _plain.size() - i);
        if (length == 1 && std::char_traits<char>::find(IGNORE_CHARS, 3, _plain[i])) {
            _out += _plain[i];
            i += 1;
            continue;
        }
        const int index = ((k % n) + n) % n;
        const Color32 c = Color32::From(_colors[static_cast<size_t>(index)]);
        std::snprintf(hex, sizeof hex, "%02X%02X%02X", c.r, c.g, c.b);
        _out += "<color=#";
        _out.append(hex, 6);
        _out += '>';
        _out.append(_plain, i, length);
        _out += "</color>";
        k = _leftToRight ? (k % n) - 1 : (k % n) + 1;
        i += length;
    }
    text->SwapText(_out);  // _out keeps the old text's buffer for the next step
    _offsetColor += 1;
}

// ---- ToggleColor

void ToggleColor::OnEnabled() {
    Toggle* toggle = GetComponent<Toggle>();
    if (!toggle) return;
    const Color c = toggle->IsOn() ? _onColor : _offColor;
    for (const auto& g : _graphics)
        if (Graphic* graphic = g.Get()) graphic->SetColor(c);
    toggle->OnValueChanged.Add(this, &ToggleColor::HandleValueChanged);
}

void ToggleColor::OnDisabled() {
    _tween.Stop();
    if (Toggle* toggle = GetComponent<Toggle>()) toggle->OnValueChanged.Remove(this, &ToggleColor::HandleValueChanged);
}

void ToggleColor::HandleValueChanged(bool on) {
    _tween.Stop();
    // All graphics move together, from the first one's colour.
    Color from = on ? _offColor : _onColor;
    for (const auto& g : _graphics)
        if (Graphic* graphic = g.Get()) {
            from = graphic->GetColor();
            break;
        }
    Ref<ToggleColor> self(this);
    _tween = Tween::Color(from, on ? _onColor : _offColor, _tweenDuration, [self](Color c) {
                 if (ToggleColor* t = self.Get())
                     for (const auto& g : t->_graphics)
                         if (Graphic* graphic = g.Get()) graphic->SetColor(c);
             }).SetLink(this);
}

// ---- ToggleSlider

void ToggleSlider::OnCreated() { _toggle = Ref<Toggle>(GetComponent<Toggle>()); }

void ToggleSlider::OnEnabled() {
    Toggle* toggle = _toggle.Get();
    if (!toggle) return;
    if (Graphic* knob = _slider.Get()) {
        const bool on = toggle->IsOn();
        if (RectTransform* rect = knob->GetRectTransform()) rect->SetAnchoredPosition(on ? _onPosition : _offPosition);
        knob->SetColor(on ? _onColor : _offColor);
    }
    toggle->OnValueChanged.Add(this, &ToggleSlider::HandleValueChanged);
}

void ToggleSlider::OnDisabled() {
    _tween.Stop();
    if (Toggle* toggle = _toggle.Get()) toggle->OnValueChanged.Remove(this, &ToggleSlider::HandleValueChanged);
}

void ToggleSlider::HandleValueChanged(bool on) {
    _tween.Stop();
    Graphic* knob = _slider.Get();
    RectTransform* rect = knob ? knob->GetRectTransform() : nullptr;
    if (!rect) return;
    const Vector2 fromPosition = rect->AnchoredPosition(), toPosition = on ? _onPosition : _offPosition;
    const Color fromColor = knob->GetColor(), toColor = on ? _onColor : _offColor;
    Ref<Graphic> knobRef(knob);
    _tween = Tween::Float(0, 1, _tweenDuration, [knobRef, fromPosition, toPosition, fromColor, toColor](float t) {
                 if (Graphic* k = knobRef.Get()) {
                     if (RectTransform* r = k->GetRectTransform()) r->SetAnchoredPosition(glm::mix(fromPosition, toPosition, t));
                     k->SetColor(Color::Lerp(fromColor, toColor, t));
                 }
             }).SetLink(this);
}

// ---- UIDraggable

void UIDraggable::OnCreated() {
    _rectTransform = Ref<RectTransform>(GetComponent<RectTransform>());
    _initPosition = GetTransform()->Position();
}

void UIDraggable::ResetAll() {
    PlaceAtWorld(*GetTransform(), _initPosition);
    _dragging = false;
}

void UIDraggable::OnDrag(PointerEventData& data) {
    if (_dragging) DragBy(data.delta);
}

void UIDraggable::DragBy(Vector2 delta) {
    if (!_allowDragX && !_allowDragY) return;
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
    Vector3 p = GetTransform()->Position();
    if (_allowDragX) p.x += delta.x;
    if (_allowDragY) p.y += delta.y;
    RectTransform* self = _rectTransform.Get();
    RectTransform* frame = _limitRectTransform.Get();
    if (self && frame) {
        const Vector3 scale = GetTransform()->LossyScale(), frameScale = frame->GetTransform()->LossyScale();
        const Vector2 size(self->GetRect().width * scale.x, self->GetRect().height * scale.y);
        const Vector2 frameSize(frame->GetRect().width * frameScale.x, frame->GetRect().height * frameScale.y);
        const Vector2 pivot = self->Pivot(), framePivot = frame->Pivot();
        const Vector3 f = frame->GetTransform()->Position();
        for (int axis = 0; axis < 2; ++axis) {
            const float low = f[axis] - frameSize[axis] * framePivot[axis] + size[axis] * pivot[axis];
            const float high = f[axis] + frameSize[axis] * (1 - framePivot[axis]) - size[axis] * (1 - pivot[axis]);
            // An element larger than its frame stays at the frame's low edge.
            p[axis] = std::max(low, std::min(p[axis], high));
        }
    }
    PlaceAtWorld(*GetTransform(), p);
}

// ---- UIPositionByAspect

Vector2 UIPositionByAspect::PositionFor(float width, float height) const {
    const float longSide = std::max(width, height), shortSide = std::min(width, height);
    const float r = shortSide > 0 ? longSide / shortSide : 0;
    if (r >= 2) return _position21;
    if (r >= 1.7f) return _position169;
    if (r > 1.6f) return _position53;
    if (r == 1.6f) return _position1610;
    if (r >= 1.5f) return _position32;
    return _position43;
}

void UIPositionByAspect::OnCreated() {
    if (RectTransform* rect = GetComponent<RectTransform>())
        rect->SetAnchoredPosition(PositionFor(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())));
}

// ---- Version

void Version::OnCreated() {
    if (Label* text = GetComponent<Label>()) text->SetText(Format(_format, Application::Version()));
}

}  // namespace chimney
