// glTF models written by a fixture, loaded into templates.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/SceneObject.h"
#include "engine/Transform.h"
#include "engine/World.h"
#include "engine/render/Model.h"
#include "engine/render/Renderer.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// A house: a root node placed at (1, 2, 3) with a child "Mesh" holding a quad of two
// materials' worth of triangles (one primitive each) and extras; a second child "Chimney0".
struct GltfFixture {
    tinygltf::Model model;
    // The four corners of a 2 by 1 rectangle in the plane z = 0, listed counter-clockwise as seen
    // from +z.
    std::vector<float> positions{0, 0, 0, 2, 0, 0, 2, 1, 0, 0, 1, 0};
    // Two triangles sharing the diagonal from corner 0 to corner 2; each triple becomes a
    // primitive of its own through a separate accessor.
    std::vector<uint16_t> indices{0, 1, 2, 0, 2, 3};

    // Builds the model in memory with one buffer: 4 × 3 floats (48 bytes) of positions, then 6
    // two-byte indices (12 bytes), 60 bytes in all. Views, accessors, materials, meshes and nodes
    // refer to each other by their place in the model's vectors, so reordering one of those
    // vectors means changing the numbers that point into it.
    GltfFixture() {
        tinygltf::Buffer buffer;
        buffer.data.resize(positions.size() * 4 + indices.size() * 2);
        std::memcpy(buffer.data.data(), positions.data(), positions.size() * 4);
        std::memcpy(buffer.data.data() + positions.size() * 4, indices.data(), indices.size() * 2);
        model.buffers.push_back(buffer);
        tinygltf::BufferView pv;
        pv.buffer = 0;
        pv.byteLength = positions.size() * 4;
        pv.target = TINYGLTF_TARGET_ARRAY_BUFFER;
        tinygltf::BufferView iv;
        iv.buffer = 0;
        iv.byteOffset = positions.size() * 4;
        iv.byteLength = indices.size() * 2;
        iv.target = TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER;
        model.bufferViews = {pv, iv};
        tinygltf::Accessor pa;
        pa.bufferView = 0;
        pa.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        pa.count = 4;
        pa.type = TINYGLTF_TYPE_VEC3;
        // glTF requires the bounds on a position accessor; they have to agree with the corners in
        // `positions`.
        pa.minValues = {0, 0, 0};
        pa.maxValues = {2, 1, 0};
        tinygltf::Accessor first;  // the first triangle
        first.bufferView = 1;
        first.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        first.count = 3;
        first.type = TINYGLTF_TYPE_SCALAR;
        tinygltf::Accessor second = first;  // the second
        // Counted from the start of the index view, not of the buffer: three indices of 2 bytes
        // each are skipped.
        second.byteOffset = 6;
        model.accessors = {pa, first, second};
        tinygltf::Primitive p0;
        p0.attributes["POSITION"] = 0;
        p0.indices = 1;
        p0.material = 0;
        p0.mode = TINYGLTF_MODE_TRIANGLES;
        // The copy keeps the position accessor, so both primitives share all four vertices and
        // differ only in indices and material.
        tinygltf::Primitive p1 = p0;
        p1.indices = 2;
        p1.material = 1;
        tinygltf::Mesh mesh;
        mesh.name = "Quad";
        mesh.primitives = {p0, p1};
        model.meshes.push_back(mesh);
        tinygltf::Material wall, glow;
        wall.name = "Wall";
        wall.pbrMetallicRoughness.baseColorFactor = {0.5, 0.25, 1.0, 1.0};
        glow.name = "Window";
        glow.emissiveFactor = {1.0, 0.6, 0.2};
        model.materials = {wall, glow};
        tinygltf::Node root, meshNode, chimney;
        root.name = "House";
        root.translation = {1, 2, 3};
        // Places in `model.nodes`, filled further down: 1 is the mesh node, 2 the chimney.
        root.children = {1, 2};
        meshNode.name = "Mesh";
        meshNode.mesh = 0;
        tinygltf::Value::Object extras;
        extras["role"] = tinygltf::Value(std::string("mesh"));
        meshNode.extras = tinygltf::Value(extras);
        chimney.name = "Chimney0";
        chimney.translation = {0.5, 1, -0.25};
        model.nodes = {root, meshNode, chimney};
        tinygltf::Scene scene;
        scene.nodes = {0};
        model.scenes.push_back(scene);
        model.defaultScene = 0;
        model.asset.version = "2.0";
    }

