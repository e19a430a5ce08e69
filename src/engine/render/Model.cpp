#include "engine/render/Model.h"

#include <tiny_gltf.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/GltfRead.h"
#include "engine/render/Mesh.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace hearth {

namespace {

// Encodes linear colour as sRGB, channel by channel; alpha is not a light value and passes
// through. Negative input becomes 0, but nothing is capped above, so a bright emissive value stays
// above 1. For example 0.002 takes the straight part and gives 0.0258, while 0.5 takes the power
// curve and gives about 0.735.
Color ToSrgb(double r, double g, double b, double a) {
    auto f = [](double v) {
        return static_cast<float>(v <= 0.0031308 ? std::max(v, 0.0) * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055);
    };
    return Color(f(r), f(g), f(b), static_cast<float>(a));
}

// Collects what DecodeImage produces during the parse. The key is the glTF image index, the same
// number a texture's source holds, so materials can look their texture up directly. The name is
// only a prefix for texture names, as in "crate#0".
struct Images {
    std::map<int, Texture2DPtr> decoded;
    std::string name;
};

// tinygltf hands every image's bytes here; they are decoded once into textures.
bool DecodeImage(tinygltf::Image* image, const int index, std::string* err, std::string*, int, int,
                 const unsigned char* bytes, int size, void* user) {
    // This is the pointer Load gave to SetImageLoader, so the Images object has to live until the
    // parse is over.
    auto* images = static_cast<Images*>(user);
    if (!bytes || size <= 0) {
        // Messages are appended, because tinygltf and earlier images may already have written to
        // the same string.
        if (err) *err += "image " + std::to_string(index) + " is empty; ";
        return false;
    }
    Texture2DPtr t = Texture2D::LoadFromMemory(bytes, static_cast<size_t>(size), images->name + "#" + std::to_string(index));
    if (!t) {
        if (err) *err += "image " + std::to_string(index) + " is not a PNG or JPEG; ";
        return false;
    }
    images->decoded[index] = t;
    // Only the size and channel count go back to tinygltf; the pixels stay in the texture, which
    // is where MakeMaterial takes them from.
    image->width = t->Width();
    image->height = t->Height();
    image->component = 4;
    return true;
}

using gltf::ReadFloats;
using gltf::ReadIndices;

struct Loader {
    const tinygltf::Model& model;
    Images& images;
    std::string name;
    std::vector<MaterialPtr> materials;
    std::vector<MeshPtr> meshes;
    // For each mesh, one glTF material index per sub-mesh, in sub-mesh order; an index outside the
    // material list means the default material.
    std::vector<std::vector<int>> meshMaterials;
    // Indexed by glTF node number; an entry stays null while its node has not been placed, and for
    // good if the scene never reaches it.
    std::vector<SceneObject*> nodes;

    // Translates a metallic-roughness material to the Standard shader. Colour factors are linear
    // in glTF and go through ToSrgb.
    MaterialPtr MakeMaterial(const tinygltf::Material& gm) {
        auto mat = std::make_shared<Material>(Shader::Find("Standard"));
        mat->SetName(gm.name.empty() ? "Material" : gm.name);
        const auto& pbr = gm.pbrMetallicRoughness;
        if (pbr.baseColorFactor.size() == 4)
            mat->SetColor(ToSrgb(pbr.baseColorFactor[0], pbr.baseColorFactor[1], pbr.baseColorFactor[2], pbr.baseColorFactor[3]));
        mat->SetFloat(Material::ID_METALLIC, static_cast<float>(pbr.metallicFactor));
        // Glossiness is the opposite of roughness: roughness 0.3 gives 0.7.
        mat->SetFloat(Material::ID_GLOSSINESS, static_cast<float>(1.0 - pbr.roughnessFactor));
        int ti = pbr.baseColorTexture.index;
        if (ti >= 0 && static_cast<size_t>(ti) < model.textures.size()) {
            int source = model.textures[static_cast<size_t>(ti)].source;
            // A texture whose image was not decoded is left out, and the material still loads with
            // its plain colour.
            if (auto it = images.decoded.find(source); it != images.decoded.end()) mat->SetMainTexture(it->second);
        }
        // The keyword is switched on only if some channel is above 0, so materials with a black
        // emissive factor stay without emission.
        if (gm.emissiveFactor.size() == 3 && (gm.emissiveFactor[0] > 0 || gm.emissiveFactor[1] > 0 || gm.emissiveFactor[2] > 0)) {
            mat->SetColor(Material::ID_EMISSION_COLOR, ToSrgb(gm.emissiveFactor[0], gm.emissiveFactor[1], gm.emissiveFactor[2], 1));
            mat->EnableKeyword("_EMISSION");
        }
        // Any other mode, including OPAQUE, keeps the blend state the material was created with.
        if (gm.alphaMode == "BLEND") {
            mat->ApplyBlendMode(BlendMode::Fade);
        } else if (gm.alphaMode == "MASK") {
            mat->ApplyBlendMode(BlendMode::Cutout);
            mat->SetFloat(Material::ID_CUTOFF, static_cast<float>(gm.alphaCutoff));
        }
        if (gm.doubleSided) mat->SetInt(Material::ID_CULL, 0);
        return mat;
    }

