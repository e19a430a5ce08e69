// glTF models: any bytes of a .glb or .gltf give a template hierarchy or nothing (with the
// loader's error line), and clips or none; never a crash, a hang or a read past a buffer. A template that loads
// is destroyed and freed again, so the world stays small however long the run.
#include <cstddef>
#include <cstdint>

#include "FuzzWorld.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/ModelAnimation.h"
#include "engine/render/Model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::StartQuietEngine();
    hearth::SceneObject* model = hearth::LoadModelFromMemory(data, size, "fuzz");
    if (model) hearth::DestroyImmediate(model);
    (void)hearth::LoadModelAnimationsFromMemory(data, size, "fuzz");
    // Destroyed objects are freed at the end of a frame; the fuzzer runs no frames.
    hearth::World::Get().EndOfFrame();
    return 0;
}