    // The same as JSON text with the buffer embedded, or (`uri` not empty) naming its file.
    std::string Gltf(const std::string& uri = "") {
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&model, out, false, false);
        std::string text = out.str();
        if (!uri.empty()) {
            const size_t at = text.find("data:application/octet-stream;base64,");
            text.replace(at, text.find('"', at) - at, uri);
        }
        return text;
    }

    // Serialises the model as it stands at the call, so a test can damage `model` first and get
    // the damaged bytes. The last two arguments turn pretty printing off and the binary container
    // on.
    std::string Glb() {
        tinygltf::TinyGLTF writer;
        std::ostringstream out;
        writer.WriteGltfSceneToStream(&model, out, false, true);
        return out.str();
    }
};

// The size is passed along because binary data may hold zero bytes, which would end a C string
// early.
SceneObject* LoadBytes(const std::string& bytes, const std::string& name) {
    return LoadModelFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), name);
}

class ModelTest : public EngineTest {};

}  // namespace

TEST_F(ModelTest, AGltfLoadsWithItsHierarchyMaterialsAndBounds) {
    GltfFixture fixture;
    const std::string path = (DataDir() / "House.glb").string();
    {
        std::ofstream out(path, std::ios::binary);
        out << fixture.Glb();
    }
    SceneObject* root = LoadModel(path);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsTemplate());
    EXPECT_EQ(root->GetName(), "House");
    Transform* house = root->GetTransform()->Find("House");
    ASSERT_NE(house, nullptr);
    // z is negated into the engine's left-handed space.
    EXPECT_EQ(house->LocalPosition(), Vector3(1, 2, -3));
    Transform* mesh = root->GetTransform()->Find("House/Mesh");
    Transform* chimney = root->GetTransform()->Find("House/Chimney0");
    ASSERT_NE(mesh, nullptr);
    ASSERT_NE(chimney, nullptr);
    EXPECT_EQ(chimney->LocalPosition(), Vector3(0.5f, 1, 0.25f));
    EXPECT_EQ(house->GetChild(0), mesh);  // node order kept
    auto* filter = mesh->GetSceneObject()->GetComponent<MeshFilter>();
    auto* renderer = mesh->GetSceneObject()->GetComponent<MeshRenderer>();
    ASSERT_NE(filter, nullptr);
    ASSERT_NE(renderer, nullptr);
    const Mesh& m = *filter->SharedMesh();
    EXPECT_EQ(m.SubMeshCount(), 2);
    EXPECT_EQ(m.GetBounds().Min(), Vector3(0, 0, 0));
    EXPECT_EQ(m.GetBounds().Max(), Vector3(2, 1, 0));
    // The quad faced +z (towards a glTF viewer); re-wound, it faces -z, the engine's viewer.
    for (int s = 0; s < 2; ++s) {
        const auto& t = m.GetTriangles(s);
        ASSERT_EQ(t.size(), 3u);
        Vector3 n = glm::cross(m.Vertices()[t[1]] - m.Vertices()[t[0]], m.Vertices()[t[2]] - m.Vertices()[t[0]]);
        EXPECT_LT(n.z, 0);
    }
    // Materials: linear factors become sRGB colours; emission turns the keyword on.
    ASSERT_EQ(renderer->SharedMaterials().size(), 2u);
    Color wall = renderer->SharedMaterials()[0]->GetColor();
    auto srgb = [](float v) { return 1.055f * std::pow(v, 1 / 2.4f) - 0.055f; };
    EXPECT_NEAR(wall.r, srgb(0.5f), 1e-3f);
    EXPECT_NEAR(wall.g, srgb(0.25f), 1e-3f);
    EXPECT_EQ(renderer->SharedMaterials()[0]->GetName(), "Wall");
    EXPECT_TRUE(renderer->SharedMaterials()[1]->IsKeywordEnabled("_EMISSION"));
    EXPECT_NEAR(renderer->SharedMaterials()[1]->GetColor("_EmissionColor").g, srgb(0.6f), 1e-3f);
    // Extras travel as JSON text.
    auto* node = mesh->GetSceneObject()->GetComponent<ModelNode>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Extras(), "{\"role\":\"mesh\"}");
    // The template makes live copies.
    SceneObject* copy = Instantiate(*root);
    EXPECT_FALSE(copy->IsTemplate());
    EXPECT_NE(copy->GetTransform()->Find("House/Mesh")->GetSceneObject()->GetComponent<MeshRenderer>(), nullptr);
}

