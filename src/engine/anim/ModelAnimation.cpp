#include "engine/anim/ModelAnimation.h"

#include <tiny_gltf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/SkinnedMeshRenderer.h"
#include "engine/render/GltfRead.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"

namespace hearth {

namespace {

// Animation outputs: exactly the components the target needs, integers normalised.
bool ReadFloats(const tinygltf::Model& m, int index, int components, std::vector<float>& out, std::string& why) {
    gltf::AccessorRule rule;
    rule.exactComponents = true;
    rule.alwaysNormalized = true;
    rule.allowUnsignedInt = false;
    return gltf::ReadFloats(m, index, components, out, why, rule);
}

// The path of every node below the model's root, as the loader names and places them.
void NodePaths(const tinygltf::Model& model, std::vector<std::string>& paths) {
    // A path left empty marks a node the walk did not reach; Build relies on this to drop channels
    // aimed at such nodes.
    paths.assign(model.nodes.size(), std::string());
    std::vector<bool> placed(model.nodes.size(), false);
    std::vector<int> top;
    // Without a default scene the first one is used. If that scene does not exist either, every
    // node becomes a starting point.
    int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
    if (static_cast<size_t>(scene) < model.scenes.size())
        top = model.scenes[static_cast<size_t>(scene)].nodes;
    else
        for (size_t i = 0; i < model.nodes.size(); ++i) top.push_back(static_cast<int>(i));
    struct Item {
        int node;
        std::string parent;
        int depth;
    };
    std::vector<Item> stack;
    // Pushed in reverse so that the stack hands nodes back in file order, each parent followed by
    // its whole subtree.
    for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({*it, std::string(), 0});
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        // A node listed twice keeps the path of its first visit, which also ends cycles. The depth
        // limit bounds how long the paths can grow; a node at depth 256 is still placed, its
        // children are not.
        if (item.node < 0 || static_cast<size_t>(item.node) >= model.nodes.size() || placed[static_cast<size_t>(item.node)] ||
            item.depth > 256)
            continue;
        placed[static_cast<size_t>(item.node)] = true;
        const auto& gn = model.nodes[static_cast<size_t>(item.node)];
        // An unnamed node 7 below "Hips" gets the path "Hips/Node7". The names must match those
        // the model loader gives, or the curves will not find their objects.
        std::string name = gn.name.empty() ? "Node" + std::to_string(item.node) : gn.name;
        std::string path = item.parent.empty() ? name : item.parent + "/" + name;
        paths[static_cast<size_t>(item.node)] = path;
        for (auto c = gn.children.rbegin(); c != gn.children.rend(); ++c) stack.push_back({*c, path, item.depth + 1});
    }
}

// Makes one clip for each animation in the file, in file order. A clip whose channels were all
// skipped is still returned, empty, so clip indices match animation indices.
std::vector<AnimationClipPtr> Build(const tinygltf::Model& model, const std::string& name) {
    std::vector<std::string> paths;
    NodePaths(model, paths);
    std::vector<AnimationClipPtr> clips;
    for (size_t ai = 0; ai < model.animations.size(); ++ai) {
        const auto& ga = model.animations[ai];
        auto clip = std::make_shared<AnimationClip>(ga.name.empty() ? "Animation" + std::to_string(ai) : ga.name);
        bool warnedWeights = false;
        for (const auto& ch : ga.channels) {
            std::string why;
            // Only logs the reason; each use must be followed by its own `continue`.
            auto skip = [&](const std::string& reason) {
                Log::Warning("Model " + name + ": animation '" + clip->Name() + "' skips a channel (" + reason + ")");
            };
            if (ch.target_path == "weights") {
                // Every weights channel is dropped, but a clip warns about them just once.
                if (!warnedWeights) skip("morph target weights are not animated");
                warnedWeights = true;
                continue;
            }
            if (ch.target_node < 0 || static_cast<size_t>(ch.target_node) >= paths.size() ||
                paths[static_cast<size_t>(ch.target_node)].empty()) {
                skip("its node is not part of the model's scene");
                continue;
            }
            if (ch.sampler < 0 || static_cast<size_t>(ch.sampler) >= ga.samplers.size()) {
                skip("its sampler index is out of range");
                continue;
            }
            const auto& s = ga.samplers[static_cast<size_t>(ch.sampler)];
            CurveTarget target;
            int n;
            // The comma sets the target and its number of components together; n is then both the
            // expected accessor width and the curve's width.
            if (ch.target_path == "translation") target = CurveTarget::LocalPosition, n = 3;
            else if (ch.target_path == "rotation") target = CurveTarget::LocalRotation, n = 4;
            else if (ch.target_path == "scale") target = CurveTarget::LocalScale, n = 3;
            else {
                skip("unknown target '" + ch.target_path + "'");
                continue;
            }
            std::vector<float> times, values;
            if (!ReadFloats(model, s.input, 1, times, why) || !ReadFloats(model, s.output, n, values, why)) {
                skip(why);
                continue;
            }
            // Any other interpolation name, not only LINEAR, is treated as linear.
            Interpolation mode = s.interpolation == "STEP"          ? Interpolation::Constant
                                 : s.interpolation == "CUBICSPLINE" ? Interpolation::Cubic
                                                                    : Interpolation::Linear;
            const size_t perKey = mode == Interpolation::Cubic ? 3 : 1;
            // A cubic key stores three groups (in-tangent, value, out-tangent), so 5 rotation keys
            // need 5 x 3 x 4 = 60 floats, against 20 for linear ones. This match also keeps the
            // `base` pointer below inside `values`.
            if (values.size() != times.size() * perKey * static_cast<size_t>(n)) {
                skip("its outputs do not match its times");
                continue;
            }
            // Right-handed to left-handed: z of positions negated; x and y of rotations.
            auto convert = [&](float* v) {
                // Position (1, 2, 3) becomes (1, 2, -3) and rotation (x, y, z, w) becomes (-x, -y,
                // z, w). Scales have no handedness and pass unchanged.
                if (target == CurveTarget::LocalPosition) v[2] = -v[2];
                if (target == CurveTarget::LocalRotation) v[0] = -v[0], v[1] = -v[1];
            };
            Curve curve(n);
            curve.SetRotation(target == CurveTarget::LocalRotation);
            for (size_t k = 0; k < times.size(); ++k) {
                // The tangents stay zero unless the key is cubic.
                float v[4] = {0, 0, 0, 0}, in[4] = {0, 0, 0, 0}, out[4] = {0, 0, 0, 0};
                const float* base = &values[k * perKey * static_cast<size_t>(n)];
                if (perKey == 3) {
                    std::copy_n(base, n, in);
                    std::copy_n(base + n, n, v);
                    std::copy_n(base + 2 * n, n, out);
                    // Tangents are rates of change of the value, so they need the same sign flips;
                    // otherwise the curve would leave its keys in the wrong direction.
                    convert(in);
                    convert(out);
                } else {
                    std::copy_n(base, n, v);
                }
                convert(v);
                curve.AddKey(times[k], v, mode, in, out);
            }
            clip->AddCurve(paths[static_cast<size_t>(ch.target_node)], target, std::move(curve));
        }
        clips.push_back(std::move(clip));
    }
    return clips;
}

}  // namespace

