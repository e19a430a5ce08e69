/*
 * Collects materials, meshes and nodes in memory and writes them as one binary glTF file. The Add
 * calls append to vectors and hand back positions in them, and primitives, nodes, child lists and
 * roots refer to each other by these numbers. WriteGlb packs vertices and indices into one byte
 * blob while it records views and accessors as JSON, then adds materials and nodes in stored
 * order, so the numbers stay valid in the file. JSON and blob become two chunks behind a short
 * header.
 */
#include "Glb.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace modelgen {

// The order of the arguments sets the sign: x cross y gives +z, y cross x gives -z.
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }

Vec3 Normalize(Vec3 v) {
    float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector has no direction; it becomes straight up, which avoids a division by zero.
    return length > 0 ? v * (1.0f / length) : Vec3{0, 1, 0};
}

namespace {

float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // Any other character counts as zero, so a mistyped colour turns darker and raises no error.
    return 0;
}

// The blob behind the file's single buffer. Every block starts on a multiple of 4, as glTF wants
// for floats and 32-bit indices: after three 16-bit indices (6 bytes) two zero bytes follow and
// the next block starts at 8.
class Binary {
public:
    // Appends raw bytes at a 4-byte boundary; returns the offset.
    size_t Append(const void* data, size_t size) {
        while (_bytes.size() % 4) _bytes.push_back(0);
        size_t offset = _bytes.size();
        const auto* p = static_cast<const std::uint8_t*>(data);
        _bytes.insert(_bytes.end(), p, p + size);
        return offset;
    }
    const std::vector<std::uint8_t>& Bytes() const { return _bytes; }

private:
    std::vector<std::uint8_t> _bytes;
};

// Shifts out the lowest byte first, so the file is little-endian on any host: 0x46546C67 becomes
// 67 6C 54 46.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

}  // namespace

// The '#' is optional and characters past the sixth are ignored; fewer than six give white.
// "#808080" reads as 8 * 16 + 0 = 128 per channel, 0.502 in sRGB and about 0.216 linear. Alpha is
// passed through without conversion.
Rgba Hex(const char* hex, float alpha) {
    if (*hex == '#') ++hex;
    float c[3] = {1, 1, 1};
    if (std::strlen(hex) >= 6)
        for (int i = 0; i < 3; ++i) c[i] = SrgbToLinear(static_cast<float>(HexDigit(hex[2 * i]) * 16 + HexDigit(hex[2 * i + 1])) / 255.0f);
    return {c[0], c[1], c[2], alpha};
}

bool Mesh::Empty() const {
    // Also true for a mesh without primitives, since all_of holds for an empty range.
    return std::all_of(primitives.begin(), primitives.end(), [](const Primitive& p) { return p.indices.empty(); });
}

int Document::AddMaterial(const Material& material) {
    _materials.push_back(material);
    return static_cast<int>(_materials.size()) - 1;
}

// Primitives without indices are dropped here, but the mesh is stored even if none remain, so the
// returned number is valid in any case.
int Document::AddMesh(Mesh mesh) {
    std::erase_if(mesh.primitives, [](const Primitive& p) { return p.indices.empty(); });
    _meshes.push_back(std::move(mesh));
    return static_cast<int>(_meshes.size()) - 1;
}

// Appending may move the stored nodes, so a reference from GetNode must not be kept across this
// call. Keep the returned number instead.
int Document::AddNode(Node node) {
    _nodes.push_back(std::move(node));
    return static_cast<int>(_nodes.size()) - 1;
}