TEST_F(ModelTest, ADamagedOrMissingModelIsRefusedWithTheLogLine) {
    GltfFixture fixture;
    const std::string glb = fixture.Glb();
    struct Case {
        std::string name;
        std::string bytes;
        std::string why;  // part of the error line
    };
    std::vector<Case> cases;
    cases.push_back({"cut", glb.substr(0, glb.size() / 2), ""});
    cases.push_back({"empty", "", "no data"});
    cases.push_back({"garbage", std::string(64, '\x7f'), ""});
    {
        GltfFixture bad;  // an index past the vertices
        const uint16_t nine = 9;
        std::memcpy(bad.model.buffers[0].data.data() + bad.positions.size() * 4 + 2 * 2, &nine, 2);
        cases.push_back({"bad index", bad.Glb(), "an index is out of range"});
    }
    {
        GltfFixture bad;  // an accessor longer than its buffer
        bad.model.accessors[0].count = 20;  // fewer than the buffer has bytes, more than fit
        cases.push_back({"long accessor", bad.Glb(), "reaches past"});
    }
    {
        GltfFixture bad;  // so many elements that the range check would overflow into a small number
        bad.model.accessors[0].count = size_t{1} << 62;
        cases.push_back({"overflowing accessor", bad.Glb(), "counts more elements"});
    }
    {
        GltfFixture bad;  // a node that is its own child
        bad.model.nodes[1].children = {0};
        cases.push_back({"cycle", bad.Glb(), ""});
    }
    for (const Case& c : cases) {
        Logs().Clear();
        EXPECT_EQ(LoadBytes(c.bytes, c.name), nullptr) << c.name;
        auto errors = Logs().Texts(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind("Model cannot be loaded: " + c.name, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
    }
    Logs().Clear();
    EXPECT_EQ(LoadModel((DataDir() / "none.glb").string()), nullptr);
    EXPECT_EQ(Logs().Count(LogLevel::Error), 1);
    // Nothing half-built stays among the templates.
    EXPECT_EQ(World::Get().FindObjectsOfType<MeshRenderer>().size(), 0u);
}

namespace {

bool ErrorMentions(const LogCapture& logs, const std::string& part) {
    for (const std::string& e : logs.Texts(LogLevel::Error))
        if (e.find(part) != std::string::npos) return true;
    return false;
}

// Appends bytes to the fixture's buffer as a new view and an accessor over it; the accessor's
// index.
int AddAccessor(GltfFixture& f, const void* bytes, size_t size, int componentType, int type, size_t count) {
    auto& data = f.model.buffers[0].data;
    while (data.size() % 4) data.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = data.size();
    view.byteLength = size;
    data.insert(data.end(), static_cast<const unsigned char*>(bytes), static_cast<const unsigned char*>(bytes) + size);
    f.model.bufferViews.push_back(view);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(f.model.bufferViews.size() - 1);
    a.componentType = componentType;
    a.type = type;
    a.count = count;
    f.model.accessors.push_back(a);
    return static_cast<int>(f.model.accessors.size() - 1);
}

// The fixture's quad skinned to a skin of two joints ("House" and "Chimney0"), every vertex
// bound fully to joint `joint`.
void Skin(GltfFixture& f, uint8_t joint) {
    const uint8_t joints[16] = {joint, 0, 0, 0, joint, 0, 0, 0, joint, 0, 0, 0, joint, 0, 0, 0};
    const float weights[16] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    const int j = AddAccessor(f, joints, sizeof joints, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, 4);
    const int w = AddAccessor(f, weights, sizeof weights, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, 4);
    for (auto& p : f.model.meshes[0].primitives) {
        p.attributes["JOINTS_0"] = j;
        p.attributes["WEIGHTS_0"] = w;
    }
    tinygltf::Skin skin;
    skin.joints = {0, 2};
    f.model.skins.push_back(skin);
    f.model.nodes[1].skin = 0;
}

}  // namespace

// Files made to crash the loader or make it read outside its buffers: each is refused with
// one error line naming what is wrong, and nothing of it stays behind.
TEST_F(ModelTest, HostileModelsAreRefusedWithoutReadingOutsideTheirBuffers) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string why;
    };
    std::vector<Case> cases;
    for (int missing : {999, -1}) {
        GltfFixture bad;
        bad.model.meshes[0].primitives[0].attributes["COLOR_0"] = missing;
        cases.push_back({"colour " + std::to_string(missing), bad.Glb(), "COLOR_0 names a missing accessor"});
    }
    {
        GltfFixture bad;  // offsets whose sum wraps round past 2^64 to 8 bytes into the buffer
        bad.model.bufferViews[0].byteOffset = 16;
        bad.model.bufferViews[0].byteLength = 32;
        bad.model.accessors[0].byteOffset = 12345;  // written as 2^64 - 8 below
        bad.model.accessors[0].count = 1;
        std::string text = bad.Gltf();
        const size_t at = text.find("12345");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 5, "18446744073709551608");
        cases.push_back({"wrapping offsets", text, "reaches past its buffer"});
    }
    {
        GltfFixture bad;  // an embedded image whose view runs 64 kB past the buffer's end
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = 8;
        view.byteLength = 65536;
        bad.model.bufferViews.push_back(view);
        tinygltf::Image image;
        image.bufferView = static_cast<int>(bad.model.bufferViews.size() - 1);
        image.mimeType = "image/png";
        bad.model.images.push_back(image);
        cases.push_back({"long image", bad.Glb(), "image 0's buffer view reaches past its buffer"});
    }
    {
        GltfFixture bad;  // a joint past the skin's two
        Skin(bad, 5);
        cases.push_back({"joint past skin", bad.Glb(), "a joint index is past the 2 joints of its skin"});
    }
    // 20,000 nested arrays: refused before a recursive parser sees them.
    cases.push_back({"nested", R"({"asset":{"version":"2.0"},"extras":)" + std::string(20000, '[') + std::string(20000, ']') + "}",
                     "nests deeper than"});
    for (const Case& c : cases) {
        Logs().Clear();
        EXPECT_EQ(LoadBytes(c.bytes, c.name), nullptr) << c.name;
        auto errors = Logs().Texts(LogLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0].rfind("Model cannot be loaded: " + c.name, 0), 0u) << errors[0];
        EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
    }
    EXPECT_EQ(World::Get().FindObjectsOfType<MeshRenderer>().size(), 0u);

    // Joints within the skin load, bound to it.
    GltfFixture good;
    Skin(good, 1);
    SceneObject* root = LoadBytes(good.Glb(), "skinned");
    ASSERT_NE(root, nullptr);
    auto* node = root->GetTransform()->Find("House/Mesh")->GetSceneObject()->GetComponent<ModelNode>();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->Joints().size(), 2u);
}

