#pragma once
// The render system: the registries of cameras, renderers, lights, outlines and overlay
// drawers, and the OpenGL renderer that draws them in the Render phase of every frame,
// then runs screen captures (Capture). Without a GL context it is the null renderer: the
// frame goes on, nothing is drawn, and it says so once.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/Overlay.h"
#include "engine/render/Renderer.h"

namespace hearth {

class LODGroup;
class Outline;

struct RenderStats {
    int drawCalls = 0;      // every draw call of the last frame
    int overlayDrawCalls = 0;  // of those, the interface's (the overlays drawn over the cameras)
    int shadowDrawCalls = 0;
    int instances = 0;      // objects drawn
    int triangles = 0;      // triangles sent to the rasterizer, every pass
    int culled = 0;         // renderers outside every view
};

class RenderSystem final : public Subsystem {
public:
    RenderSystem();
    ~RenderSystem() override;
    // The render system of the running world, created on first use.
    static RenderSystem& Get();
    // Null when none exists yet.
    static RenderSystem* Instance();

    PhaseSet Phases() const override;
    void OnPhase(Phase phase) override;
    void OnShutdownAfterWorld() override;

    RenderSettings& Settings() { return _settings; }
    const RenderStats& Stats() const { return _stats; }
    // Frames drawn so far.
    int64_t FrameIndex() const { return _frame; }
    // Whether a GL context draws (false: the null renderer).
    bool IsDrawing() const;
    // The program asked to draw nothing (no window, no context): the null renderer says so
    // as information, not as the warning of a context that was expected and is missing.
    void ChooseNullRenderer() { _nullChosen = true; }

    void Register(Renderer* r);
    void Unregister(Renderer* r);
    void Register(Camera* c);
    void Unregister(Camera* c);
    void Register(Light* l);
    void Unregister(Light* l);
    void Register(Outline* o);
    void Unregister(Outline* o);
    void Register(LODGroup* g);
    void Unregister(LODGroup* g);
    const std::vector<Camera*>& Cameras() const { return _cameras; }
    const std::vector<Renderer*>& Renderers() const { return _renderers; }
    // The light that lights the scene: the brightest enabled directional light.
    Light* SunLight() const;

    void AddOverlay(OverlayDrawer* drawer);
    void RemoveOverlay(OverlayDrawer* drawer);

    RenderTexture* ActiveTarget() const { return _activeTarget; }
    void SetActiveTarget(RenderTexture* target) { _activeTarget = target; }

    // Draws one camera now (Camera::Render).
    void RenderCamera(Camera& camera);
    // Copies a texture into a render target (null: the screen), as a full-viewport quad.
    void Blit(Texture& source, RenderTexture* target);
    bool ReadTargetPixels(RenderTexture* target, Texture2D& into, int x, int y, int width, int height, int destX,
                          int destY);

    // After this frame has drawn, the screen is written as a PNG to `path`; `done` (optional)
    // learns whether it worked. A second request for the same frame adds another file.
    void CaptureScreenshot(const std::string& path, std::function<void(bool)> done = {});
    // After this frame has drawn, `done` gets the screen's pixels (Texture2D's order, bottom
    // row first, opaque) to encode or store wherever the caller likes, off the main thread if
    // it wants; ok is false, with no pixels, when nothing is drawn (no OpenGL context).
    using PixelsCallback = std::function<void(bool ok, int width, int height, std::vector<Color32> pixels)>;
    void CaptureScreenPixels(PixelsCallback done);
    // The screen's pixels now (bottom row first) into the texture; false without a context.
    bool ReadScreen(Texture2D& into);

    // The material that primitives and models without one use.
    const MaterialPtr& DefaultMaterial();
    // One shared mesh per primitive type (what CreatePrimitive puts in its filter).
    const MeshPtr& PrimitiveMesh(PrimitiveType type);

private:
    struct Gpu;
    void RenderFrame();
    void RunCaptures();
    void DrawOverlays();
    std::unique_ptr<Gpu> _gpu;
    RenderSettings _settings;
    RenderStats _stats;
    int64_t _frame = 0;
    std::vector<Renderer*> _renderers;
    std::vector<Camera*> _cameras;
    std::vector<Light*> _lights;
    std::vector<Outline*> _outlines;
    std::vector<LODGroup*> _lodGroups;
    std::vector<OverlayDrawer*> _overlays;
    bool _overlaysDirty = false;
    RenderTexture* _activeTarget = nullptr;
    MaterialPtr _defaultMaterial;
    MeshPtr _primitives[7];
    struct Capture {
        std::string path;  // empty: the pixels go to `pixels`
        std::function<void(bool)> done;
        PixelsCallback pixels;
    };
    std::vector<Capture> _captures;
    bool _saidNull = false;
    bool _nullChosen = false;
    bool _windowChecked = false;
    bool _drawingCamera = false;
    bool _saidNested = false;
    OverlayBatch _overlayBatch;
    friend class OverlayBatch;
};

// The screen capture the game uses (sharing): a PNG of the screen after the frame's drawing.
class ScreenCapture {
public:
    static void CaptureScreenshot(const std::string& path, std::function<void(bool)> done = {});
};

}  // namespace hearth
