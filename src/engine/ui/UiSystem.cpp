#include "engine/ui/UiSystem.h"
#include "engine/ui/ModalLayer.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <typeinfo>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/Time.h"
#include "engine/World.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Label.h"
#include "engine/ui/Layout.h"
#include "engine/ui/Selectable.h"

namespace hearth {

namespace fs = std::filesystem;

namespace {

// The first enabled graphic of an object. Drawing and every pointer's raycast ask this of each
// interface object each frame: the transforms and the two common graphics are told by their
// exact type, and only other components pay for a cast through the class hierarchy.
Graphic* ActiveGraphicOf(const SceneObject& object) {
    // A disabled graphic does not end the search, so a later enabled one on the same object can
    // still be chosen. The list must hold no null entries, since typeid looks through each
    // pointer.
    for (const auto& c : object.Components()) {
        const std::type_info& type = typeid(*c);
        if (type == typeid(RectTransform) || type == typeid(Transform)) continue;
        // The static casts are valid only because the type matched exactly; a class derived from
        // Image or Label takes the dynamic_cast branch, which gives null for components that draw
        // nothing.
        Graphic* g = type == typeid(Image)   ? static_cast<Image*>(c.get())
                     : type == typeid(Label) ? static_cast<Label*>(c.get())
                                             : dynamic_cast<Graphic*>(c.get());
        if (g && g->IsActiveAndEnabled()) return g;
    }
    return nullptr;
}

// Faces tried, in order, for characters DejaVu Sans lacks (the ones not installed are skipped).
const char* const FALLBACK_FONTS[] = {
    // Japanese glyph forms first: Droid Sans Fallback draws shared Han characters the Chinese way.
    "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
    "DroidSansFallbackFull.ttf",  // in the font folder, when the build copied it
    "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf",
    "/usr/share/fonts/truetype/freefont/FreeSans.ttf",
    "/usr/share/fonts/truetype/droid/DroidSansFallbackFull.ttf",
};
const char* const SYSTEM_DEJAVU = "/usr/share/fonts/truetype/dejavu";

// Looks for the fonts beside the executable and in each folder above it, then under the working
// directory, and finally settles for the system folder without checking it. For /opt/app/bin/game
// the walk tries /opt/app/bin, /opt/app, /opt and /.
std::string FindFontFolder() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        for (fs::path dir = self.parent_path(); !dir.empty(); dir = dir.parent_path()) {
            if (fs::exists(dir / "assets" / "fonts" / "DejaVuSans.ttf", ec)) return (dir / "assets" / "fonts").string();
            // The parent of the root path is the root itself, so without this stop the loop would
            // never end.
            if (dir == dir.root_path()) break;
        }
    }
    if (fs::exists("assets/fonts/DejaVuSans.ttf", ec)) return "assets/fonts";
    return SYSTEM_DEJAVU;
}

}  // namespace

// The font library is made in the initializer list because SetFontFolder hands it the fallback
// paths. The renderer may not exist yet; OnPhase tries the attachment again.
UiSystem::UiSystem() : _fonts(std::make_unique<FontLibrary>()) {
    s_current = this;
    SetFontFolder(FindFontFolder());
    AttachToRenderer();
}

UiSystem::~UiSystem() {
    // Cleared only if it still points here, so destroying an older instance does not unhook a
    // newer one.
    if (s_current == this) s_current = nullptr;
}

UiSystem& UiSystem::Get() { return s_current ? *s_current : Engine::RequireSubsystem<UiSystem>(); }

// Forgets the cached default font and the memory of a failed attempt, so the next DefaultFont call
// reads the new folder. Fallback names without a leading slash are resolved against that folder,
// so the list has to be rebuilt with each change.
void UiSystem::SetFontFolder(std::string folder) {
    _fontFolder = std::move(folder);
    _defaultFont.reset();
    _defaultFontTried = false;
    std::vector<std::string> fallbacks;
    for (const char* f : FALLBACK_FONTS) fallbacks.push_back(f[0] == '/' ? std::string(f) : (fs::path(_fontFolder) / f).string());
    _fonts->SetFallbackPaths(std::move(fallbacks));
}

std::shared_ptr<Font> UiSystem::DefaultFont() {
    // The attempt is remembered as well as the result: a missing font costs one search and one log
    // message per folder, not one per call. Callers must be ready for null.
    if (!_defaultFont && !_defaultFontTried) {
        _defaultFontTried = true;
        fs::path folder(_fontFolder);
        _defaultFont = Font::Load((folder / "DejaVuSans.ttf").string(), (folder / "DejaVuSans-Bold.ttf").string());
        // The second attempt is pointless when the folder already is the system one.
        if (!_defaultFont && _fontFolder != SYSTEM_DEJAVU) {
            Log::Warning("Default font missing from " + _fontFolder + ", using the system's DejaVu Sans");
            folder = SYSTEM_DEJAVU;
            _defaultFont = Font::Load((folder / "DejaVuSans.ttf").string(), (folder / "DejaVuSans-Bold.ttf").string());
        }
        if (!_defaultFont) Log::Error("No default font: labels without a font stay empty");
    }
    return _defaultFont;
}