    MeshPtr MakeMesh(const tinygltf::Mesh& gm, std::vector<int>& mats, std::string& why) {
        auto mesh = std::make_shared<Mesh>(gm.name.empty() ? "Mesh" : gm.name);
        std::vector<Vector3> pos, nrm;
        std::vector<Vector2> uv;
        std::vector<Color> col;
        std::vector<BoneWeight> bones;
        std::vector<std::vector<uint32_t>> subs;
        std::vector<MeshTopology> topo;
        bool anyNormals = false, anyUv = false, anyColor = false, anySkin = false;
        for (const auto& prim : gm.primitives) {
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_LINE && prim.mode != -1) continue;
            auto pit = prim.attributes.find("POSITION");
            if (pit == prim.attributes.end()) continue;
            std::vector<float> p, n, t, c, j, w;
            if (!ReadFloats(model, pit->second, 3, p, why)) return nullptr;
            const size_t count = p.size() / 3;
            const uint32_t base = static_cast<uint32_t>(pos.size());
            auto read = [&](const char* attr, int comps, std::vector<float>& out) {
                auto it = prim.attributes.find(attr);
                if (it == prim.attributes.end()) return true;
                if (!ReadFloats(model, it->second, comps, out, why)) return false;
                if (out.size() / static_cast<size_t>(comps) != count) {
                    why = std::string(attr) + " has another vertex count than POSITION";
                    return false;
                }
                return true;
            };
            if (!read("NORMAL", 3, n) || !read("TEXCOORD_0", 2, t) || !read("JOINTS_0", 4, j) || !read("WEIGHTS_0", 4, w))
                return nullptr;
            auto cit = prim.attributes.find("COLOR_0");
            if (cit != prim.attributes.end()) {
                if (cit->second < 0 || static_cast<size_t>(cit->second) >= model.accessors.size()) {
                    why = "COLOR_0 names a missing accessor";
                    return nullptr;
                }
                int comps = model.accessors[static_cast<size_t>(cit->second)].type == TINYGLTF_TYPE_VEC4 ? 4 : 3;
                if (!read("COLOR_0", comps, c)) return nullptr;
                if (comps == 3) {
                    std::vector<float> c4;
                    for (size_t i = 0; i < count; ++i) c4.insert(c4.end(), {c[i * 3], c[i * 3 + 1], c[i * 3 + 2], 1.0f});
                    c = std::move(c4);
                }
            }
            // Joint indices are whole numbers that fit a byte; whether they fit the skin's
            // joints is checked once the skins are known.
            for (float x : j)
                if (x < 0 || x > 255 || x != std::floor(x)) {
                    why = "a joint index is not a whole number from 0 to 255";
                    return nullptr;
                }
            anyNormals |= !n.empty();
            anyUv |= !t.empty();
            anyColor |= !c.empty();
            anySkin |= !j.empty() && !w.empty();
            for (size_t i = 0; i < count; ++i) {
                pos.emplace_back(p[i * 3], p[i * 3 + 1], -p[i * 3 + 2]);
                nrm.push_back(n.empty() ? Vector3(0, 1, 0) : Vector3(n[i * 3], n[i * 3 + 1], -n[i * 3 + 2]));
                uv.push_back(t.empty() ? Vector2(0) : Vector2(t[i * 2], 1.0f - t[i * 2 + 1]));
                // Vertex colours in glTF are linear.
                col.push_back(c.empty() ? Colors::White : ToSrgb(c[i * 4], c[i * 4 + 1], c[i * 4 + 2], c[i * 4 + 3]));
                BoneWeight bw;
                if (!j.empty() && !w.empty()) {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k) {
                        // A slot of no weight names no joint: it reads the first.
                        const float wk = w[i * 4 + static_cast<size_t>(k)];
                        bw.index[static_cast<size_t>(k)] = wk != 0 ? static_cast<uint8_t>(j[i * 4 + static_cast<size_t>(k)]) : 0;
                        bw.weight[static_cast<size_t>(k)] = w[i * 4 + static_cast<size_t>(k)];
                        sum += w[i * 4 + static_cast<size_t>(k)];
                    }
                    if (sum > 0)
                        for (float& x : bw.weight) x /= sum;
                }
                bones.push_back(bw);
            }
            std::vector<uint32_t> idx;
            if (prim.indices >= 0) {
                if (!ReadIndices(model, prim.indices, idx, why)) return nullptr;
            } else {
                for (uint32_t i = 0; i < count; ++i) idx.push_back(i);
            }
            for (uint32_t& i : idx) {
                if (i >= count) {
                    why = "an index is out of range of its primitive";
                    return nullptr;
                }
                i += base;
            }
            const bool lines = prim.mode == TINYGLTF_MODE_LINE;
            if (!lines) {
                if (idx.size() % 3 != 0) {
                    why = "a triangle list's length is not a multiple of 3";
                    return nullptr;
                }
                // Negating z mirrors the model: turn every triangle round.
                for (size_t k = 0; k + 2 < idx.size(); k += 3) std::swap(idx[k + 1], idx[k + 2]);
            }
            subs.push_back(std::move(idx));
            topo.push_back(lines ? MeshTopology::Lines : MeshTopology::Triangles);
            mats.push_back(prim.material);
        }
        if (subs.empty()) {
            why = "mesh '" + gm.name + "' has no triangles";
            return nullptr;
        }
        mesh->SetVertices(std::move(pos));
        if (anyNormals) mesh->SetNormals(std::move(nrm));
        if (anyUv) mesh->SetUVs(std::move(uv));
        if (anyColor) mesh->SetColors(std::move(col));
        if (anySkin) mesh->SetBoneWeights(std::move(bones));
        for (size_t s = 0; s < subs.size(); ++s) mesh->SetIndices(std::move(subs[s]), topo[s], static_cast<int>(s));
        mesh->RecalculateBounds();
        if (!anyNormals) mesh->RecalculateNormals();
        return mesh;
    }

    bool Build(SceneObject*& root, std::string& why) {
        for (const auto& gm : model.materials) materials.push_back(MakeMaterial(gm));
        meshMaterials.resize(model.meshes.size());
        for (size_t i = 0; i < model.meshes.size(); ++i) {
            MeshPtr mesh = MakeMesh(model.meshes[i], meshMaterials[i], why);
            if (!mesh) return false;
            meshes.push_back(mesh);
        }
        root = SceneObject::CreateTemplate(name);
        nodes.assign(model.nodes.size(), nullptr);
        int scene = model.defaultScene >= 0 ? model.defaultScene : 0;
        std::vector<int> top;
        if (static_cast<size_t>(scene) < model.scenes.size())
            top = model.scenes[static_cast<size_t>(scene)].nodes;
        else
            for (size_t i = 0; i < model.nodes.size(); ++i) top.push_back(static_cast<int>(i));
        std::vector<bool> visiting(model.nodes.size(), false);
        for (int n : top)
            if (!MakeNode(n, root, visiting, 0, why)) return false;
        // Skins, now that every joint object exists.
        for (size_t i = 0; i < model.nodes.size(); ++i) {
            const auto& gn = model.nodes[i];
            if (gn.skin < 0 || !nodes[i] || static_cast<size_t>(gn.skin) >= model.skins.size()) continue;
            const auto& skin = model.skins[static_cast<size_t>(gn.skin)];
            std::vector<Ref<Transform>> joints;
            for (int j : skin.joints)
                joints.emplace_back(j >= 0 && static_cast<size_t>(j) < nodes.size() && nodes[static_cast<size_t>(j)]
                                        ? nodes[static_cast<size_t>(j)]->GetTransform()
                                        : nullptr);
            // A bone index past the skin's joints would read past the bone matrices when drawn.
            if (gn.mesh >= 0 && static_cast<size_t>(gn.mesh) < meshes.size()) {
                for (const BoneWeight& w : meshes[static_cast<size_t>(gn.mesh)]->BoneWeights())
                    for (size_t k = 0; k < 4; ++k)
                        if (w.index[k] >= skin.joints.size()) {
                            why = "a joint index is past the " + std::to_string(skin.joints.size()) + " joints of its skin";
                            return false;
                        }
            }
            auto* info = nodes[i]->GetComponent<ModelNode>();
            if (!info) info = nodes[i]->AddComponent<ModelNode>();
            info->SetJoints(std::move(joints));
            if (skin.inverseBindMatrices >= 0 && gn.mesh >= 0) {
                std::vector<float> f;
                if (!ReadFloats(model, skin.inverseBindMatrices, 16, f, why)) return false;
                std::vector<Matrix4> poses;
                const Matrix4 s = glm::scale(Matrix4(1), Vector3(1, 1, -1));
                for (size_t k = 0; k + 16 <= f.size(); k += 16) {
                    Matrix4 mtx;
                    std::memcpy(&mtx[0][0], &f[k], 64);
                    poses.push_back(s * mtx * s);
                }
                meshes[static_cast<size_t>(gn.mesh)]->SetBindPoses(std::move(poses));
            }
        }
        return true;
    }

    // Creates the object for one node under the given parent, sets its transform, extras and mesh,
    // then recurses into the children. Returns false with why set on a bad index or a cycle; what
    // was built so far hangs below the root and is destroyed with it.
    bool MakeNode(int index, SceneObject* parent, std::vector<bool>& visiting, int depth, std::string& why) {
        if (index < 0 || static_cast<size_t>(index) >= model.nodes.size()) {
            why = "a node index is out of range";
            return false;
        }
        // This test must precede the one for placed nodes: a node on the current path is also
        // recorded in nodes, so a cycle would otherwise pass as a harmless repeat. The depth limit
        // bounds the recursion for very deep trees.
        if (visiting[static_cast<size_t>(index)] || depth > 256) {
            why = "the node hierarchy has a cycle";
            return false;
        }
        if (nodes[static_cast<size_t>(index)]) return true;  // a node listed twice stays where it first went
        visiting[static_cast<size_t>(index)] = true;
        const auto& gn = model.nodes[static_cast<size_t>(index)];
        SceneObject* o = SceneObject::CreateTemplate(gn.name.empty() ? "Node" + std::to_string(index) : gn.name);
        o->GetTransform()->SetParent(parent->GetTransform(), false);
        nodes[static_cast<size_t>(index)] = o;
        Transform* t = o->GetTransform();
        // tinygltf leaves the matrix empty if the node gives translation, rotation and scale
        // separately.
        if (gn.matrix.size() == 16) {
            Matrix4 m;
            // Values 12 to 14 land in m[3], the translation column.
            for (int k = 0; k < 16; ++k) m[k / 4][k % 4] = static_cast<float>(gn.matrix[static_cast<size_t>(k)]);
            const Matrix4 s = glm::scale(Matrix4(1), Vector3(1, 1, -1));
            m = s * m * s;
            Vector3 translation(m[3]);
            // Each column's length is the scale along that axis: a column (0, 2, 0) means scale 2
            // and direction (0, 1, 0).
            Vector3 scale(glm::length(Vector3(m[0])), glm::length(Vector3(m[1])), glm::length(Vector3(m[2])));
            // The scale is divided out because quat_cast expects unit columns; the tiny minimum
            // prevents division by zero on a flattened axis.
            const Vector3 c0 = Vector3(m[0]) / std::max(scale.x, 1e-12f);
            const Vector3 c1 = Vector3(m[1]) / std::max(scale.y, 1e-12f);
            const Vector3 c2 = Vector3(m[2]) / std::max(scale.z, 1e-12f);
            const glm::mat3 r{c0, c1, c2};
            t->SetLocalPosition(translation);
            t->SetLocalRotation(glm::quat_cast(r));
            t->SetLocalScale(scale);
        } else {
            if (gn.translation.size() == 3)
                t->SetLocalPosition(Vector3(static_cast<float>(gn.translation[0]), static_cast<float>(gn.translation[1]),
                                            -static_cast<float>(gn.translation[2])));
            // glTF stores x, y, z, w while the constructor takes w first. Mirroring z reverses
            // turns about x and y but not about z, so a quarter turn about y, with y = 0.707,
            // becomes y = -0.707.
            if (gn.rotation.size() == 4)
                t->SetLocalRotation(Quaternion(static_cast<float>(gn.rotation[3]), -static_cast<float>(gn.rotation[0]),
                                               -static_cast<float>(gn.rotation[1]), static_cast<float>(gn.rotation[2])));
            // Scale has no direction, so it is not affected by the mirroring.
            if (gn.scale.size() == 3)
                t->SetLocalScale(Vector3(static_cast<float>(gn.scale[0]), static_cast<float>(gn.scale[1]),
                                         static_cast<float>(gn.scale[2])));
        }
        // Only objects and arrays are kept; a bare number or string as extras is ignored.
        if (gn.extras.IsObject() || gn.extras.IsArray()) {
            std::string text;
            // tinygltf keeps extras as values; serialise them back to JSON text.
            text = ValueToJson(gn.extras);
            o->AddComponent<ModelNode>()->SetExtras(std::move(text));
        }
        if (gn.mesh >= 0) {
            if (static_cast<size_t>(gn.mesh) >= meshes.size()) {
                why = "a node's mesh index is out of range";
                return false;
            }
            // Nodes that name the same glTF mesh share one Mesh object.
            o->AddComponent<MeshFilter>()->SetSharedMesh(meshes[static_cast<size_t>(gn.mesh)]);
            auto* r = o->AddComponent<MeshRenderer>();
            std::vector<MaterialPtr> mats;
            // Gives one material per sub-mesh in the same order, filling gaps with the default so
            // that later entries do not shift.
            for (int mi : meshMaterials[static_cast<size_t>(gn.mesh)]) {
                if (mi >= 0 && static_cast<size_t>(mi) < materials.size())
                    mats.push_back(materials[static_cast<size_t>(mi)]);
                else
                    mats.push_back(DefaultMaterial());
            }
            r->SetSharedMaterials(std::move(mats));
        }
        for (int child : gn.children)
            if (!MakeNode(child, o, visiting, depth + 1, why)) return false;
        // The flag means "on the path from the root to here", not "seen", so it is cleared on the
        // way out.
        visiting[static_cast<size_t>(index)] = false;
        return true;
    }

    // Made on first need and then shared by every primitive of this model that has no valid
    // material.
    MaterialPtr _default;
    MaterialPtr DefaultMaterial() {
        if (!_default) {
            _default = std::make_shared<Material>(Shader::Find("Standard"));
            _default->SetName("Default");
        }
        return _default;
    }

    // Writes a tinygltf value as compact JSON, calling itself for array items and object members.
    // Kinds without a JSON form become null.
    static std::string ValueToJson(const tinygltf::Value& v) {
        switch (v.Type()) {
            case tinygltf::NULL_TYPE: return "null";
            case tinygltf::BOOL_TYPE: return v.Get<bool>() ? "true" : "false";
            case tinygltf::INT_TYPE: return std::to_string(v.Get<int>());
            case tinygltf::REAL_TYPE: {
                char buf[64];
                // Nine significant digits are kept, so 3.14159265358979 is written as 3.14159265.
                std::snprintf(buf, sizeof buf, "%.9g", v.Get<double>());
                return buf;
            }
            case tinygltf::STRING_TYPE: {
                std::string out = "\"";
                for (char c : v.Get<std::string>()) {
                    if (c == '"' || c == '\\') {
                        out += '\\';
                        out += c;
                    } else if (static_cast<unsigned char>(c) < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += c;
                    }
                }
                return out + "\"";
            }
            case tinygltf::ARRAY_TYPE: {
                std::string out = "[";
                for (size_t i = 0; i < v.ArrayLen(); ++i) out += (i ? "," : "") + ValueToJson(v.Get(static_cast<int>(i)));
                return out + "]";
            }
            case tinygltf::OBJECT_TYPE: {
                std::string out = "{";
                bool first = true;
                for (const auto& key : v.Keys()) {
                    // The key is wrapped in a Value so that it gets the same quoting and escaping
                    // as any string.
                    out += (first ? "" : ",") + ValueToJson(tinygltf::Value(key)) + ":" + ValueToJson(v.Get(key));
                    first = false;
                }
                return out + "}";
            }
            default: return "null";
        }
    }
};

}  // namespace

