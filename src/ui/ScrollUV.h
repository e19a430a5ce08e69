#pragma once
// Texture scrolling: components that move a surface's texture coordinates (endless
// backgrounds, flowing water, drifting clouds). Four scrollers share IScrollUV; a group drives
// several together and the parallax driver scrolls them in step with a moving target.
//
// Offsets are in texture widths and stay within (-1, 1): each step keeps only the fraction
// past a whole texture, so any step, however long (a target that jumps across the world),
// lands where the texture would have scrolled to, seamlessly.
#include <vector>

#include "engine/Behaviour.h"
#include "engine/Ref.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Graphic.h"

namespace chimney {

class IScrollUV {
public:
    virtual ~IScrollUV() = default;
    virtual void Scroll(float deltaTime) = 0;
    virtual void ScrollX(float deltaTime) = 0;
    virtual void ScrollY(float deltaTime) = 0;
    virtual void ResetAll() = 0;
};

// What the four scrollers share: the offset arithmetic and the automatic scroll.
class ScrollUVBase : public hearth::Behaviour, public IScrollUV {
public:
    bool _auto = false;
    hearth::Vector2 _starting{0, 0};
    hearth::Vector2 _speed{0, 0};

    void DeclareFields(hearth::FieldList& f) override { f("_auto", _auto)("_starting", _starting)("_speed", _speed); }

    void Scroll(float deltaTime) override;
    void ScrollX(float deltaTime) override;
    void ScrollY(float deltaTime) override;
    void ResetAll() override;
    const hearth::Vector2& Offset() const { return _offset; }

    // One step of a coordinate: offset + speed x delta, keeping the fraction within (-1, 1).
    static float Step(float offset, float speed, float delta);

protected:
    void OnCreated() override;
    void OnUpdate() override;
    // Takes the surface from the object; false (with a warning) when there is none.
    virtual bool Bind() = 0;
    // Writes _offset to the surface.
    virtual void Apply() = 0;
    hearth::Vector2 _offset{0, 0};
    bool _bound = false;
};

// An interface image: its sprite is replaced by a copy of its own whose rectangle moves.
class ImageScrollUV final : public ScrollUVBase {
    HEARTH_COMPONENT(ImageScrollUV)
public:
    hearth::Ref<hearth::Image> _image;

protected:
    bool Bind() override;
    void Apply() override;

private:
    std::shared_ptr<hearth::UiSprite> _sprite;
    hearth::UiRect _baseRect;
};

// An interface raw image: the x and y of its uv rectangle (width and height kept).
class RawImageScrollUV final : public ScrollUVBase {
    HEARTH_COMPONENT(RawImageScrollUV)
public:
    hearth::Ref<hearth::RawImage> _image;

protected:
    bool Bind() override;
    void Apply() override;

private:
    hearth::UiRect _uvRect{0, 0, 1, 1};
};

// A renderer: the main texture offset of its own copy of its material.
class RendererScrollUV : public ScrollUVBase {
    HEARTH_COMPONENT(RendererScrollUV)
public:
    hearth::Ref<hearth::Renderer> _renderer;

protected:
    bool Bind() override;
    void Apply() override;
    virtual int PropertyId() const;
    hearth::MaterialPtr _material;
};

// A renderer, through the lit shader's "_BaseMap" property.
class RendererURPScrollUV final : public RendererScrollUV {
    HEARTH_COMPONENT(RendererURPScrollUV)
protected:
    int PropertyId() const override;
};

// Scrollers found on a list of objects, driven together.
class ScrollGroupBase : public hearth::Behaviour {
public:
    std::vector<hearth::Ref<hearth::Transform>> _scrollTransforms;
    void DeclareFields(hearth::FieldList& f) override { f("_scrollTransforms", _scrollTransforms); }
    // Fills _scrollTransforms with the object's direct children and collects again.
    void GetChilds();
    // Collects the scroller on each listed object (objects without one are skipped).
    void Collect();
    size_t ScrollerCount() const { return _scrolls.size(); }

protected:
    template <typename F>
    void ForEach(F&& f) {
        for (const Entry& e : _scrolls)
            if (e.owner) f(*e.scroll);
    }

private:
    struct Entry {
        hearth::Ref<hearth::Component> owner;
        IScrollUV* scroll = nullptr;
    };
    std::vector<Entry> _scrolls;
};

class GroupScrollUV final : public ScrollGroupBase, public IScrollUV {
    HEARTH_COMPONENT(GroupScrollUV)
public:
    bool _auto = false;
    void DeclareFields(hearth::FieldList& f) override {
        ScrollGroupBase::DeclareFields(f);
        f("_auto", _auto);
    }
    void Scroll(float deltaTime) override;
    void ScrollX(float deltaTime) override;
    void ScrollY(float deltaTime) override;
    void ResetAll() override;

protected:
    void OnCreated() override { Collect(); }
    void OnUpdate() override;
};

// Scrolls its layers by the target's movement: each frame every layer gets ScrollX with the
// target's x travel x _ratioX (and ScrollY likewise when _effectY), so a layer of speed s
// moves s x ratio texture widths per unit travelled.
class ParallaxScrollUV final : public ScrollGroupBase {
    HEARTH_COMPONENT(ParallaxScrollUV)
public:
    bool _initOnAwake = true;
    hearth::Ref<hearth::Transform> _target;
    bool _effectX = true, _effectY = false;
    float _ratioX = 1, _ratioY = 1;
    bool _resetScroll = true;

    void DeclareFields(hearth::FieldList& f) override {
        ScrollGroupBase::DeclareFields(f);
        f("_initOnAwake", _initOnAwake)("_target", _target)("_effectX", _effectX)("_effectY", _effectY)("_ratioX", _ratioX)(
            "_ratioY", _ratioY)("_resetScroll", _resetScroll);
    }
    bool IsInitialized() const { return _initialized; }
    void Init() { _initialized = true; }
    // Stops following, forgets the last position (the origin) and, with _resetScroll, puts
    // every layer back to its start.
    void ResetAll();
    // Follows from the target's current position (no jump on the next frame).
    void SyncToTarget();
    // One frame's drive (what the frame update does).
    void Follow();

protected:
    void OnCreated() override;
    void OnUpdate() override { Follow(); }

private:
    bool _initialized = false;
    hearth::Vector3 _lastPosition{0, 0, 0};
};

}  // namespace chimney