// Layers hold raw canvas pointers and the queue refers to rects, so both are emptied while the
// world's objects still exist.
void UiSystem::OnShutdownBeforeWorld() {
    _layoutQueue.clear();
    for (UiLayer& l : _layers) l.canvas = nullptr;
    _layerCount = 0;
}

void UiSystem::OnShutdownAfterWorld() {
    // The overlay is a member of this object, so the renderer must let go of its address before
    // this object dies. The renderer may already be gone, in which case there is nothing to undo.
    if (_overlayAdded)
        if (RenderSystem* render = RenderSystem::Instance()) render->RemoveOverlay(&_overlay);
    _overlayAdded = false;
}

// ---- registry

void UiSystem::AddCanvas(Canvas& canvas) {
    // Keeps the list free of duplicates; a canvas listed twice would be fitted, drawn and raycast
    // twice.
    if (std::find(_canvases.begin(), _canvases.end(), &canvas) == _canvases.end()) _canvases.push_back(&canvas);
}

void UiSystem::RemoveCanvas(Canvas& canvas) {
    _canvases.erase(std::remove(_canvases.begin(), _canvases.end(), &canvas), _canvases.end());
    // Draw lists built earlier in the frame may still name this canvas. Nulling the pointer makes
    // DrawOverlay skip the layer instead of following a dead canvas.
    for (UiLayer& l : _layers)
        if (l.canvas == &canvas) l.canvas = nullptr;
}

EventSystem* UiSystem::CurrentEventSystem() const { return _eventSystem.Get(); }
void UiSystem::SetCurrentEventSystem(EventSystem* system) { _eventSystem = Ref<EventSystem>(system); }

std::string UiSystem::TakeTypedText() {
    // Swapping empties the buffer, so the first caller gets all the text and a second call gets an
    // empty string until more is typed.
    std::string out;
    out.swap(_typed);
    return out;
}

void UiSystem::OnPlatformEvent(const SDL_Event& event) {
    // SDL delivers finished text here as UTF-8, after keyboard layout and input methods have been
    // applied, which raw key events would not give.
    if (event.type == SDL_TEXTINPUT) QueueText(event.text.text);
}

void UiSystem::AttachToRenderer() {
    // Makes repeated calls harmless: OnPhase calls this in each phase so that a renderer created
    // late is still picked up, and the overlay must be added once.
    if (_overlayAdded) return;
    if (RenderSystem* render = RenderSystem::Instance()) {
        render->AddOverlay(&_overlay);
        _overlayAdded = true;
    }
}

void UiSystem::OnPhase(Phase phase) {
    AttachToRenderer();
    if (phase == Phase::InterfaceEvents) {
        // Canvases come first so that pointer tests inside Process see this frame's sizes, camera
        // views and layout.
        UpdateCanvases();
        // Must run before the typed text is cleared, as this is where a focused control gets its
        // chance to take it.
        if (EventSystem* events = CurrentEventSystem(); events && events->IsActiveAndEnabled()) events->Process();
        _typed.clear();  // nobody took it this frame
    } else if (phase == Phase::Render) {
        // With nothing drawing, the lists are built only when someone asks for them.
        const RenderSystem* render = RenderSystem::Instance();
        // A renderer that is present but not drawing skips the work; with no renderer at all the
        // lists are still built.
        if (!render || render->IsDrawing()) EnsureDrawLists();
    }
}

// Builds at most once per frame number, so the render phase and DrawOverlay can both call it and
// the second call returns at once. Changes made after the build show up in the next frame's lists.
// Canvases are updated again because event handlers may have resized or dirtied something since
// the event phase.
void UiSystem::EnsureDrawLists() {
    int64_t frame = Time::FrameCount();
    if (frame == _builtFrame) return;
    _builtFrame = frame;
    UpdateCanvases();
    BuildDrawLists();
}

