#pragma once
// The interface subsystem: the registry of canvases, the layout queue, the fonts and glyph
// atlas, the pointer raycast over every canvas, and the pass that turns canvases into
// batches for the renderer. Joins InterfaceEvents (layout, then the event system) and Render
// (layout again, then the batches).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/Ref.h"
#include "engine/render/Overlay.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include <functional>

namespace hearth {

class EventSystem;
class ModalLayer;
class Selectable;

// One thing found under a screen point.
struct RaycastResult {
    SceneObject* object = nullptr;
    Graphic* graphic = nullptr;   // null for hits on scene objects
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    int depth = 0;                // draw order within the canvas; later is on top
    float distance = 0;           // along the ray, for scene hits
    Vector2 screenPosition{0};
    Vector3 worldPosition{0};
    int raycasterOrder = 0;       // the interface (0) before the scene (1)
    int canvasRank = 0;           // place of the canvas in drawing order
    bool IsValid() const { return object != nullptr; }
};

// The nearest scene object along a ray, for raycasters behind the interface.
struct SceneRayHit {
    SceneObject* object = nullptr;
    float distance = 0;
    Vector3 point{0};
};
// A ray (origin, unit direction, length, layer mask) answered with the nearest hit.
using SceneRayQuery = std::function<bool(const Vector3& origin, const Vector3& direction, float maxDistance,
                                         uint32_t layerMask, SceneRayHit& hit)>;

enum class UiStencil : uint8_t { Off, Write, TestEqual };

// Triangles that share a texture, a clip rectangle, a stencil state and a blend.
struct UiBatch {
    UiTexture* texture = nullptr;
    std::optional<UiRect> clip;     // screen pixels
    UiStencil stencil = UiStencil::Off;
    uint8_t stencilRef = 0;
    bool colorWrites = true;
    bool additive = false;
    uint32_t firstVertex = 0, vertexCount = 0;
    uint32_t firstIndex = 0, indexCount = 0;  // indices count from the batch's first vertex
};

// Screen pixels, origin bottom-left: what the renderer's overlay pass draws.
using UiScreenVertex = OverlayVertex;

// Everything one canvas (a root canvas, or a nested one that sorts itself) draws.
struct UiLayer {
    Canvas* canvas = nullptr;
    int sortingOrder = 0;
    std::vector<UiScreenVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<UiBatch> batches;
    bool clearStencil = false;
};

class UiSystem;

// Hands the batches to the renderer's overlay pass (after the 3D scene).
class UiOverlay final : public OverlayDrawer {
public:
    explicit UiOverlay(UiSystem& ui) : _ui(ui) {}
    int OverlayOrder() const override { return 0; }
    void DrawOverlay(OverlayBatch& batch) override;

private:
    UiSystem& _ui;
};

class UiSystem final : public Subsystem {
public:
    // The focus ring's look, in canvas units (scaled with the canvas, at least a pixel each).
    static constexpr float FOCUS_GAP = 3, FOCUS_BAND = 3, FOCUS_EDGE = 1.5f;
    static constexpr Color FOCUS_COLOR{1.0f, 0.84f, 0.38f, 1.0f}, FOCUS_EDGE_COLOR{0.02f, 0.03f, 0.10f, 0.9f};

    UiSystem();
    ~UiSystem() override;
    // The current world's interface subsystem (made on first use).
    static UiSystem& Get();
    // The current world's interface subsystem, or null when there is none yet.
    static UiSystem* Find() { return s_current; }

    PhaseSet Phases() const override { return {Phase::InterfaceEvents, Phase::Render}; }
    void OnPhase(Phase phase) override;
    bool WantsPlatformEvents() const override { return true; }
    void OnPlatformEvent(const SDL_Event& event) override;
    void OnShutdownBeforeWorld() override;
    void OnShutdownAfterWorld() override;

    // Canvases register themselves while active and enabled.
    void AddCanvas(Canvas& canvas);
    void RemoveCanvas(Canvas& canvas);
    const std::vector<Canvas*>& Canvases() const { return _canvases; }

    // Layout.
    void MarkLayoutDirty(RectTransform& rect);
    bool IsRebuildingLayout() const { return _rebuildingLayout; }
    void SetRebuildingLayout(bool v) { _rebuildingLayout = v; }
    void OnRectResized(RectTransform& rect);
    void OnHierarchyChanged(RectTransform& rect);
    size_t PendingLayoutCount() const { return _layoutQueue.size(); }
    uint64_t LayoutRebuildCount() const { return _layoutRebuilds; }

    // Sizes the screen-space canvases to the screen and rebuilds the layouts marked dirty.
    void UpdateCanvases();
    // Turns every canvas into layers of batches, in drawing order.
    void BuildDrawLists();
    // Builds the batches once per frame (whoever asks first: the Render phase or the renderer).
    void EnsureDrawLists();
    const std::vector<UiLayer>& Layers() const { return _layers; }
    size_t LayerCount() const { return _layerCount; }

