// Meshes, primitives, textures and materials without drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "engine/SceneObject.h"
#include "engine/World.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"
#include "support/EngineFixture.h"

using namespace hearth;

// A refused list must leave the earlier triangles as they were and log one error, which makes
// three errors for the three bad calls.
TEST(Mesh, BadIndicesAreRefusedAndTheListIsKept) {
    LogCapture logs;
    Mesh m("m");
    m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 1, 0}});
    ASSERT_TRUE(m.SetTriangles({0, 1, 2}));
    // Three vertices allow the indices 0 to 2, so 3 is out of range.
    EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
    // Two indices do not make a whole triangle.
    EXPECT_FALSE(m.SetTriangles({0, 1}));
    EXPECT_FALSE(m.SetTriangles({0, 1, 2}, -1));
    EXPECT_EQ(m.GetTriangles(), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(logs.Count(LogLevel::Error), 3);
    // Sub-meshes pack one after another.
    ASSERT_TRUE(m.SetTriangles({2, 1, 0}, 2));
    // Writing to sub-mesh 2 also creates sub-mesh 1, which stays empty. Sub-mesh 2 therefore
    // starts right after the three indices of sub-mesh 0.
    EXPECT_EQ(m.SubMeshCount(), 3);
    EXPECT_EQ(m.IndexStart(2), 3u);
    EXPECT_TRUE(m.GetTriangles(1).empty());
    // Reading a sub-mesh that does not exist gives an empty list.
    EXPECT_TRUE(m.GetTriangles(7).empty());
    // Normals of a clockwise triangle (seen from -z) point at the viewer; bounds hold it.
    m.SetSubMeshCount(1);
    // Only the triangle 0, 1, 2 is left at this point. The reversed one in sub-mesh 2 used the
    // same vertices and would have pulled their normals the other way. The edges (0, 1, 0) and (1,
    // 1, 0) have the cross product (0, 0, -1).
    m.RecalculateNormals();
    for (const Vector3& n : m.Normals()) {
        EXPECT_NEAR(n.z, -1, 1e-5f);
    }
    m.RecalculateBounds();
    EXPECT_EQ(m.GetBounds().Min(), Vector3(0, 0, 0));
    EXPECT_EQ(m.GetBounds().Max(), Vector3(1, 1, 0));
}

// A mesh refilled each frame with a few more vertices (particles while their count rises)
// keeps room between refills instead of reallocating its lists on every one; the data is
// always exactly what was given.
TEST(Mesh, RefillsThatGrowKeepRoomAndAMeshSetOnceHoldsExactly) {
    Mesh m("refilled");
    std::vector<Vector3> p(300);
    std::vector<Color> c(300, Color(1, 0, 0, 1));
    std::vector<uint32_t> idx(300);
    for (uint32_t i = 0; i < 300; ++i) {
        p[i] = Vector3(static_cast<float>(i), 0, 0);
        idx[i] = i;
    }
    int moves = 0;
    const Vector3* last = nullptr;
    for (size_t n = 1; n <= 300; ++n) {
        m.SetVertices(p.data(), n);
        m.SetColors(c.data(), n);
        ASSERT_TRUE(m.SetIndices(idx.data(), n, MeshTopology::Triangles, 0));
        if (m.Vertices().data() != last) ++moves;
        last = m.Vertices().data();
        ASSERT_EQ(m.Vertices().size(), n);
        ASSERT_EQ(m.Vertices().back().x, static_cast<float>(n - 1));
        ASSERT_EQ(m.Colors().size(), n);
        ASSERT_EQ(m.GetTriangles(0).size(), n);
    }
    EXPECT_LE(moves, 10);  // doubling: about log2(300)
    // Fewer again: the room is kept, the data shrinks.
    m.SetVertices(p.data(), 5);
    EXPECT_EQ(m.Vertices().size(), 5u);
    EXPECT_EQ(m.Vertices().data(), last);
    Mesh once("once");
    once.SetVertices(p.data(), 37);
    EXPECT_EQ(once.Vertices().capacity(), 37u);
}