void UiOverlay::DrawOverlay(OverlayBatch& out) {
    _ui.EnsureDrawLists();
    for (size_t i = 0; i < _ui.LayerCount(); ++i) {
        const UiLayer& layer = _ui.Layers()[i];
        // The canvas was removed after the lists were built.
        if (!layer.canvas) continue;
        // Mask depths start again from zero in each layer, so values left in the stencil by an
        // earlier layer would let the wrong pixels through.
        if (layer.clearStencil) out.ClearStencil();
        for (const UiBatch& b : layer.batches) {
            if (b.indexCount == 0) continue;
            std::optional<Rect> clip;
            if (b.clip) clip = Rect{b.clip->x, b.clip->y, b.clip->width, b.clip->height};
            out.SetClipRect(clip);
            out.SetStencil(b.stencil == UiStencil::Off      ? OverlayStencil::Off
                           : b.stencil == UiStencil::Write ? OverlayStencil::Write
                                                           : OverlayStencil::TestEqual,
                           b.stencilRef, b.colorWrites);
            out.SetBlend(b.additive ? OverlayBlend::Additive : OverlayBlend::Alpha);
            Texture* texture = b.texture ? b.texture->RenderTexture() : nullptr;
            // The vertex pointer is moved to the batch's first vertex, which is why Emit writes
            // indices relative to the batch and not to the layer.
            out.DrawTriangles(texture, &layer.vertices[b.firstVertex], b.vertexCount, &layer.indices[b.firstIndex],
                              b.indexCount);
        }
        // Resets what the last batch left behind, so that whatever is drawn next is not cut by its
        // mask or clip.
        out.SetStencil(OverlayStencil::Off);
        out.SetClipRect(std::nullopt);
    }
}

// ---- layout

void UiSystem::MarkLayoutDirty(RectTransform& rect) {
    // A rebuild resizes rects itself; letting those changes queue more work would make layout feed
    // on its own output.
    if (_rebuildingLayout) return;
    RectTransform& root = LayoutRebuilder::LayoutRootOf(rect);
    // Work is queued per layout root, so ten dirty children under one root cost a single rebuild.
    for (const auto& r : _layoutQueue)
        if (r.Get() == &root) return;
    _layoutQueue.push_back(Ref<RectTransform>(&root));
}

void UiSystem::OnRectResized(RectTransform& rect) {
    if (_rebuildingLayout) return;
    MarkLayoutDirty(rect);
}

void UiSystem::OnHierarchyChanged(RectTransform& rect) {
    MarkLayoutDirty(rect);
    // The parent is marked too because its layout root can differ from the rect's own; when they
    // are the same, the queue check drops the repeat.
    if (RectTransform* parent = rect.ParentRect()) MarkLayoutDirty(*parent);
}

void UiSystem::UpdateCanvases() {
    int w = Screen::Width(), h = Screen::Height();
    float dpi = Screen::Dpi();
    for (Canvas* canvas : _canvases) {
        // Nested canvases are not fitted to the screen; only roots are sized or given a view here.
        if (!canvas->IsRootCanvas()) continue;
        if (canvas->RenderMode() == CanvasRenderMode::WorldSpace) {
            // Seen through its camera: the view follows the camera each frame.
            Camera* camera = canvas->WorldCamera() ? canvas->WorldCamera() : Camera::Main();
            CanvasView view;
            if (camera) {
                view.viewProjection = camera->ViewProjectionMatrix();
                view.cameraPosition = camera->GetTransform()->Position();
                view.cameraForward = camera->GetTransform()->Forward();
                view.valid = true;
            }
            // Without a camera the default view is stored, replacing any view from an earlier
            // frame.
            canvas->SetView(view);
            continue;
        }
        if (auto* scaler = canvas->GetComponent<CanvasScaler>(); scaler && scaler->IsActiveAndEnabled()) scaler->Apply(w, h, dpi);
        canvas->FitToScreen(w, h);
    }
    // Parents first; a rebuild may not mark more work (the rebuilding flag stops it).
    for (size_t guard = 0; !_layoutQueue.empty() && guard < 4; ++guard) {
        std::vector<Ref<RectTransform>> queue;
        // Takes the whole queue out first, so an entry added during the rebuilds cannot disturb
        // the vector being walked.
        queue.swap(_layoutQueue);
        auto depth = [](RectTransform* r) {
            int d = 0;
            for (Transform* t = r->GetTransform(); t; t = t->GetParent()) ++d;
            return d;
        };
        std::sort(queue.begin(), queue.end(), [&](const auto& a, const auto& b) {
            RectTransform *ra = a.Get(), *rb = b.Get();
            // Refs whose object is gone sort ahead of live ones, and two dead ones count as equal.
            // This keeps the ordering consistent, as std::sort requires, and keeps null away from
            // depth.
            if (!ra || !rb) return rb != nullptr && ra == nullptr;
            return depth(ra) < depth(rb);
        });
        for (auto& ref : queue) {
            RectTransform* rt = ref.Get();
            // Entries that died or are inactive are dropped, not put off to a later pass.
            if (!rt || !rt->GetSceneObject()->IsActiveInHierarchy()) continue;
            LayoutRebuilder::ForceRebuildLayoutImmediate(*rt);
            ++_layoutRebuilds;
        }
        queue.clear();
        // Swaps only when nothing new was queued, since otherwise the fresh entries would be lost
        // with the local vector.
        if (_layoutQueue.empty()) _layoutQueue.swap(queue);  // keep the buffer
    }
}

// ---- drawing

