#include "engine/render/GltfRead.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace hearth::gltf {

namespace {

namespace fs = std::filesystem;

bool Add(size_t a, size_t b, size_t& sum) { return !__builtin_add_overflow(a, b, &sum); }
bool Mul(size_t a, size_t b, size_t& product) { return !__builtin_mul_overflow(a, b, &product); }

uint32_t ReadU32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// External files: only below the model's own folder (symbolic links resolved first, so a
// link inside the folder cannot lead out of it either).
struct Confinement {
    fs::path folder;  // canonical; empty: nothing may be read
    std::string refused;

    bool Inside(const std::string& path) const {
        if (folder.empty()) return false;
        std::error_code ec;
        const fs::path resolved = fs::weakly_canonical(fs::path(path), ec);
        if (ec) return false;
        auto f = folder.begin(), r = resolved.begin();
        for (; f != folder.end(); ++f, ++r)
            if (r == resolved.end() || *f != *r) return false;
        return r != resolved.end();
    }
};

bool ConfinedExists(const std::string& path, void* user) {
    auto* c = static_cast<Confinement*>(user);
    if (!c->Inside(path)) return true;  // reported when read, so the refusal names the file
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string ConfinedExpand(const std::string& path, void*) { return path; }

bool ConfinedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    auto* c = static_cast<Confinement*>(user);
    if (!c->Inside(path)) {
        if (c->refused.empty()) c->refused = path;
        if (err) *err += "a file reference leaves the model's folder; ";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (err) *err += "file not found: " + path + "; ";
        return false;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool NoWrite(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "models are never written here; ";
    return false;
}

// Images kept in buffer views are decoded after the parse, once their range is checked: the
// parser hands the decoder its buffer from the view's offset on without looking at the size.
struct ImageRelay {
    tinygltf::LoadImageDataFunction loader = nullptr;
    void* user = nullptr;
    std::vector<int> embedded;  // images whose bytes live in a buffer view
};

bool RelayImage(tinygltf::Image* image, const int index, std::string* err, std::string* warn, int width, int height,
                const unsigned char* bytes, int size, void* user) {
    auto* relay = static_cast<ImageRelay*>(user);
    if (image->bufferView >= 0) {
        relay->embedded.push_back(index);
        return true;
    }
    if (!relay->loader) return true;
    return relay->loader(image, index, err, warn, width, height, bytes, size, relay->user);
}

bool DecodeEmbeddedImages(tinygltf::Model& model, ImageRelay& relay, std::string& why) {
    for (int index : relay.embedded) {
        if (index < 0 || static_cast<size_t>(index) >= model.images.size()) continue;
        tinygltf::Image& image = model.images[static_cast<size_t>(index)];
        const int v = image.bufferView;
        if (v < 0 || static_cast<size_t>(v) >= model.bufferViews.size()) {
            why = "image " + std::to_string(index) + " names a missing buffer view";
            return false;
        }
        const auto& view = model.bufferViews[static_cast<size_t>(v)];
        if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) {
            why = "image " + std::to_string(index) + "'s buffer view has no buffer";
            return false;
        }
        const auto& buffer = model.buffers[static_cast<size_t>(view.buffer)].data;
        size_t end = 0;
        if (!Add(view.byteOffset, view.byteLength, end) || end > buffer.size() || view.byteLength == 0 ||
            view.byteLength > 0x7fffffffu) {
            why = "image " + std::to_string(index) + "'s buffer view reaches past its buffer";
            return false;
        }
        if (!relay.loader) continue;
        std::string err, warn;
        if (!relay.loader(&image, index, &err, &warn, image.width, image.height, buffer.data() + view.byteOffset,
                          static_cast<int>(view.byteLength), relay.user)) {
            why = err.empty() ? "image " + std::to_string(index) + " cannot be decoded" : err;
            while (!why.empty() && (why.back() == ' ' || why.back() == ';')) why.pop_back();
            return false;
        }
    }
    return true;
}

// Where an accessor's elements are, every range checked.
struct Located {
    const tinygltf::Accessor* accessor = nullptr;
    const unsigned char* first = nullptr;
    size_t stride = 0;
    int componentSize = 0;
    int components = 0;
};

bool Locate(const tinygltf::Model& m, int index, int components, bool exact, Located& at, std::string& why) {
    if (index < 0 || static_cast<size_t>(index) >= m.accessors.size()) {
        why = "an accessor index is out of range";
        return false;
    }
    const auto& a = m.accessors[static_cast<size_t>(index)];
    if (a.sparse.isSparse) {
        why = "sparse accessors are not supported";
        return false;
    }
    if (a.bufferView < 0 || static_cast<size_t>(a.bufferView) >= m.bufferViews.size()) {
        why = "an accessor has no buffer view";
        return false;
    }
    const auto& view = m.bufferViews[static_cast<size_t>(a.bufferView)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= m.buffers.size()) {
        why = "a buffer view has no buffer";
        return false;
    }
    const auto& buffer = m.buffers[static_cast<size_t>(view.buffer)].data;
    const int have = tinygltf::GetNumComponentsInType(static_cast<uint32_t>(a.type));
    if (have <= 0 || (exact ? have != components : have < components)) {
        why = "an accessor has " + std::to_string(std::max(have, 0)) + " components where " +
              std::to_string(components) + " were expected";
        return false;
    }
    const int csize = tinygltf::GetComponentSizeInBytes(static_cast<uint32_t>(a.componentType));
    if (csize <= 0) {
        why = "an accessor has an unknown component type";
        return false;
    }
    // Every element starts at its own byte at least, so more elements than bytes cannot be
    // there.
    if (a.count > buffer.size() || a.count > view.byteLength) {
        why = "an accessor counts more elements than its buffer holds";
        return false;
    }
    const size_t elem = static_cast<size_t>(csize) * static_cast<size_t>(have);
    const size_t stride = view.byteStride ? view.byteStride : elem;
    size_t viewEnd = 0, start = 0, span = 0, end = 0, inView = 0;
    // Each sum is checked: offsets near 2^64 would otherwise wrap round into a small number
    // that passes the comparison.
    const bool fits = Add(view.byteOffset, view.byteLength, viewEnd) && viewEnd <= buffer.size() &&
                      Add(view.byteOffset, a.byteOffset, start) &&
                      (a.count == 0 || (Mul(stride, a.count - 1, span) && Add(span, elem, span) && Add(start, span, end) &&
                                        end <= buffer.size() && Add(a.byteOffset, span, inView) && inView <= view.byteLength));
    if (!fits) {
        why = "an accessor reaches past its buffer";
        return false;
    }
    at.accessor = &a;
    at.first = a.count ? buffer.data() + start : nullptr;
    at.stride = stride;
    at.componentSize = csize;
    at.components = have;
    return true;
}

}  // namespace

bool NestingWithin(const unsigned char* text, size_t size, int limit) {
    int depth = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            depth = std::max(depth - 1, 0);
        }
    }
    return true;
}