// A .gltf reads its buffers from its own folder, and never from outside it: not through "../",
// an absolute path or a link that leads out.
TEST_F(ModelTest, AModelReadsExternalFilesOnlyFromItsOwnFolder) {
    GltfFixture fixture;
    const auto& bytes = fixture.model.buffers[0].data;
    const std::filesystem::path folder = DataDir() / "models";
    std::filesystem::create_directories(folder);
    for (const auto& path : {folder / "house.bin", DataDir() / "secret.bin"}) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::create_symlink(DataDir() / "secret.bin", folder / "link.bin");
    auto write = [&](const std::string& uri) {
        const std::filesystem::path path = folder / "house.gltf";
        std::ofstream(path) << GltfFixture().Gltf(uri);
        return path.string();
    };
    Logs().Clear();
    SceneObject* inside = LoadModel(write("house.bin"));
    ASSERT_NE(inside, nullptr) << (Logs().Texts(LogLevel::Error).empty() ? "" : Logs().Texts(LogLevel::Error)[0]);
    for (const std::string& uri : std::vector<std::string>{"../secret.bin", (DataDir() / "secret.bin").string(), "link.bin"}) {
        Logs().Clear();
        EXPECT_EQ(LoadModel(write(uri)), nullptr) << uri;
        EXPECT_TRUE(ErrorMentions(Logs(), "leaves the model's folder")) << uri;
    }
    // From memory there is no folder: no external file at all.
    Logs().Clear();
    EXPECT_EQ(LoadBytes(GltfFixture().Gltf("house.bin"), "memory"), nullptr);
    EXPECT_TRUE(ErrorMentions(Logs(), "cannot refer to the file house.bin"));
}