Vector2 UiSystem::ToScreen(const Canvas& canvas, const Vector3& world) const {
    // Outside world space, or without a camera view, world x and y already are screen pixels.
    if (canvas.RenderMode() != CanvasRenderMode::WorldSpace || !canvas.View().valid) return Vector2(world);
    Vector4 clip = canvas.View().viewProjection * Vector4(world, 1.0f);
    // Keeps the divide finite for points lying on the camera plane.
    float w = std::abs(clip.w) > 1e-6f ? clip.w : 1e-6f;
    Vector2 ndc(clip.x / w, clip.y / w);
    // Maps -1..1 to pixels: on a screen 1920 wide, an x of 0.5 becomes 0.75 and lands at 1440.
    return (ndc * 0.5f + Vector2(0.5f)) * Vector2(static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height()));
}

// Picks the canvases that get a layer of their own, roots and nested ones that override sorting,
// lowest order first. Drawing runs through the result forwards, so higher orders cover lower ones,
// and RaycastAll uses the index as rank.
void UiSystem::SortCanvases() {
    _sortedCanvases.clear();
    for (Canvas* c : _canvases)
        if (c->IsRootCanvas() || c->OverrideSorting()) _sortedCanvases.push_back(c);
    InsertionSort(_sortedCanvases.begin(), _sortedCanvases.end(),
                     [](Canvas* a, Canvas* b) { return a->EffectiveSortingOrder() < b->EffectiveSortingOrder(); });
}

void UiSystem::BuildDrawLists() {
    SortCanvases();
    _focused = nullptr;
    if (EventSystem* events = CurrentEventSystem())
        if (SceneObject* selected = events->CurrentSelected(); selected && IsAlive(selected) && selected->IsActiveInHierarchy())
            if (auto* s = selected->GetComponent<Selectable>(); s && s->ShowsFocusRing() && s->CurrentState() == SelectionState::Selected)
                _focused = selected;
    if (_layers.size() < _sortedCanvases.size()) _layers.resize(_sortedCanvases.size());
    _layerCount = _sortedCanvases.size();
    for (size_t i = 0; i < _layerCount; ++i) {
        UiLayer& layer = _layers[i];
        layer.canvas = _sortedCanvases[i];
        layer.sortingOrder = layer.canvas->EffectiveSortingOrder();
        layer.vertices.clear();
        layer.indices.clear();
        layer.batches.clear();
        layer.clearStencil = false;
        DrawCanvas(*layer.canvas, layer);
    }
    for (size_t i = _layerCount; i < _layers.size(); ++i) _layers[i].canvas = nullptr;
}

void UiSystem::DrawCanvas(Canvas& canvas, UiLayer& layer) {
    // Only the alpha is carried over from the objects above; their clip rects and mask depth do
    // not reach a nested canvas that sorts itself. The lookup starts at the parent because
    // DrawObject applies the canvas's own group.
    DrawState state;
    // A nested canvas that sorts itself starts from the groups above it.
    if (!canvas.IsRootCanvas())
        if (Transform* parent = canvas.GetTransform()->GetParent())
            state.alpha = GroupStateOf(*parent->GetSceneObject()).alpha;
    DrawObject(*canvas.GetSceneObject(), canvas, layer, state, true);
}

void UiSystem::DrawObject(SceneObject& object, Canvas& canvas, UiLayer& layer, DrawState state, bool isCanvasRoot) {
    if (!object.IsActiveSelf()) return;
    if (!isCanvasRoot)
        if (auto* nested = object.GetComponent<Canvas>(); nested && nested->IsActiveAndEnabled() && nested->OverrideSorting())
            return;  // drawn as a layer of its own
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->IsActiveAndEnabled())
        state.alpha = group->IgnoreParentGroups ? group->Alpha : state.alpha * group->Alpha;

    Graphic* graphic = ActiveGraphicOf(object);
    if (auto* label = dynamic_cast<Label*>(graphic)) label->SetPixelScale(canvas.RootCanvas()->ScaleFactor());

    auto* mask = object.GetComponent<Mask>();
    bool masking = mask && mask->IsActiveAndEnabled() && graphic && state.stencilDepth < 255;
    if (masking) {
        Emit(*graphic, canvas, layer, state, UiStencil::Write, static_cast<uint8_t>(state.stencilDepth + 1),
             mask->ShowMaskGraphic);
        layer.clearStencil = true;
        ++state.stencilDepth;
    } else if (graphic && state.alpha > 0.0f) {
        Emit(*graphic, canvas, layer, state, state.stencilDepth ? UiStencil::TestEqual : UiStencil::Off, state.stencilDepth,
             true);
    }
    DrawState childState = state;
    if (auto* rectMask = object.GetComponent<RectMask2D>(); rectMask && rectMask->IsActiveAndEnabled())
        if (auto* rt = object.GetComponent<RectTransform>()) {
            auto corners = rt->GetWorldCorners();
            Vector2 min(1e30f), max(-1e30f);
            for (const Vector3& c : corners) {
                Vector2 s = ToScreen(canvas, c);
                min = glm::min(min, s);
                max = glm::max(max, s);
            }
            UiRect r = UiRect::MinMax(min, max);
            childState.clip = state.clip ? UiRect::Intersect(*state.clip, r) : r;
        }
    for (Transform* child : object.GetTransform()->Children()) DrawObject(*child->GetSceneObject(), canvas, layer, childState, false);
    if (&object == _focused && state.alpha > 0.0f) EmitFocusRing(object, canvas, layer, state);
    if (masking) {
        // Put the stencil back where the mask drew, without colour.
        Emit(*graphic, canvas, layer, state, UiStencil::Write, static_cast<uint8_t>(state.stencilDepth - 1), false);
    }
}