struct DecodedModel {
    std::string name;
    std::string error;  // empty when the parse succeeded
    mutable Images images;
    tinygltf::Model model;
};

namespace {

void Decode(DecodedModel& out, const unsigned char* data, size_t size, const std::string& name, const std::string& folder) {
    out.name = name;
    out.images.name = name;
    std::string why;
    if (!gltf::ParseModel(data, size, folder, out.model, why, DecodeImage, &out.images))
        out.error = "Model cannot be loaded: " + name + (why.empty() ? "" : " (" + why + ")");
}

SceneObject* Load(const unsigned char* data, size_t size, const std::string& name, const std::string& folder) {
    DecodedModel decoded;
    Decode(decoded, data, size, name, folder);
    return BuildModel(decoded);
}

// Reads a model file: its bytes, its name (the file name without extension) and its folder.
bool ReadModelFile(const std::string& path, std::vector<unsigned char>& bytes, std::string& name, std::string& base,
                   std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "Model cannot be loaded: " + path + " (the file cannot be read)";
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (bytes.size() > 0x7fffffffu) {
        error = "Model cannot be loaded: " + path + " (the file is too large)";
        return false;
    }
    // External buffers and images are read from the model's own folder only.
    base = ".";
    if (auto slash = path.find_last_of('/'); slash != std::string::npos) base = slash == 0 ? "/" : path.substr(0, slash);
    name = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos) name = name.substr(0, dot);
    return true;
}

}  // namespace