bool ParseModel(const unsigned char* data, size_t size, const std::string& folder, tinygltf::Model& model,
                std::string& why, tinygltf::LoadImageDataFunction imageLoader, void* imageUser) {
    if (!data || size == 0) {
        why = "no data";
        return false;
    }
    if (size > 0x7fffffffu) {
        why = "the file is too large";
        return false;
    }
    const bool binary = size >= 4 && std::memcmp(data, "glTF", 4) == 0;
    // The JSON of a .glb is its first chunk; a header that does not hold together is left to
    // the parser to refuse.
    const unsigned char* json = data;
    size_t jsonSize = size;
    if (binary) {
        jsonSize = 0;
        if (size >= 20) {
            json = data + 20;
            jsonSize = std::min<size_t>(ReadU32(data + 12), size - 20);
        }
    }
    if (!NestingWithin(json, jsonSize, MAX_JSON_NESTING)) {
        why = "its JSON nests deeper than " + std::to_string(MAX_JSON_NESTING) + " levels";
        return false;
    }
    Confinement confinement;
    if (!folder.empty()) {
        std::error_code ec;
        confinement.folder = fs::weakly_canonical(fs::absolute(fs::path(folder), ec), ec);
        if (ec) confinement.folder.clear();
    }
    tinygltf::TinyGLTF parser;
    parser.SetFsCallbacks(tinygltf::FsCallbacks{ConfinedExists, ConfinedExpand, ConfinedRead, NoWrite, &confinement});
    ImageRelay relay{imageLoader, imageUser, {}};
    parser.SetImageLoader(RelayImage, &relay);
    std::string err, warn;
    bool ok = false;
    // The parser reads from the given folder; "" would mean the working directory.
    const std::string base = confinement.folder.empty() ? std::string("/nonexistent-model-folder") : confinement.folder.string();
    if (binary)
        ok = parser.LoadBinaryFromMemory(&model, &err, &warn, data, static_cast<unsigned int>(size), base);
    else
        ok = parser.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(data),
                                        static_cast<unsigned int>(size), base);
    if (!confinement.refused.empty()) {
        const std::string file = fs::path(confinement.refused).filename().string();
        why = folder.empty() ? "a model read from memory cannot refer to the file " + file
                             : "a file reference leaves the model's folder: " + file;
        return false;
    }
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        why = err;
        return false;
    }
    return DecodeEmbeddedImages(model, relay, why);
}