void UiSystem::Emit(Graphic& graphic, Canvas& canvas, UiLayer& layer, const DrawState& state, UiStencil stencil, uint8_t ref,
                    bool colorWrites) {
    const UiMesh& mesh = graphic.Mesh();
    if (mesh.indices.empty()) return;
    Transform* t = graphic.GetTransform();
    Graphic::WorldCache& cache = graphic.WorldVerts();
    uint64_t transformVersion = t->ChangeVersion();
    if (cache.meshVersion != graphic.MeshVersion() || cache.transformVersion != transformVersion) {
        cache.meshVersion = graphic.MeshVersion();
        cache.transformVersion = transformVersion;
        Matrix4 m = t->LocalToWorldMatrix();
        cache.vertices.resize(mesh.vertices.size());
        for (size_t i = 0; i < mesh.vertices.size(); ++i) {
            cache.vertices[i] = mesh.vertices[i];
            cache.vertices[i].position = Vector3(m * Vector4(mesh.vertices[i].position, 1.0f));
        }
    }

    UiTexture* texture = graphic.MainTexture();
    GlyphAtlas& atlas = _fonts->Atlas();
    bool untextured = texture == nullptr;
    if (untextured) texture = atlas.Texture().get();  // the atlas keeps a white block for plain graphics
    Vector2 white = atlas.WhiteUv();
    const UiMaterial* material = graphic.Material().get();
    bool additive = material && material->additive;

    UiBatch* batch = &BatchFor(layer, texture, state, stencil, ref, colorWrites, additive);
    // Alpha of the groups above, and the material's tint.
    float alpha = state.alpha;
    Color tint = material ? material->tint : Colors::White;
    const Color& own = graphic.Tint();
    tint = Color(tint.r * own.r, tint.g * own.g, tint.b * own.b, tint.a * own.a);
    bool plainColor = alpha == 1.0f && tint == Colors::White;
    uint32_t base = static_cast<uint32_t>(layer.vertices.size()) - batch->firstVertex;
    for (const UiVertex& v : cache.vertices) {
        UiScreenVertex out;
        out.position = ToScreen(canvas, v.position);
        out.uv = untextured ? white : v.uv;
        uint32_t color = v.color;
        if (!plainColor) {
            auto channel = [&](int shift, float k) {
                float c = static_cast<float>((v.color >> shift) & 255u) * k;
                return static_cast<uint32_t>(std::clamp(c + 0.5f, 0.0f, 255.0f)) << shift;
            };
            color = channel(0, tint.r) | channel(8, tint.g) | channel(16, tint.b) | channel(24, tint.a * alpha);
        }
        out.color = Color32(static_cast<uint8_t>(color), static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color >> 16),
                            static_cast<uint8_t>(color >> 24));
        layer.vertices.push_back(out);
    }
    for (uint32_t i : mesh.indices) layer.indices.push_back(base + i);
    batch->indexCount += static_cast<uint32_t>(mesh.indices.size());
    batch->vertexCount += static_cast<uint32_t>(cache.vertices.size());
}

UiBatch& UiSystem::BatchFor(UiLayer& layer, UiTexture* texture, const DrawState& state, UiStencil stencil, uint8_t ref,
                            bool colorWrites, bool additive) {
    UiBatch* batch = layer.batches.empty() ? nullptr : &layer.batches.back();
    if (!batch || batch->texture != texture || batch->clip != state.clip || batch->stencil != stencil ||
        batch->stencilRef != ref || batch->colorWrites != colorWrites || batch->additive != additive) {
        UiBatch next;
        next.texture = texture;
        next.clip = state.clip;
        next.stencil = stencil;
        next.stencilRef = ref;
        next.colorWrites = colorWrites;
        next.additive = additive;
        next.firstIndex = static_cast<uint32_t>(layer.indices.size());
        next.firstVertex = static_cast<uint32_t>(layer.vertices.size());
        layer.batches.push_back(next);
        batch = &layer.batches.back();
    }
    return *batch;
}

