#pragma once
// File reads and writes on the worker pool. Every callback runs on the main thread, through
// the dispatcher, during a later frame, except the answer for a file that does not exist,
// which comes at once on the calling thread. A request with an owner is dropped when the owner
// is destroyed before its answer.
//
// Text files are UTF-16 little-endian (a byte-order mark is skipped when reading, none is
// written); texts in memory are UTF-8.
//
// A save writes a temporary file beside the target and renames it over the target, so the
// new content replaces the old one whole, and a failed save (a missing folder, a full disk)
// answers false and leaves the old file as it was.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"

namespace chimney::HelperFile {

using TextCallback = std::function<void(std::string)>;
using BytesCallback = std::function<void(std::vector<uint8_t>)>;
using DoneCallback = std::function<void(bool)>;

void LoadTextAsync(const std::string& path, TextCallback callback, const hearth::Object* owner = nullptr);
void SaveTextAsync(const std::string& text, const std::string& path, DoneCallback callback = {},
                   const hearth::Object* owner = nullptr);
// Bytes empty when the file is missing or cannot be read.
void LoadBytesAsync(const std::string& path, BytesCallback callback, const hearth::Object* owner = nullptr);
void SaveBytesAsync(std::vector<uint8_t> bytes, const std::string& path, DoneCallback callback = {},
                    const hearth::Object* owner = nullptr);

// The blocking steps the workers run (usable from any thread; they log their failures).
bool ReadAll(const std::string& path, std::vector<uint8_t>& out);
bool WriteAll(const std::string& path, const uint8_t* data, size_t size);
std::string DecodeUtf16Le(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodeUtf16Le(const std::string& utf8);

}  // namespace chimney::HelperFile
