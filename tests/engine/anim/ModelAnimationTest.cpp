#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/anim/Animator.h"
#include "engine/anim/ModelAnimation.h"
#include "engine/render/Model.h"
#include "support/EngineFixture.h"

using namespace hearth;

namespace {

// Takes three bytes at a time as one 24-bit number and cuts it into four 6-bit digits. A last
// group of one or two bytes is filled up with zero bits and padded with '=': the single byte 0x4D
// gives the digits 19 and 16, so "TQ==".
std::string Base64(const std::vector<unsigned char>& bytes) {
    static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint32_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint32_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= bytes[i + 2];
        out += A[(v >> 18) & 63];
        out += A[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? A[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? A[v & 63] : '=';
    }
    return out;
}

// A two-node model ("Root" with child "Arm") and one animation: the arm slides along x and
// z (linear), turns about y (held keys), and the root grows (cubic).
std::string TwoNodeModel(const std::string& extraChannel = "") {
    // The number in each row's comment is the float offset handed to acc below, so a row that
    // moves or changes size needs its offset and count changed too. The 38 floats make 152 bytes.
    std::vector<float> f = {0, 1,                                   // 0: translation times
                            0, 0, 1, 2, 0, 1,                       // 2: translations
                            0, 0.5f,                                // 8: rotation times
                            0, 0, 0, 1, 0, 0.70710678f, 0, 0.70710678f,  // 10: rotations
                            0, 1,                                   // 18: scale times
                            0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0};  // 20: cubic scales
    std::vector<unsigned char> bytes(f.size() * 4);
    std::memcpy(bytes.data(), f.data(), bytes.size());
    auto acc = [](int offsetFloats, int count, const char* type, bool time) {
        std::string s = R"({"bufferView":0,"byteOffset":)" + std::to_string(offsetFloats * 4) +
                        R"(,"componentType":5126,"count":)" + std::to_string(count) + R"(,"type":")" + type + "\"";
        if (time) s += R"(,"min":[0],"max":[1])";
        return s + "}";
    };
    // Samplers name accessors by their place in the list. Accessor 5 counts six vectors for two
    // keys because a cubic key is stored as in-tangent, value and out-tangent. Sampler 3 pairs the
    // translation times with the rotations and is left for a caller's extra channel. That text
    // lands right behind the third channel, so it has to begin with a comma.
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],
      "nodes":[{"name":"Root","children":[1]},{"name":"Arm"}],
      "buffers":[{"byteLength":)" +
           std::to_string(bytes.size()) + R"(,"uri":"data:application/octet-stream;base64,)" + Base64(bytes) + R"("}],
      "bufferViews":[{"buffer":0,"byteOffset":0,"byteLength":)" +
           std::to_string(bytes.size()) + R"(}],
      "accessors":[)" + acc(0, 2, "SCALAR", true) + "," + acc(2, 2, "VEC3", false) + "," + acc(8, 2, "SCALAR", true) +
           "," + acc(10, 2, "VEC4", false) + "," + acc(18, 2, "SCALAR", true) + "," + acc(20, 6, "VEC3", false) + R"(],
      "animations":[{"name":"Wave","samplers":[
          {"input":0,"output":1,"interpolation":"LINEAR"},
          {"input":2,"output":3,"interpolation":"STEP"},
          {"input":4,"output":5,"interpolation":"CUBICSPLINE"},
          {"input":0,"output":3,"interpolation":"LINEAR"}],
        "channels":[
          {"sampler":0,"target":{"node":1,"path":"translation"}},
          {"sampler":1,"target":{"node":1,"path":"rotation"}},
          {"sampler":2,"target":{"node":0,"path":"scale"}})" +
           extraChannel + R"(]}]})";
}

class ModelAnimationTest : public EngineTest {};

TEST_F(ModelAnimationTest, ClipsPlayOnTheLoadedModelInEngineAxes) {
    std::string text = TwoNodeModel();
    auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    SceneObject* model = LoadModelFromMemory(bytes, text.size(), "arm.gltf");
    ASSERT_NE(model, nullptr);
    auto clips = LoadModelAnimationsFromMemory(bytes, text.size(), "arm.gltf");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->Name(), "Wave");
    // The rotation keys end at 0.5, so the clip is as long as its longest channel.
    EXPECT_FLOAT_EQ(clips[0]->Length(), 1.0f);

    // Playing on a copy shows that the clip finds its targets by path below the animator's object
    // and is not tied to the objects first loaded.
    SceneObject* copy = Instantiate(*model);
    auto c = std::make_shared<AnimatorController>();
    c->AddLayer("Base").AddState("Wave", clips[0]);
    copy->AddComponent<Animator>()->SetController(c);
    // Two steps of 0.25 add up to exactly 0.5 in binary, which meets the second rotation key and
    // lies halfway through the other two curves.
    Step(0.25f);
    Step(0.25f);
    Transform* arm = copy->GetTransform()->Find("Root/Arm");
    ASSERT_NE(arm, nullptr);
    // Halfway from (0, 0, 1) to (2, 0, 1) is (1, 0, 1) in the file's axes.
    EXPECT_LT(glm::length(arm->LocalPosition() - Vector3(1, 0, -1)), 1e-4f);  // z negated
    // Held keys: the second rotation from 0.5 on; x and y negated for the left-handed axes.
    Quaternion q = arm->LocalRotation();
    EXPECT_NEAR(q.y, -0.70710678f, 1e-4f);
    EXPECT_NEAR(q.w, 0.70710678f, 1e-4f);
    // Cubic with flat tangents: halfway from 1 to 3 is 2.
    EXPECT_NEAR(copy->GetTransform()->Find("Root")->LocalScale().x, 2.0f, 1e-4f);
}

TEST_F(ModelAnimationTest, BadChannelsAreSkippedAndBadFilesGiveNothing) {
    // Each extra channel fails for its own reason: sampler 3 offers four-part values to a
    // translation, node 7 does not exist in a model of two nodes, and a weights path is not turned
    // into a curve.
    std::string text = TwoNodeModel(R"(,{"sampler":3,"target":{"node":0,"path":"translation"}},
                                       {"sampler":0,"target":{"node":7,"path":"translation"}},
                                       {"sampler":0,"target":{"node":0,"path":"weights"}})");
    auto clips = LoadModelAnimationsFromMemory(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "bad.gltf");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->Curves().size(), 3u);  // the three good channels
    EXPECT_EQ(Logs().Count(LogLevel::Warning), 3);

    std::string junk = "{not json";
    EXPECT_TRUE(LoadModelAnimationsFromMemory(reinterpret_cast<const unsigned char*>(junk.data()), junk.size(), "junk.gltf").empty());
    EXPECT_TRUE(LoadModelAnimations(DataDir().string() + "/missing.glb").empty());
    EXPECT_TRUE(Logs().Contains(LogLevel::Error, "Model animations cannot be loaded: " + DataDir().string() +
                                                     "/missing.glb (the file cannot be read)"));
}

// The clip reader shares the model loader's accessor reader and every guard of it: an
// accessor counting more elements than its buffer has bytes skips its channel instead of
// wrapping the range check round and reading past the buffer.
TEST_F(ModelAnimationTest, AnAccessorCountingPastItsBufferSkipsItsChannel) {
    std::string text = TwoNodeModel();
    const std::string translations = R"("componentType":5126,"count":2,"type":"VEC3")";
    const size_t at = text.find(translations);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, translations.size(), R"("componentType":5126,"count":4611686018427387904,"type":"VEC3")");
    auto clips = LoadModelAnimationsFromMemory(reinterpret_cast<const unsigned char*>(text.data()), text.size(), "long.gltf");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->Curves().size(), 2u);
    auto warnings = Logs().Texts(LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("counts more elements than its buffer holds"), std::string::npos) << warnings[0];
}

}  // namespace