    // A screen point in an element's own space (through its canvas's camera for world
    // canvases); false when the element's plane is not under the point.
    bool ScreenToLocal(const RectTransform& rect, Vector2 screen, Vector2& local) const;

    // Everything under a screen point that catches pointer hits, topmost first.
    void RaycastAll(Vector2 screen, std::vector<RaycastResult>& out);

    // Fonts: DejaVu Sans from the font folder (the build copies it into assets/fonts).
    FontLibrary& Fonts() { return *_fonts; }
    std::shared_ptr<Font> DefaultFont();
    void SetFontFolder(std::string folder);
    const std::string& FontFolder() const { return _fontFolder; }

    // Typed text waiting for the selected input field (from the platform's text events or
    // from tests).
    void QueueText(std::string_view utf8) { _typed.append(utf8); }
    std::string TakeTypedText();

    // The scene ray query that physics raycasters ask (see PhysicsRaycaster).
    SceneRayQuery& PhysicsRayQuery() { return _rayQuery; }
    // The live selectables (controls register themselves while active and enabled).
    std::vector<Selectable*>& Selectables() { return _selectables; }

    // Modal layers register themselves while open (see ModalLayer).
    void AddModal(ModalLayer& modal);
    void RemoveModal(ModalLayer& modal);
    // The open modal layer drawn on top, or null.
    ModalLayer* TopmostModal();
    // Whether `a` draws after (over) `b`: by layer, then by the order of the tree.
    bool DrawsOver(const SceneObject& a, const SceneObject& b);

    EventSystem* CurrentEventSystem() const;
    void SetCurrentEventSystem(EventSystem* system);

private:
    static inline UiSystem* s_current = nullptr;  // the world's instance, for the hot paths
    struct DrawState {
        float alpha = 1.0f;
        std::optional<UiRect> clip;
        uint8_t stencilDepth = 0;
    };
    void SortCanvases();
    void AttachToRenderer();
    void DrawCanvas(Canvas& canvas, UiLayer& layer);
    void DrawObject(SceneObject& object, Canvas& canvas, UiLayer& layer, DrawState state, bool isCanvasRoot);
    void Emit(Graphic& graphic, Canvas& canvas, UiLayer& layer, const DrawState& state, UiStencil stencil, uint8_t ref,
              bool colorWrites);
    UiBatch& BatchFor(UiLayer& layer, UiTexture* texture, const DrawState& state, UiStencil stencil, uint8_t ref,
                      bool colorWrites, bool additive);
    // The focus ring around the selected control: a bright band between two dark ones, just
    // outside its rect, so it reads on light and dark backgrounds alike.
    void EmitFocusRing(SceneObject& object, Canvas& canvas, UiLayer& layer, const DrawState& state);
    void EmitQuad(UiLayer& layer, UiBatch& batch, Vector2 min, Vector2 max, Color32 color);
    Vector2 ToScreen(const Canvas& canvas, const Vector3& world) const;
    void RaycastObject(SceneObject& object, Canvas& root, Vector2 screen, std::optional<UiRect> clip, bool blocked,
                       int& depth, std::vector<RaycastResult>& out);
    bool RayToLocal(const Canvas* canvas, const Transform& t, Vector2 screen, Vector2& local, Vector3& world) const;

    std::vector<Canvas*> _canvases;
    std::vector<Ref<RectTransform>> _layoutQueue;
    bool _rebuildingLayout = false;
    uint64_t _layoutRebuilds = 0;
    std::unique_ptr<FontLibrary> _fonts;
    std::shared_ptr<Font> _defaultFont;
    bool _defaultFontTried = false;
    std::string _fontFolder;
    std::vector<UiLayer> _layers;  // reused: layers keep their buffers from frame to frame
    int64_t _builtFrame = -1;
    UiOverlay _overlay{*this};
    bool _overlayAdded = false;
    size_t _layerCount = 0;
    std::vector<Canvas*> _sortedCanvases;
    std::string _typed;
    Ref<EventSystem> _eventSystem;
    std::vector<Selectable*> _selectables;
    std::vector<ModalLayer*> _modals;
    SceneObject* _focused = nullptr;  // the control the focus ring is drawn around, this frame
    SceneRayQuery _rayQuery;
    std::vector<const Graphic*> _raycastScratch;
};

// Makes a screen-space canvas object with a scaler (scaling with the screen from the
// reference resolution) and a graphic raycaster.
SceneObject* CreateCanvas(const std::string& name, Vector2 referenceResolution = {1280, 720}, float match = 0.5f,
                          int sortingOrder = 0);
// Makes an interface object under a parent with a RectTransform.
SceneObject* CreateUiObject(const std::string& name, SceneObject* parent);

// Marks a canvas as one the pointer can hit (the event system asks each of them).
class GraphicRaycaster final : public Component {
    HEARTH_COMPONENT(GraphicRaycaster)

public:
    // Hits on graphics whose back faces the viewer are ignored.
    bool IgnoreReversedGraphics = true;
    void DeclareFields(FieldList& f) override { f("IgnoreReversedGraphics", IgnoreReversedGraphics); }
};

}  // namespace hearth