// Runs the same checks over every listed shape, with the size its bounds must have. The capsule
// and cylinder are 2 high, and the plane and quad have no thickness along one axis.
TEST(Mesh, PrimitivesFaceOutwardWithUnitNormalsAndUvsInRange) {
    struct Case {
        PrimitiveType type;
        Vector3 size;
    };
    const Case cases[] = {{PrimitiveType::Cube, {1, 1, 1}},     {PrimitiveType::Sphere, {1, 1, 1}},
                          {PrimitiveType::Capsule, {1, 2, 1}},  {PrimitiveType::Cylinder, {1, 2, 1}},
                          {PrimitiveType::Cone, {1, 1, 1}},     {PrimitiveType::Plane, {10, 0, 10}},
                          {PrimitiveType::Quad, {1, 1, 0}}};
    for (const Case& c : cases) {
        MeshPtr m = CreatePrimitiveMesh(c.type);
        const std::string name = m->GetName();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m->GetBounds().Size()[i], c.size[i], 1e-3f) << name;
        // These are ASSERTs because the loops below use one index for vertices, normals and UVs.
        ASSERT_EQ(m->Normals().size(), m->Vertices().size()) << name;
        ASSERT_EQ(m->UVs().size(), m->Vertices().size()) << name;
        for (size_t i = 0; i < m->Normals().size(); ++i) {
            EXPECT_NEAR(glm::length(m->Normals()[i]), 1, 1e-3f) << name;
            EXPECT_GE(m->UVs()[i].x, -1e-5f) << name;
            EXPECT_LE(m->UVs()[i].x, 1 + 1e-5f) << name;
        }
        // Every triangle's winding normal agrees with its vertex normals (front faces out).
        const auto& v = m->Vertices();
        const auto& n = m->Normals();
        const auto& t = m->GetTriangles();
        int wrong = 0, faces = 0;
        // Written as k + 2 < size, the condition stays correct for an empty list, where size - 2
        // would wrap around to a huge unsigned number.
        for (size_t k = 0; k + 2 < t.size(); k += 3) {
            // The cross product of two edges gives the direction the winding faces. Its length is
            // twice the triangle's area.
            Vector3 face = glm::cross(v[t[k + 1]] - v[t[k]], v[t[k + 2]] - v[t[k]]);
            // A triangle with next to no area, such as one whose corners meet at a pole, has no
            // usable direction and is left out.
            if (glm::length(face) < 1e-7f) continue;
            ++faces;
            // The three vertex normals are added up, so on a curved surface the face is compared
            // with their common direction. Zero or less means that it points inwards or sideways.
            if (glm::dot(face, n[t[k]] + n[t[k + 1]] + n[t[k + 2]]) <= 0) ++wrong;
        }
        // Without this, a mesh whose triangles were all skipped would pass with no wrong faces.
        EXPECT_GT(faces, 0) << name;
        EXPECT_EQ(wrong, 0) << name;
    }
}

