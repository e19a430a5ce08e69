// The generated models: every file is a well-formed binary glTF whose accessors stay inside
// their buffer and whose triangles index existing vertices, and each model carries the nodes
// the game's scene builders look for (chimneys with their trigger, Santa's hand, the legs).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GeneratedAssets.h"

namespace {

using nlohmann::json;

// The build writes the models to <build>/assets/models; the test program lives in <build>/tests.
std::filesystem::path GeneratedModels() {
    // An empty path is passed on as it is. Appending to it would give the relative folder
    // "models", and SetUp could no longer tell that there are no assets.
    auto assets = hearth::testing::GeneratedAssets();
    return assets.empty() ? assets : assets / "models";
}

// doc is the parsed JSON chunk and bin the payload of the BIN chunk, so a byteOffset in doc counts
// from the start of bin.
struct Glb {
    json doc;
    std::vector<std::uint8_t> bin;
};

// Copying the bytes avoids a misaligned read. They are taken in the host's order, which fits the
// little-endian format on little-endian machines. The caller must make sure that four bytes exist
// at this offset.
std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// Reads a .glb, failing the test with the reason when it is malformed.
bool ReadGlb(const std::filesystem::path& path, Glb& out) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // 28 bytes are the 12-byte file header plus two 8-byte chunk headers, the least a file with
    // both chunks can have. The comma makes false the returned value after the failure is
    // recorded.
    if (bytes.size() < 28) return ADD_FAILURE() << path << " is too short", false;
    // Wrong header fields are recorded but reading goes on, so one run can report several of them.
    EXPECT_EQ(U32(bytes, 0), 0x46546C67u) << "magic";
    EXPECT_EQ(U32(bytes, 4), 2u) << "version";
    EXPECT_EQ(U32(bytes, 8), bytes.size()) << "length";
    std::uint32_t jsonLength = U32(bytes, 12);
    EXPECT_EQ(U32(bytes, 16), 0x4E4F534Au) << "JSON chunk";
    if (20 + jsonLength + 8 > bytes.size()) return ADD_FAILURE() << "chunks overrun the file", false;
    out.doc = json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    // The JSON text starts at 20, after the file header and its own chunk header. With 100 bytes
    // of JSON the BIN header is at 120 and its data at 128.
    size_t binAt = 20 + jsonLength;
    std::uint32_t binLength = U32(bytes, binAt);
    EXPECT_EQ(U32(bytes, binAt + 4), 0x004E4942u) << "BIN chunk";
    if (binAt + 8 + binLength > bytes.size()) return ADD_FAILURE() << "BIN overruns the file", false;
    out.bin.assign(bytes.begin() + static_cast<long>(binAt) + 8, bytes.begin() + static_cast<long>(binAt + 8 + binLength));
    return true;
}

// Bytes per component for the glTF type codes: 4 for float and 32-bit unsigned, 2 for 16-bit
// unsigned; any other code counts as 1.
size_t ComponentSize(int type) { return type == 5126 || type == 5125 ? 4 : type == 5123 ? 2 : 1; }
// Anything but the three vector names, such as SCALAR, counts as one component.
size_t Components(const std::string& type) { return type == "VEC3" ? 3 : type == "VEC2" ? 2 : type == "VEC4" ? 4 : 1; }

class ModelFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = GeneratedModels();
        // House0.glb stands for the whole set: without it the tests are skipped rather than
        // failed, so a build that has not generated the models still passes.
        if (folder.empty() || !std::filesystem::exists(folder / "House0.glb"))
            GTEST_SKIP() << "the models have not been generated in " << folder;
    }
    // Nodes are copied out by name. If two share a name the later one wins, and nodes without a
    // name all land under the empty string.
    std::map<std::string, json> NodesByName(const Glb& g) {
        std::map<std::string, json> nodes;
        for (const json& n : g.doc["nodes"]) nodes[n.value("name", "")] = n;
        return nodes;
    }
    std::filesystem::path folder;
};