SceneObject* LoadModel(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::string name, base, error;
    if (!ReadModelFile(path, bytes, name, base, error)) {
        Log::Error(error);
        return nullptr;
    }
    return Load(bytes.data(), bytes.size(), name, base);
}

std::shared_ptr<DecodedModel> DecodeModelFile(const std::string& path) {
    auto decoded = std::make_shared<DecodedModel>();
    std::vector<unsigned char> bytes;
    std::string base;
    if (!ReadModelFile(path, bytes, decoded->name, base, decoded->error)) return decoded;
    Decode(*decoded, bytes.data(), bytes.size(), decoded->name, base);
    return decoded;
}

SceneObject* BuildModel(const DecodedModel& decoded) {
    if (!decoded.error.empty()) {
        Log::Error(decoded.error);
        return nullptr;
    }
    Loader loader{decoded.model, decoded.images, decoded.name};
    SceneObject* root = nullptr;
    std::string why;
    if (!loader.Build(root, why)) {
        Log::Error("Model cannot be loaded: " + decoded.name + " (" + why + ")");
        if (root) World::Get().DestroyImmediate(root);
        return nullptr;
    }
    return root;
}

SceneObject* LoadModelFromMemory(const unsigned char* data, size_t size, const std::string& name) {
    // Checked here because Load reads from the pointer without testing it.
    if (!data || size == 0) {
        Log::Error("Model cannot be loaded: " + name + " (no data)");
        return nullptr;
    }
    return Load(data, size, name, "");
}

}  // namespace hearth