namespace {

std::vector<AnimationClipPtr> LoadClips(const unsigned char* data, size_t size, const std::string& name,
                                        const std::string& folder) {
    tinygltf::Model model;
    std::string why;
    if (!gltf::ParseModel(data, size, folder, model, why, nullptr, nullptr)) {
        Log::Error("Model animations cannot be loaded: " + name + (why.empty() ? "" : " (" + why + ")"));
        return {};
    }
    return Build(model, name);
}

}  // namespace

std::vector<AnimationClipPtr> LoadModelAnimationsFromMemory(const unsigned char* data, size_t size,
                                                            const std::string& name) {
    return LoadClips(data, size, name, "");
}

std::vector<AnimationClipPtr> LoadModelAnimations(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Log::Error("Model animations cannot be loaded: " + path + " (the file cannot be read)");
        return {};
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // External buffers are read from the model's own folder only.
    std::string folder = ".";
    if (auto slash = path.find_last_of('/'); slash != std::string::npos) folder = slash == 0 ? "/" : path.substr(0, slash);
    return LoadClips(bytes.data(), bytes.size(), path, folder);
}

// Walks the hierarchy with its own stack, the root included. Converted objects have lost their
// MeshRenderer, so a second call passes them by and does not count them.
int SkinModel(SceneObject& modelRoot) {
    int skinned = 0;
    std::vector<SceneObject*> stack{&modelRoot};
    while (!stack.empty()) {
        SceneObject* o = stack.back();
        stack.pop_back();
        // Children are pushed before the checks, so an object that is skipped below does not cut
        // off its subtree.
        for (Transform* c : o->GetTransform()->Children()) stack.push_back(c->GetSceneObject());
        auto* info = o->GetComponent<ModelNode>();
        auto* filter = o->GetComponent<MeshFilter>();
        auto* rigid = o->GetComponent<MeshRenderer>();
        // Needs a mesh with bone weights and a node with joints; anything less stays a rigid mesh.
        if (!info || !filter || !rigid || !filter->SharedMesh() || filter->SharedMesh()->BoneWeights().empty() ||
            info->Joints().empty())
            continue;
        auto* skin = o->AddComponent<SkinnedMeshRenderer>();
        skin->SetSharedMesh(filter->SharedMesh());
        skin->SetBones(info->Joints());
        skin->SetSharedMaterials(rigid->SharedMaterials());
        // Destroyed only after its materials have been taken over; left in place, it would draw
        // the undeformed mesh alongside the skinned one.
        DestroyImmediate(rigid);
        ++skinned;
    }
    return skinned;
}

}  // namespace hearth