void UiSystem::EmitQuad(UiLayer& layer, UiBatch& batch, Vector2 min, Vector2 max, Color32 color) {
    if (max.x <= min.x || max.y <= min.y) return;
    const Vector2 white = _fonts->Atlas().WhiteUv();
    const uint32_t base = static_cast<uint32_t>(layer.vertices.size()) - batch.firstVertex;
    for (Vector2 p : {min, Vector2(min.x, max.y), max, Vector2(max.x, min.y)}) layer.vertices.push_back({p, white, color});
    for (uint32_t i : {0u, 1u, 2u, 2u, 3u, 0u}) layer.indices.push_back(base + i);
    batch.vertexCount += 4;
    batch.indexCount += 6;
}

void UiSystem::EmitFocusRing(SceneObject& object, Canvas& canvas, UiLayer& layer, const DrawState& state) {
    auto* rt = object.GetComponent<RectTransform>();
    if (!rt) return;
    Vector2 min(1e30f), max(-1e30f);
    for (const Vector3& c : rt->GetWorldCorners()) {
        Vector2 p = ToScreen(canvas, c);
        min = glm::min(min, p);
        max = glm::max(max, p);
    }
    if (!(max.x > min.x && max.y > min.y)) return;
    const float scale = std::max(0.01f, canvas.RootCanvas()->ScaleFactor());
    const float gap = std::max(1.0f, std::round(FOCUS_GAP * scale));
    const float band = std::max(2.0f, std::round(FOCUS_BAND * scale));
    const float edge = std::max(1.0f, std::round(FOCUS_EDGE * scale));
    auto color = [&](const Color& c) {
        return Color32(static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f),
                       static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f),
                       static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f),
                       static_cast<uint8_t>(std::clamp(c.a * state.alpha, 0.0f, 1.0f) * 255.0f + 0.5f));
    };
    UiBatch& batch = BatchFor(layer, _fonts->Atlas().Texture().get(), state,
                              state.stencilDepth ? UiStencil::TestEqual : UiStencil::Off, state.stencilDepth, true, false);
    // A frame of four bars from `inner` outwards by `width`.
    auto frame = [&](float inset, float width, Color32 c) {
        Vector2 a = min - Vector2(inset + width), b = max + Vector2(inset + width);
        Vector2 ia = min - Vector2(inset), ib = max + Vector2(inset);
        EmitQuad(layer, batch, a, Vector2(b.x, ia.y), c);            // bottom
        EmitQuad(layer, batch, Vector2(a.x, ib.y), b, c);            // top
        EmitQuad(layer, batch, Vector2(a.x, ia.y), Vector2(ia.x, ib.y), c);  // left
        EmitQuad(layer, batch, Vector2(ib.x, ia.y), Vector2(b.x, ib.y), c);  // right
    };
    const Color32 dark = color(FOCUS_EDGE_COLOR), bright = color(FOCUS_COLOR);
    frame(gap - edge, edge, dark);
    frame(gap, band, bright);
    frame(gap + band, edge, dark);
}

// ---- raycast

bool UiSystem::RayToLocal(const Canvas* canvas, const Transform& t, Vector2 screen, Vector2& local, Vector3& world) const {
    // Finds where the pointer's ray meets the plane z = 0 of the transform's local space. The
    // outputs are written only when the result is true.
    Vector3 origin, direction;
    if (canvas && canvas->RenderMode() == CanvasRenderMode::WorldSpace && canvas->View().valid) {
        Matrix4 inverse = glm::inverse(canvas->View().viewProjection);
        // Undoes the last step of ToScreen: pixel 1440 of 1920 gives 0.75 and then 0.5. The
        // minimum of 1 avoids dividing by zero on an empty screen.
        Vector2 ndc = screen / Vector2(static_cast<float>(std::max(1, Screen::Width())), static_cast<float>(std::max(1, Screen::Height()))) *
                          2.0f - Vector2(1.0f);
        Vector4 nearPoint = inverse * Vector4(ndc, -1.0f, 1.0f);
        Vector4 farPoint = inverse * Vector4(ndc, 1.0f, 1.0f);
        // Unprojected points need their own divide by w before the two can be subtracted to form a
        // direction.
        origin = Vector3(nearPoint) / nearPoint.w;
        direction = Vector3(farPoint) / farPoint.w - origin;
    } else {
        // World units are pixels here, so the ray runs straight along z from far in front of the
        // interface.
        origin = Vector3(screen, -10000.0f);
        direction = Vector3(0, 0, 1);
    }
    Matrix4 toLocal = t.WorldToLocalMatrix();
    Vector3 o = Vector3(toLocal * Vector4(origin, 1.0f));
    // A w of 0 leaves the translation out, as a direction has no position.
    Vector3 d = Vector3(toLocal * Vector4(direction, 0.0f));
    // The ray runs along the plane and never crosses it, as when a rect is seen exactly edge-on.
    if (std::abs(d.z) < 1e-9f) return false;
    // For an untransformed overlay rect o.z is -10000 and d.z is 1, so k is 10000 and the hit lies
    // at z = 0. A negative k means the plane is behind the ray's start.
    float k = -o.z / d.z;
    if (k < 0) return false;
    Vector3 p = o + d * k;
    local = Vector2(p);
    // The same k serves in world space because the matrix maps points along the ray in equal
    // proportion.
    world = origin + direction * k;
    return true;
}