bool Document::WriteGlb(const std::filesystem::path& path, std::string& error) const {
    using nlohmann::json;
    Binary bin;
    json accessors = json::array(), views = json::array(), meshes = json::array();

    auto addView = [&](const void* data, size_t size, int target) {
        size_t offset = bin.Append(data, size);
        json view = {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}};
        if (target) view["target"] = target;
        views.push_back(view);
        return static_cast<int>(views.size()) - 1;
    };
    // No byteOffset is written, so an accessor starts at the beginning of its view; each one here
    // gets a view of its own.
    auto addAccessor = [&](int view, int componentType, size_t count, const char* type) {
        accessors.push_back({{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}});
        return static_cast<int>(accessors.size()) - 1;
    };

    for (const Mesh& mesh : _meshes) {
        json primitives = json::array();
        for (const Primitive& p : mesh.primitives) {
            // Into glTF's right-handed space: z negated, winding reversed.
            std::vector<float> positions, normals, uvs;
            float lo[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
            float hi[3] = {-lo[0], -lo[1], -lo[2]};
            for (const Vec3& v : p.positions) {
                // The bounds below are taken after z is negated: engine depths 2 and 5 give a
                // minimum of -5 and a maximum of -2.
                float c[3] = {v.x, v.y, -v.z};
                for (int i = 0; i < 3; ++i) {
                    positions.push_back(c[i]);
                    lo[i] = std::min(lo[i], c[i]);
                    hi[i] = std::max(hi[i], c[i]);
                }
            }
            for (const Vec3& n : p.normals) normals.insert(normals.end(), {n.x, n.y, -n.z});
            for (const auto& uv : p.uvs) uvs.insert(uvs.end(), {uv[0], uv[1]});
            std::vector<std::uint32_t> indices = p.indices;
            // Mirroring one axis turns triangles inside out. Swapping two corners, (0, 1, 2) to
            // (0, 2, 1), makes them face outwards again.
            for (size_t i = 0; i + 2 < indices.size(); i += 3) std::swap(indices[i + 1], indices[i + 2]);

            json attributes;
            int view = addView(positions.data(), positions.size() * sizeof(float), 34962);
            int position = addAccessor(view, 5126, p.positions.size(), "VEC3");
            // glTF requires min and max on the position accessor; for the other attributes they
            // are optional.
            accessors[static_cast<size_t>(position)]["min"] = {lo[0], lo[1], lo[2]};
            accessors[static_cast<size_t>(position)]["max"] = {hi[0], hi[1], hi[2]};
            attributes["POSITION"] = position;
            view = addView(normals.data(), normals.size() * sizeof(float), 34962);
            attributes["NORMAL"] = addAccessor(view, 5126, p.normals.size(), "VEC3");
            if (!uvs.empty()) {
                view = addView(uvs.data(), uvs.size() * sizeof(float), 34962);
                attributes["TEXCOORD_0"] = addAccessor(view, 5126, p.uvs.size(), "VEC2");
            }
            int indexAccessor;
            // With 65535 vertices the highest index is 65534. The value 65535 itself is not
            // allowed in 16-bit index data, hence this limit.
            if (p.positions.size() <= 65535) {
                std::vector<std::uint16_t> shorts(indices.begin(), indices.end());
                view = addView(shorts.data(), shorts.size() * sizeof(std::uint16_t), 34963);
                indexAccessor = addAccessor(view, 5123, shorts.size(), "SCALAR");
            } else {
                view = addView(indices.data(), indices.size() * sizeof(std::uint32_t), 34963);
                indexAccessor = addAccessor(view, 5125, indices.size(), "SCALAR");
            }
            primitives.push_back({{"attributes", attributes}, {"indices", indexAccessor}, {"material", p.material}, {"mode", 4}});
        }
        meshes.push_back({{"name", mesh.name}, {"primitives", primitives}});
    }

    json materials = json::array();
    for (const Material& m : _materials) {
        json material = {{"name", m.name},
                         {"pbrMetallicRoughness",
                          {{"baseColorFactor", {m.baseColor.r, m.baseColor.g, m.baseColor.b, m.baseColor.a}},
                           {"metallicFactor", m.metallic},
                           {"roughnessFactor", m.roughness}}}};
        if (m.emissive.r > 0 || m.emissive.g > 0 || m.emissive.b > 0)
            material["emissiveFactor"] = {m.emissive.r, m.emissive.g, m.emissive.b};
        // The default alpha mode is opaque and ignores alpha, so a translucent colour has to ask
        // for blending.
        if (m.baseColor.a < 1) material["alphaMode"] = "BLEND";
        materials.push_back(material);
    }

    json nodes = json::array();
    for (const Node& n : _nodes) {
        json node = {{"name", n.name}};
        if (n.translation.x != 0 || n.translation.y != 0 || n.translation.z != 0)
            node["translation"] = {n.translation.x, n.translation.y, -n.translation.z};
        // A rotation mirrored through the z plane: x and y components change sign.
        if (n.rotation[0] != 0 || n.rotation[1] != 0 || n.rotation[2] != 0)
            node["rotation"] = {-n.rotation[0], -n.rotation[1], n.rotation[2], n.rotation[3]};
        // Scale has no direction, so the mirrored z axis leaves it unchanged.
        if (n.scale.x != 1 || n.scale.y != 1 || n.scale.z != 1) node["scale"] = {n.scale.x, n.scale.y, n.scale.z};
        if (n.mesh >= 0) node["mesh"] = n.mesh;
        if (!n.children.empty()) node["children"] = n.children;
        if (!n.extras.is_null()) node["extras"] = n.extras;
        nodes.push_back(node);
    }

    // The buffer has no uri, which in a .glb means the binary chunk. Its byteLength is the size
    // before the final padding.
    json doc = {{"asset", {{"version", "2.0"}, {"generator", "Chimney Drop modelgen"}}},
                {"scene", 0},
                {"scenes", {{{"nodes", _roots}}}},
                {"nodes", nodes},
                {"meshes", meshes},
                {"materials", materials},
                {"accessors", accessors},
                {"bufferViews", views},
                {"buffers", {{{"byteLength", bin.Bytes().size()}}}}};

    // Both chunks must be a multiple of 4 long: JSON is filled up with spaces, binary data with
    // zeros. This comes before the header, which stores the padded sizes.
    std::string text = doc.dump();
    while (text.size() % 4) text.push_back(' ');
    std::vector<std::uint8_t> body = bin.Bytes();
    while (body.size() % 4) body.push_back(0);

    std::vector<std::uint8_t> out;
    PutU32(out, 0x46546C67);  // "glTF"
    PutU32(out, 2);
    // 12 bytes of file header plus 8 per chunk header: 1000 bytes of JSON and 200 of data give
    // 1228.
    PutU32(out, static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + body.size()));
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    PutU32(out, 0x4E4F534A);  // "JSON"
    out.insert(out.end(), text.begin(), text.end());
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    PutU32(out, 0x004E4942);  // "BIN\0"
    out.insert(out.end(), body.begin(), body.end());

    // The temporary name is in the target's own directory, so the rename does not cross file
    // systems.
    std::filesystem::path temp = path;
    temp += ".part";
    {
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        if (!file) {
            error = "cannot write " + temp.string();
            return false;
        }
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        // Without the flush, a full disk might show up only when the stream closes, after the
        // check below.
        file.flush();
        if (!file) {
            error = "cannot flush " + temp.string();
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot rename " + temp.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace modelgen
