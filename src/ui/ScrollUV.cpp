#include "ui/ScrollUV.h"

#include <algorithm>
#include <cmath>

#include "engine/Log.h"
#include "engine/Time.h"
#include "toolbox/ext/RectExtension.h"
#include "toolbox/helpers/HelperMaterial.h"
#include "toolbox/ext/TransformExtension.h"

namespace chimney {
namespace {

hearth::Vector2 ClampStart(const hearth::Vector2& s) {
    auto c = [](float v) { return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f; };
    return {c(s.x), c(s.y)};
}

}  // namespace

// ---- the scrollers

float ScrollUVBase::Step(float offset, float speed, float delta) {
    const float moved = offset + speed * delta;
    if (!std::isfinite(moved)) return offset;  // a NaN or infinite drive leaves the layer where it is
    // The fraction past whole textures, in (-1, 1); a result of exactly +-1 wraps to 0.
    return std::fmod(moved, 1.0f);
}

void ScrollUVBase::OnCreated() {
    _bound = Bind();
    if (!_bound)
        hearth::Log::Warning(std::string(TypeName()) + " on " + GetSceneObject()->GetName() + ": no surface to scroll");
    ResetAll();
}

void ScrollUVBase::OnUpdate() {
    if (_auto) Scroll(hearth::Time::DeltaTime());
}

void ScrollUVBase::Scroll(float deltaTime) {
    _offset.x = Step(_offset.x, _speed.x, deltaTime);
    _offset.y = Step(_offset.y, _speed.y, deltaTime);
    if (_bound) Apply();
}

void ScrollUVBase::ScrollX(float deltaTime) {
    _offset.x = Step(_offset.x, _speed.x, deltaTime);
    if (_bound) Apply();
}

void ScrollUVBase::ScrollY(float deltaTime) {
    _offset.y = Step(_offset.y, _speed.y, deltaTime);
    if (_bound) Apply();
}

void ScrollUVBase::ResetAll() {
    _offset = ClampStart(_starting);
    if (_bound) Apply();
}

bool ImageScrollUV::Bind() {
    if (!_image) _image = hearth::Ref<hearth::Image>(GetComponent<hearth::Image>());
    hearth::Image* image = _image.Get();
    if (!image || !image->GetSprite()) return false;
    // A sprite of its own, so images sharing the sprite do not scroll with this one.
    _sprite = std::make_shared<hearth::UiSprite>(*image->GetSprite());
    _baseRect = _sprite->rect;
    image->SetSprite(_sprite);
    return true;
}

void ImageScrollUV::Apply() {
    hearth::Image* image = _image.Get();
    if (!image || !_sprite->texture) return;
    _sprite->rect = RectExtension::Translate(_baseRect, _offset.x * static_cast<float>(_sprite->texture->Width()),
                                             _offset.y * static_cast<float>(_sprite->texture->Height()));
    image->SetVerticesDirty();
}

bool RawImageScrollUV::Bind() {
    if (!_image) _image = hearth::Ref<hearth::RawImage>(GetComponent<hearth::RawImage>());
    if (!_image) return false;
    _uvRect = _image->UvRect();
    return true;
}

void RawImageScrollUV::Apply() {
    hearth::RawImage* image = _image.Get();
    if (!image) return;
    _uvRect = RectExtension::WithOrigin(_uvRect, _offset.x, _offset.y);
    image->SetUvRect(_uvRect);
}

bool RendererScrollUV::Bind() {
    if (!_renderer) _renderer = hearth::Ref<hearth::Renderer>(GetComponent<hearth::Renderer>());
    hearth::Renderer* renderer = _renderer.Get();
    if (!renderer) return false;
    _material = renderer->GetMaterial();  // this renderer's own copy
    return _material != nullptr;
}

void RendererScrollUV::Apply() { _material->SetTextureOffset(PropertyId(), _offset); }

int RendererScrollUV::PropertyId() const { return hearth::Material::ID_MAIN_TEX; }

int RendererURPScrollUV::PropertyId() const { return ShaderPropertyURP::BASE_MAP_ID; }

// ---- groups

void ScrollGroupBase::GetChilds() {
    _scrollTransforms.clear();
    for (hearth::Transform* child : TransformExtension::GetChilds(*GetTransform()))
        _scrollTransforms.emplace_back(child);
    Collect();
}

void ScrollGroupBase::Collect() {
    _scrolls.clear();
    for (const auto& ref : _scrollTransforms) {
        hearth::Transform* t = ref.Get();
        if (!t) continue;
        for (const auto& c : t->GetSceneObject()->Components()) {
            if (c->IsDestroyed()) continue;
            if (auto* scroll = dynamic_cast<IScrollUV*>(c.get()); scroll && scroll != dynamic_cast<IScrollUV*>(this)) {
                _scrolls.push_back({hearth::Ref<hearth::Component>(c.get()), scroll});
                break;
            }
        }
    }
}

void GroupScrollUV::OnUpdate() {
    if (_auto) Scroll(hearth::Time::DeltaTime());
}
void GroupScrollUV::Scroll(float dt) { ForEach([dt](IScrollUV& s) { s.Scroll(dt); }); }
void GroupScrollUV::ScrollX(float dt) { ForEach([dt](IScrollUV& s) { s.ScrollX(dt); }); }
void GroupScrollUV::ScrollY(float dt) { ForEach([dt](IScrollUV& s) { s.ScrollY(dt); }); }
void GroupScrollUV::ResetAll() { ForEach([](IScrollUV& s) { s.ResetAll(); }); }

void ParallaxScrollUV::OnCreated() {
    Collect();
    if (_initOnAwake) _initialized = true;
}

void ParallaxScrollUV::Follow() {
    if (!_initialized) return;
    hearth::Transform* target = _target.Get();
    if (!target) return;
    const hearth::Vector3 p = target->Position();
    if (_effectX) {
        const float d = (p.x - _lastPosition.x) * _ratioX;
        ForEach([d](IScrollUV& s) { s.ScrollX(d); });
    }
    if (_effectY) {
        const float d = (p.y - _lastPosition.y) * _ratioY;
        ForEach([d](IScrollUV& s) { s.ScrollY(d); });
    }
    _lastPosition = p;
}

void ParallaxScrollUV::ResetAll() {
    _initialized = false;
    _lastPosition = hearth::Vector3(0);
    if (_resetScroll) ForEach([](IScrollUV& s) { s.ResetAll(); });
}

void ParallaxScrollUV::SyncToTarget() {
    if (hearth::Transform* target = _target.Get()) _lastPosition = target->Position();
}

}  // namespace chimney