bool UiSystem::ScreenToLocal(const RectTransform& rect, Vector2 screen, Vector2& local) const {
    Canvas* canvas = rect.GetSceneObject()->GetComponentInParent<Canvas>();
    Vector3 world;
    // Uses the root canvas because UpdateCanvases gives views to roots only.
    return RayToLocal(canvas ? canvas->RootCanvas() : nullptr, *rect.GetTransform(), screen, local, world);
}

void UiSystem::RaycastObject(SceneObject& object, Canvas& root, Vector2 screen, std::optional<UiRect> clip, bool blocked,
                             int& depth, std::vector<RaycastResult>& out) {
    // Mirrors the walk of DrawObject, so both visit graphics in the same order. The depth counter
    // is shared by reference through the recursion, which makes a larger depth mean drawn later.
    if (!object.IsActiveSelf()) return;
    Canvas* layerCanvas = &root;
    if (auto* nested = object.GetComponent<Canvas>(); nested && nested != &root && nested->IsActiveAndEnabled() && nested->OverrideSorting())
        return;  // raycast as a canvas of its own
    // Blocking is inherited: once a group refuses raycasts, everything below does too, until a
    // group that ignores its parents decides for itself.
    if (auto* group = object.GetComponent<CanvasGroup>(); group && group->IsActiveAndEnabled())
        blocked = group->IgnoreParentGroups ? !group->BlocksRaycasts : (blocked || !group->BlocksRaycasts);

    Graphic* graphic = ActiveGraphicOf(object);
    bool inside = !clip || clip->Contains(screen);
    if (graphic) {
        // Counted for each active graphic, even one that cannot be hit, so depths follow the
        // drawing order.
        int myDepth = depth++;
        Vector2 local;
        Vector3 world;
        // The cheap checks come first; the matrix work runs only for graphics that could still be
        // hit.
        if (!blocked && inside && graphic->RaycastTarget() && RayToLocal(&root, *object.GetTransform(), screen, local, world) &&
            graphic->HitTest(local)) {
            RaycastResult r;
            r.object = &object;
            r.graphic = graphic;
            r.canvas = layerCanvas;
            r.sortingOrder = root.EffectiveSortingOrder();
            r.depth = myDepth;
            r.screenPosition = screen;
            r.worldPosition = world;
            out.push_back(r);
        }
    }
    std::optional<UiRect> childClip = clip;
    bool clips = false;
    if (auto* m = object.GetComponent<RectMask2D>(); m && m->IsActiveAndEnabled()) clips = true;
    // For raycasts a mask clips by the screen box of its rect, not by the shape of its graphic,
    // and as in drawing it needs an enabled graphic to count.
    if (auto* m = object.GetComponent<Mask>(); m && m->IsActiveAndEnabled() && graphic) clips = true;
    if (clips)
        if (auto* rt = object.GetComponent<RectTransform>()) {
            Vector2 min(1e30f), max(-1e30f);
            for (const Vector3& c : rt->GetWorldCorners()) {
                Vector2 s = ToScreen(root, c);
                min = glm::min(min, s);
                max = glm::max(max, s);
            }
            UiRect r = UiRect::MinMax(min, max);
            childClip = clip ? UiRect::Intersect(*clip, r) : r;
        }
    // Children are visited even when this object is blocked, because a group below may lift the
    // block.
    for (Transform* child : object.GetTransform()->Children())
        RaycastObject(*child->GetSceneObject(), root, screen, childClip, blocked, depth, out);
}