TEST(Texture, PixelsEncodingAndBadImages) {
    LogCapture logs;
    Texture2D t(3, 2, false);
    t.SetPixel(0, 0, Colors::Red);
    t.SetPixel(2, 1, Color(0, 0, 1, 0.5f));
    t.SetPixel(5, 5, Colors::Green);  // outside: ignored
    EXPECT_EQ(t.GetPixel32(0, 0), Color32(255, 0, 0, 255));
    // A pixel that was never set is opaque white.
    EXPECT_EQ(t.GetPixel32(1, 0), Color32(255, 255, 255, 255));
    // Reads outside wrap (repeat) or clamp.
    EXPECT_EQ(t.GetPixel32(3, 0), t.GetPixel32(0, 0));
    t.SetWrapMode(TextureWrapMode::Clamp);
    // With clamping, (9, 9) becomes the last pixel of a 3 by 2 texture, (2, 1), and x = -4 becomes
    // 0.
    EXPECT_EQ(t.GetPixel32(9, 9), t.GetPixel32(2, 1));
    EXPECT_EQ(t.GetPixel32(-4, 0), t.GetPixel32(0, 0));
    // PNG round trip keeps every pixel, alpha included, and the bottom-left origin.
    std::vector<uint8_t> png = t.EncodeToPNG();
    ASSERT_FALSE(png.empty());
    auto back = Texture2D::LoadFromMemory(png.data(), png.size(), "round trip");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Width(), 3);
    EXPECT_EQ(back->Height(), 2);
    // Comparing the full list also covers the half-transparent blue pixel and the order of the
    // rows.
    EXPECT_EQ(back->GetPixels32(), t.GetPixels32());
    std::vector<uint8_t> jpg = t.EncodeToJPG(90);
    EXPECT_GT(jpg.size(), 100u);
    // Wrong sizes and damaged images are refused; the texture keeps its pixels.
    EXPECT_FALSE(t.SetPixels32(std::vector<Color32>(5)));
    // Six pixels are needed for 3 by 2, so the list of five was refused without writing any of it.
    EXPECT_EQ(t.GetPixel32(0, 0), Color32(255, 0, 0, 255));
    // Twenty bytes hold the PNG signature but only part of the header chunk, so the data begins
    // like a real image and still cannot be decoded.
    std::vector<uint8_t> broken(png.begin(), png.begin() + 20);
    EXPECT_EQ(Texture2D::LoadFromMemory(broken.data(), broken.size(), "broken.png"), nullptr);
    EXPECT_FALSE(t.LoadImage(broken.data(), broken.size()));
    EXPECT_EQ(t.Width(), 3);
    EXPECT_EQ(Texture2D::Load("/no/such/file.png"), nullptr);
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "Texture is not a PNG or JPEG image: broken.png"));
    EXPECT_TRUE(logs.Contains(LogLevel::Error, "Texture cannot be read: /no/such/file.png"));
    // Sizes are clamped to what a texture can be.
    Texture2D huge(0, 100000, false);
    // A width of 0 is raised to 1, and a height of 100000 is cut to 8192.
    EXPECT_EQ(huge.Width(), 1);
    EXPECT_EQ(huge.Height(), 8192);
}