bool ReadFloats(const tinygltf::Model& m, int index, int components, std::vector<float>& out, std::string& why,
                AccessorRule rule) {
    Located at;
    if (!Locate(m, index, components, rule.exactComponents, at, why)) return false;
    const auto& a = *at.accessor;
    const bool normalized = a.normalized || rule.alwaysNormalized;
    out.resize(a.count * static_cast<size_t>(components));
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* p = at.first + at.stride * i;
        for (int c = 0; c < components; ++c) {
            float v = 0;
            const unsigned char* q = p + static_cast<size_t>(c) * static_cast<size_t>(at.componentSize);
            switch (a.componentType) {
                case TINYGLTF_COMPONENT_TYPE_FLOAT: std::memcpy(&v, q, 4); break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: v = normalized ? *q / 255.0f : *q; break;
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                    uint16_t s;
                    std::memcpy(&s, q, 2);
                    v = normalized ? s / 65535.0f : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                    if (!rule.allowUnsignedInt) {
                        why = "an accessor's component type is not one animations use";
                        return false;
                    }
                    uint32_t s;
                    std::memcpy(&s, q, 4);
                    v = static_cast<float>(s);
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_BYTE: {
                    int8_t s;
                    std::memcpy(&s, q, 1);
                    v = normalized ? std::max(s / 127.0f, -1.0f) : s;
                    break;
                }
                case TINYGLTF_COMPONENT_TYPE_SHORT: {
                    int16_t s;
                    std::memcpy(&s, q, 2);
                    v = normalized ? std::max(s / 32767.0f, -1.0f) : s;
                    break;
                }
                default: why = "an accessor has an unsupported component type"; return false;
            }
            if (!std::isfinite(v)) {
                why = "an accessor holds a value that is not a number";
                return false;
            }
            out[i * static_cast<size_t>(components) + static_cast<size_t>(c)] = v;
        }
    }
    return true;
}

bool ReadIndices(const tinygltf::Model& m, int index, std::vector<uint32_t>& out, std::string& why) {
    Located at;
    if (!Locate(m, index, 1, false, at, why)) return false;
    const auto& a = *at.accessor;
    out.resize(a.count);
    for (size_t i = 0; i < a.count; ++i) {
        const unsigned char* q = at.first + at.stride * i;
        switch (a.componentType) {
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: out[i] = *q; break;
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                uint16_t s;
                std::memcpy(&s, q, 2);
                out[i] = s;
                break;
            }
            case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: std::memcpy(&out[i], q, 4); break;
            default: why = "indices are not unsigned integers"; return false;
        }
    }
    return true;
}

}  // namespace hearth::gltf