void UiSystem::RaycastAll(Vector2 screen, std::vector<RaycastResult>& out) {
    out.clear();
    SortCanvases();
    for (size_t rank = 0; rank < _sortedCanvases.size(); ++rank) {
        Canvas* canvas = _sortedCanvases[rank];
        size_t first = out.size();
        // The canvas (or, for a nested one, its root) must carry a raycaster.
        Canvas* owner = canvas;
        auto* raycaster = owner->GetComponent<GraphicRaycaster>();
        if (!raycaster) raycaster = canvas->RootCanvas()->GetComponent<GraphicRaycaster>();
        if (!raycaster || !raycaster->IsActiveAndEnabled()) continue;
        bool blocked = false;
        if (!canvas->IsRootCanvas())
            if (Transform* parent = canvas->GetTransform()->GetParent()) blocked = !GroupStateOf(*parent->GetSceneObject()).blocksRaycasts;
        int depth = 0;
        RaycastObject(*canvas->GetSceneObject(), *canvas, screen, std::nullopt, blocked, depth, out);
        for (size_t i = first; i < out.size(); ++i) out[i].canvasRank = static_cast<int>(rank);
    }
    InsertionSort(out.begin(), out.end(), [](const RaycastResult& a, const RaycastResult& b) {
        if (a.raycasterOrder != b.raycasterOrder) return a.raycasterOrder < b.raycasterOrder;
        if (a.canvasRank != b.canvasRank) return a.canvasRank > b.canvasRank;
        return a.depth > b.depth;
    });
    // An open modal layer owns the pointer: what lies outside it is out of reach, and a press
    // beside its controls lands on the layer itself.
    if (ModalLayer* modal = TopmostModal()) {
        std::erase_if(out, [modal](const RaycastResult& r) { return !modal->Owns(r.object); });
        if (out.empty()) {
            RaycastResult r;
            r.object = modal->GetSceneObject();
            r.canvas = modal->GetSceneObject()->GetComponentInParent<Canvas>();
            r.sortingOrder = r.canvas ? r.canvas->EffectiveSortingOrder() : 0;
            r.screenPosition = screen;
            r.worldPosition = Vector3(screen, 0);
            out.push_back(r);
        }
    }
}

// ---- modal layers

void UiSystem::AddModal(ModalLayer& modal) {
    if (std::find(_modals.begin(), _modals.end(), &modal) == _modals.end()) _modals.push_back(&modal);
}

void UiSystem::RemoveModal(ModalLayer& modal) { std::erase(_modals, &modal); }

namespace {
// The canvas whose layer draws the object: the nearest that is a root or sorts itself.
Canvas* LayerCanvasOf(const SceneObject& object) {
    for (const Transform* t = object.GetTransform(); t; t = t->GetParent()) {
        Canvas* c = t->GetSceneObject()->GetComponent<Canvas>();
        if (c && c->IsActiveAndEnabled() && (c->IsRootCanvas() || c->OverrideSorting())) return c;
    }
    return nullptr;
}

int DepthOf(const Transform* t) {
    int depth = 0;
    for (; t->GetParent(); t = t->GetParent()) ++depth;
    return depth;
}
}  // namespace

bool UiSystem::DrawsOver(const SceneObject& a, const SceneObject& b) {
    Canvas* ca = LayerCanvasOf(a);
    Canvas* cb = LayerCanvasOf(b);
    if (ca != cb) {
        SortCanvases();
        auto rank = [this](Canvas* c) {
            auto it = std::find(_sortedCanvases.begin(), _sortedCanvases.end(), c);
            return it == _sortedCanvases.end() ? -1 : static_cast<int>(it - _sortedCanvases.begin());
        };
        return rank(ca) > rank(cb);
    }
    // One layer: the tree's order (a child draws over its parent, later siblings over earlier).
    const Transform* ta = a.GetTransform();
    const Transform* tb = b.GetTransform();
    int da = DepthOf(ta), db = DepthOf(tb);
    while (da > db) {
        if (ta->GetParent() == tb) return true;
        ta = ta->GetParent();
        --da;
    }
    while (db > da) {
        if (tb->GetParent() == ta) return false;
        tb = tb->GetParent();
        --db;
    }
    if (ta == tb) return false;
    while (ta->GetParent() != tb->GetParent()) {
        ta = ta->GetParent();
        tb = tb->GetParent();
    }
    return ta->GetSiblingIndex() > tb->GetSiblingIndex();
}

ModalLayer* UiSystem::TopmostModal() {
    ModalLayer* top = nullptr;
    for (ModalLayer* m : _modals) {
        if (!IsAlive(m) || !m->IsActiveAndEnabled()) continue;
        if (!top || DrawsOver(*m->GetSceneObject(), *top->GetSceneObject())) top = m;
    }
    return top;
}

// ---- helpers

SceneObject* CreateCanvas(const std::string& name, Vector2 referenceResolution, float match, int sortingOrder) {
    SceneObject* o = SceneObject::Create(name);
    EnsureRectTransform(*o);
    auto* canvas = o->AddComponent<Canvas>();
    canvas->SetSortingOrder(sortingOrder);
    auto* scaler = o->AddComponent<CanvasScaler>();
    scaler->UiScaleMode = CanvasScaleMode::ScaleWithScreenSize;
    scaler->ReferenceResolution = referenceResolution;
    scaler->MatchWidthOrHeight = match;
    // RaycastAll skips a canvas without a raycaster, so without this nothing on it would receive
    // the pointer.
    o->AddComponent<GraphicRaycaster>();
    return o;
}

SceneObject* CreateUiObject(const std::string& name, SceneObject* parent) {
    SceneObject* o = SceneObject::Create(name);
    // With a null parent the object stays outside any canvas, and since drawing starts from
    // canvases it is not drawn until it is placed under one.
    if (parent) o->GetTransform()->SetParent(parent->GetTransform(), false);
    EnsureRectTransform(*o);
    return o;
}

}  // namespace hearth
