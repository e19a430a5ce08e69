#pragma once
// A small writer of binary glTF 2.0 (.glb) files: nodes with names, placements, meshes and
// extras; meshes of one primitive per material; metallic-roughness materials with an
// emissive colour. Positions are given in the engine's left-handed space (y up, +z away from
// the viewer) and written in glTF's right-handed one (z negated, triangles re-wound), so a
// loader that negates z on the way in gets the engine's values back.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace modelgen {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
Vec3 Cross(Vec3 a, Vec3 b);
Vec3 Normalize(Vec3 v);

struct Rgba {
    float r = 1, g = 1, b = 1, a = 1;
};
// #RRGGBB in sRGB to the linear factors glTF stores.
Rgba Hex(const char* hex, float alpha = 1.0f);

struct Material {
    std::string name;
    Rgba baseColor;
    Rgba emissive{0, 0, 0, 1};  // rgb used
    float roughness = 0.85f;
    float metallic = 0.0f;
};

// Triangles of one material.
struct Primitive {
    int material = 0;
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<std::array<float, 2>> uvs;
    std::vector<std::uint32_t> indices;
};

struct Mesh {
    std::string name;
    std::vector<Primitive> primitives;
    bool Empty() const;
};

struct Node {
    std::string name;
    Vec3 translation;
    std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w in the engine's space
    Vec3 scale{1, 1, 1};
    int mesh = -1;
    std::vector<int> children;
    nlohmann::json extras;  // null when none
};

class Document {
public:
    int AddMaterial(const Material& material);
    int AddMesh(Mesh mesh);
    int AddNode(Node node);
    void AddChild(int parent, int child) { _nodes[static_cast<size_t>(parent)].children.push_back(child); }
    Node& GetNode(int index) { return _nodes[static_cast<size_t>(index)]; }
    void AddRoot(int node) { _roots.push_back(node); }
    // Writes atomically (a temporary name, then a rename); false with a message on failure.
    bool WriteGlb(const std::filesystem::path& path, std::string& error) const;

private:
    std::vector<Material> _materials;
    std::vector<Mesh> _meshes;
    std::vector<Node> _nodes;
    std::vector<int> _roots;
};

}  // namespace modelgen
