#pragma once
// What the model loader and the animation-clip reader share when they read a glTF file: one
// parse with every guard a hostile file needs (nesting bounded before the JSON parser sees it,
// external files kept inside the model's folder, embedded images checked against their buffer
// before a decoder reads them) and one accessor reader that checks every range without
// overflowing.
#include <tiny_gltf.h>

#include <cstddef>
#include <string>
#include <vector>

namespace hearth::gltf {

// Deepest nesting of arrays and objects a model's JSON may have. The format itself needs
// about ten levels; node extras rarely more. Deeper files are refused before parsing (the
// parsers recurse per level).
inline constexpr int MAX_JSON_NESTING = 128;

// Whether the JSON text nests arrays and objects at most `limit` deep (strings skipped).
bool NestingWithin(const unsigned char* text, size_t size, int limit);

// Parses a .glb (binary) or .gltf (JSON) held in memory. `folder` is where the file lives:
// external buffers and images are read from inside it only ("" refuses every external file).
// `imageLoader` (may be null: images are skipped) sees every image's bytes; embedded images
// are handed over only after their buffer view is checked against its buffer. False with
// `why` on any fault.
bool ParseModel(const unsigned char* data, size_t size, const std::string& folder, tinygltf::Model& model,
                std::string& why, tinygltf::LoadImageDataFunction imageLoader, void* imageUser);

struct AccessorRule {
    // The accessor must have exactly the components asked for (else: at least as many; the
    // first ones are read).
    bool exactComponents = false;
    // Integer components are read as normalised (0..1, -1..1) whatever the accessor says
    // (animation outputs); else only when the accessor is marked normalised.
    bool alwaysNormalized = false;
    // 32-bit unsigned integers are accepted.
    bool allowUnsignedInt = true;
};

// Reads an accessor as floats (count × components), checking every index and byte range
// first. False with `why` on any fault; `out` is then unspecified.
bool ReadFloats(const tinygltf::Model& model, int accessor, int components, std::vector<float>& out, std::string& why,
                AccessorRule rule = {});

// Reads an index accessor (unsigned integers, 32-bit ones exactly).
bool ReadIndices(const tinygltf::Model& model, int accessor, std::vector<uint32_t>& out, std::string& why);

}  // namespace hearth::gltf
