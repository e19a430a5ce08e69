#pragma once
// glTF 2.0 models (.glb and .gltf) loaded into a template hierarchy of scene objects: one
// object per node (name, placement), meshes with their materials and textures on the nodes
// that have one, so templates for Instantiate can come from files. glTF is right-handed with
// +z towards the viewer; the loader negates z (and re-winds triangles, flips uvs) so models
// come out in the engine's left-handed space.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"

namespace hearth {

class SceneObject;
class Transform;

// What a node of the file carried beyond its placement and mesh.
class ModelNode final : public Component {
    HEARTH_COMPONENT(ModelNode)

public:
    // The node's "extras" as JSON text ("" when it had none).
    const std::string& Extras() const { return _extras; }
    void SetExtras(std::string extras) { _extras = std::move(extras); }
    // For a skinned mesh: the joint objects its bone weights index, in order.
    const std::vector<Ref<Transform>>& Joints() const { return _joints; }
    void SetJoints(std::vector<Ref<Transform>> joints) { _joints = std::move(joints); }

    void DeclareFields(FieldList& f) override { f("_extras", _extras)("_joints", _joints); }

private:
    std::string _extras;
    std::vector<Ref<Transform>> _joints;
};

// Loads a model file into a new template (never drawn, never searched; Instantiate copies
// it). A missing or damaged file logs an error naming it and yields null.
SceneObject* LoadModel(const std::string& path);
// The same from bytes of a .glb (binary) or .gltf (JSON with embedded buffers).
SceneObject* LoadModelFromMemory(const unsigned char* data, size_t size, const std::string& name);

// LoadModel in two halves, for background loading: DecodeModelFile reads, parses and decodes
// the file and its images (any thread: it touches no scene object and no GL state);
// BuildModel makes the template from it (main thread). A file that cannot be read or parsed
// decodes to a model whose BuildModel logs the same error LoadModel would and yields null.
struct DecodedModel;
std::shared_ptr<DecodedModel> DecodeModelFile(const std::string& path);
SceneObject* BuildModel(const DecodedModel& decoded);

}  // namespace hearth