TEST(Material, PropertiesCopiesAndBlendModes) {
    // Two names share one ID, so a value set under _BaseColor is read back as _Color, and _BaseMap
    // likewise stands for _MainTex. The checks on colour and texture offset below rely on this.
    EXPECT_EQ(Shader::PropertyToID("_BaseColor"), Shader::PropertyToID("_Color"));
    EXPECT_EQ(Shader::PropertyToID("_BaseMap"), Shader::PropertyToID("_MainTex"));
    EXPECT_NE(Shader::PropertyToID("_Color"), Shader::PropertyToID("_Cutoff"));
    ASSERT_NE(Shader::Find("Standard"), nullptr);
    for (const char* name : {"Standard (Specular setup)", "Transparent/Diffuse", "Unlit/Color", "Sprites/Default",
                             "Lines/Default", "Particles/Additive", "UI/Default"})
        EXPECT_NE(Shader::Find(name), nullptr) << name;
    LogCapture logs;
    EXPECT_EQ(Shader::Find("No/Such"), nullptr);
    EXPECT_TRUE(logs.Contains(LogLevel::Warning, "Shader not found: No/Such"));

    Material a(Shader::Find("Standard"));
    a.SetColor("_BaseColor", Colors::Red);
    EXPECT_EQ(a.GetColor(), Colors::Red);
    a.SetTextureOffset("_BaseMap", {0.25f, 0.5f});
    EXPECT_EQ(a.GetMainTextureOffset(), Vector2(0.25f, 0.5f));
    a.SetFloat("_Glossiness", 0.7f);
    a.EnableKeyword("_EMISSION");
    // The copy has its own colour, keywords and floats. It is changed in all three, and the
    // original must keep what it had.
    Material b(a);
    b.SetColor(Colors::Blue);
    b.DisableKeyword("_EMISSION");
    b.SetFloat("_Glossiness", 0.1f);
    EXPECT_EQ(a.GetColor(), Colors::Red);
    EXPECT_TRUE(a.IsKeywordEnabled("_EMISSION"));
    EXPECT_FLOAT_EQ(a.GetFloat("_Glossiness"), 0.7f);
    EXPECT_EQ(a.GetRenderQueue(), 2000);
    EXPECT_EQ(Material(Shader::Find("Transparent/Diffuse")).GetRenderQueue(), 3000);

    // The four rendering modes of the lit shader.
    struct Row {
        // One row for each mode, with everything ApplyBlendMode has to set; keyword is null where
        // no blend keyword may be on.
        BlendMode mode;
        const char* tag;
        BlendFactor src, dst;
        bool zwrite;
        const char* keyword;
        int queue;
    };
    const Row rows[] = {
        {BlendMode::Opaque, "Opaque", BlendFactor::One, BlendFactor::Zero, true, nullptr, 2000},
        {BlendMode::Cutout, "Cutout", BlendFactor::One, BlendFactor::Zero, true, "_ALPHATEST_ON", 2450},
        {BlendMode::Fade, "Fade", BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, false, "_ALPHABLEND_ON", 3000},
        {BlendMode::Transparent, "Transparent", BlendFactor::One, BlendFactor::OneMinusSrcAlpha, false,
         "_ALPHAPREMULTIPLY_ON", 3000},
    };
    for (const Row& r : rows) {
        Material m(Shader::Find("Standard"));
        // Fade turns a keyword on, depth writing off and the queue to 3000. Starting from there
        // shows that the next mode resets all of it and not just what it needs itself.
        m.ApplyBlendMode(BlendMode::Fade);  // from another mode first
        m.ApplyBlendMode(r.mode);
        EXPECT_EQ(m.GetTag("RenderType"), r.tag);
        EXPECT_FLOAT_EQ(m.GetFloat("_Mode"), static_cast<float>(r.mode));
        EXPECT_EQ(m.SourceBlend(), r.src) << r.tag;
        EXPECT_EQ(m.DestinationBlend(), r.dst) << r.tag;
        EXPECT_EQ(m.ZWrite(), r.zwrite) << r.tag;
        EXPECT_EQ(m.GetRenderQueue(), r.queue) << r.tag;
        // Counts the blend keywords that are on, since a leftover from Fade would go unnoticed if
        // only the expected one were checked. Opaque must end with 0, the others with exactly 1.
        int on = 0;
        for (const char* k : {"_ALPHATEST_ON", "_ALPHABLEND_ON", "_ALPHAPREMULTIPLY_ON"}) on += m.IsKeywordEnabled(k);
        EXPECT_EQ(on, r.keyword ? 1 : 0) << r.tag;
        if (r.keyword) {
            EXPECT_TRUE(m.IsKeywordEnabled(r.keyword));
        }
    }
    // Out-of-range blend factors fall back to what the queue implies.
    Material odd(Shader::Find("Standard"));
    odd.SetInt("_SrcBlend", 42);
    // 42 is no blend factor. The material is still in the opaque queue, so the source factor is
    // read as One.
    EXPECT_EQ(odd.SourceBlend(), BlendFactor::One);
}

class RendererMaterialTest : public EngineTest {};

TEST_F(RendererMaterialTest, ARenderersOwnMaterialIsCopiedOnceAndSharedOnesStayShared) {
    auto shared = std::make_shared<Material>(Shader::Find("Standard"));
    shared->SetColor(Colors::White);
    SceneObject* a = CreatePrimitive(PrimitiveType::Cube);
    SceneObject* b = CreatePrimitive(PrimitiveType::Cube);
    auto* ra = a->GetComponent<MeshRenderer>();
    auto* rb = b->GetComponent<MeshRenderer>();
    ra->SetSharedMaterial(shared);
    rb->SetSharedMaterial(shared);
    MaterialPtr own = ra->GetMaterial();
    EXPECT_NE(own, shared);
    EXPECT_EQ(ra->GetMaterial(), own);  // once
    own->SetColor(Colors::Green);
    EXPECT_EQ(shared->GetColor(), Colors::White);
    EXPECT_EQ(rb->SharedMaterial(), shared);
    EXPECT_EQ(ra->SharedMaterial(), own);
    // Setting a shared material again drops the own copy.
    ra->SetSharedMaterial(shared);
    EXPECT_NE(ra->GetMaterial(), own);
    // A copy of the object shares its materials until it asks for its own.
    SceneObject* c = Instantiate(*b);
    EXPECT_EQ(c->GetComponent<MeshRenderer>()->SharedMaterial(), shared);
    EXPECT_EQ(c->GetComponent<MeshFilter>()->SharedMesh(), b->GetComponent<MeshFilter>()->SharedMesh());
}