TEST_F(ModelFilesTest, EveryFileIsWellFormed) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".glb") continue;
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        Glb g;
        ASSERT_TRUE(ReadGlb(entry.path(), g));
        const json& views = g.doc["bufferViews"];
        const json& accessors = g.doc["accessors"];
        for (const json& v : views)
            EXPECT_LE(v["byteOffset"].get<size_t>() + v["byteLength"].get<size_t>(), g.bin.size());
        for (const json& a : accessors) {
            const json& v = views.at(a["bufferView"].get<size_t>());
            size_t need = a["count"].get<size_t>() * Components(a["type"]) * ComponentSize(a["componentType"]);
            EXPECT_LE(need, v["byteLength"].get<size_t>());
        }
        for (const json& mesh : g.doc["meshes"]) {
            for (const json& p : mesh["primitives"]) {
                const json& pos = accessors.at(p["attributes"]["POSITION"].get<size_t>());
                const json& nor = accessors.at(p["attributes"]["NORMAL"].get<size_t>());
                size_t vertices = pos["count"];
                EXPECT_EQ(nor["count"].get<size_t>(), vertices);
                EXPECT_LT(p["material"].get<size_t>(), g.doc["materials"].size());
                const json& idx = accessors.at(p["indices"].get<size_t>());
                EXPECT_EQ(idx["count"].get<size_t>() % 3, 0u);
                const json& view = views.at(idx["bufferView"].get<size_t>());
                size_t at = view["byteOffset"];
                for (size_t i = 0; i < idx["count"].get<size_t>(); ++i) {
                    std::uint32_t index = 0;
                    if (idx["componentType"] == 5123) {
                        std::uint16_t s;
                        std::memcpy(&s, g.bin.data() + at + 2 * i, 2);
                        index = s;
                    } else {
                        std::memcpy(&index, g.bin.data() + at + 4 * i, 4);
                    }
                    ASSERT_LT(index, vertices);
                }
                // normals are unit length
                const json& nview = views.at(nor["bufferView"].get<size_t>());
                for (size_t i = 0; i < vertices; ++i) {
                    float n[3];
                    std::memcpy(n, g.bin.data() + nview["byteOffset"].get<size_t>() + 12 * i, 12);
                    ASSERT_NEAR(std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]), 1.0f, 1e-3f);
                }
            }
        }
    }
    EXPECT_EQ(files, 19);
}

TEST_F(ModelFilesTest, HousesHaveTheirMeshAndTaggedChimneys) {
    // Equal widths collapse into one entry, so a size of 5 at the end proves that all five houses
    // differ.
    std::set<float> widths;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Glb g;
        ASSERT_TRUE(ReadGlb(folder / ("House" + std::to_string(i) + ".glb"), g));
        auto nodes = NodesByName(g);
        // Checked before the lookups below, because operator[] on the map would silently add an
        // empty node for a missing name.
        ASSERT_TRUE(nodes.count("Mesh"));
        EXPECT_EQ(nodes["Mesh"]["extras"]["role"], "mesh");
        widths.insert(nodes["Mesh"]["extras"]["collider"]["size"][0].get<float>());
        ASSERT_TRUE(nodes.count("Chimney0"));
        // Chimney0 is required and further chimneys are optional. Any node whose name starts with
        // "Chimney" must carry the same tag, layer and trigger collider.
        for (const auto& [name, node] : nodes) {
            if (name.rfind("Chimney", 0) != 0) continue;
            EXPECT_EQ(node["extras"]["tag"], "Chimney") << name;
            EXPECT_EQ(node["extras"]["layer"], "House") << name;
            EXPECT_TRUE(node["extras"]["collider"]["trigger"].get<bool>()) << name;
        }
    }
    EXPECT_EQ(widths.size(), 5u) << "five different widths";
}

// Tests that the exact node names are present, not how the nodes are parented or placed. Renaming
// a part in the generator means changing this list too.
TEST_F(ModelFilesTest, CharactersHaveTheirMovingParts) {
    struct Case {
        const char* file;
        std::vector<const char*> nodes;
    };
    for (const Case& c : {Case{"Reindeer.glb", {"Body", "Neck", "Head", "LegFL", "LegFR", "LegBL", "LegBR", "EarL", "EarR", "Tail"}},
                          Case{"Santa.glb", {"Body", "Head", "ArmR", "ArmL", "Hand"}},
                          Case{"Sleigh.glb", {"Sleigh", "Seat"}},
                          Case{"Gift0.glb", {"Gift0"}}, Case{"Gift1.glb", {"Gift1"}}, Case{"Gift2.glb", {"Gift2"}}}) {
        SCOPED_TRACE(c.file);
        Glb g;
        ASSERT_TRUE(ReadGlb(folder / c.file, g));
        auto nodes = NodesByName(g);
        // EXPECT rather than ASSERT, so one run lists all the missing parts of all the models that
        // can be read.
        for (const char* name : c.nodes) EXPECT_TRUE(nodes.count(name)) << name;
    }
}

}  // namespace

TEST_F(ModelFilesTest, FracturedModelsAreCutIntoAtLeastTwelvePiecesEachWithItsBox) {
    for (const char* name : {"GiftFractured.glb", "SnowmanFractured.glb"}) {
        SCOPED_TRACE(name);
        Glb g;
        ASSERT_TRUE(ReadGlb(folder / name, g));
        int pieces = 0;
        for (const json& n : g.doc["nodes"]) {
            if (!n.contains("extras") || n["extras"].value("role", "") != "piece") continue;
            ++pieces;
            EXPECT_TRUE(n.contains("mesh"));
            const json& size = n["extras"]["collider"]["size"];
            ASSERT_EQ(size.size(), 3u);
            for (const json& s : size) EXPECT_GT(s.get<float>(), 0.05f);
        }
        EXPECT_GE(pieces, 12);
    }
}
