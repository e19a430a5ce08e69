#include "toolbox/helpers/HelperFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "engine/Log.h"
#include "toolbox/helpers/WorkerPool.h"

namespace chimney::HelperFile {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr uint32_t REPLACEMENT = 0xFFFD;

}  // namespace

std::string DecodeUtf16Le(const std::vector<uint8_t>& bytes) {
    std::string out;
    out.reserve(bytes.size() / 2);
    size_t i = 0;
    auto unit = [&](size_t at) { return static_cast<uint32_t>(bytes[at] | (bytes[at + 1] << 8)); };
    if (bytes.size() >= 2 && unit(0) == 0xFEFF) i = 2;
    for (; i + 1 < bytes.size(); i += 2) {
        const uint32_t u = unit(i);
        if (u >= 0xD800 && u < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = unit(i + 2);
            if (low >= 0xDC00 && low < 0xE000) {
                AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                i += 2;
                continue;
            }
        }
        AppendUtf8(out, u >= 0xD800 && u < 0xE000 ? REPLACEMENT : u);
    }
    if (i < bytes.size()) AppendUtf8(out, REPLACEMENT);  // an odd byte at the end
    return out;
}

std::vector<uint8_t> EncodeUtf16Le(const std::string& text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() * 2);
    auto put = [&out](uint32_t u) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    };
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        uint32_t cp = s[i];
        int extra = cp < 0x80 ? 0 : (cp >> 5) == 0x6 ? 1 : (cp >> 4) == 0xE ? 2 : (cp >> 3) == 0x1E ? 3 : -1;
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < n;
        if (ok) {
            cp &= extra == 0 ? 0x7F : extra == 1 ? 0x1F : extra == 2 ? 0x0F : 0x07;
            for (int k = 1; k <= extra; ++k) {
                if ((s[i + static_cast<size_t>(k)] & 0xC0) != 0x80) ok = false;
                cp = (cp << 6) | (s[i + static_cast<size_t>(k)] & 0x3F);
            }
        }
        if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
            put(REPLACEMENT);
            ++i;
            continue;
        }
        i += static_cast<size_t>(extra) + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 + (cp >> 10));
            put(0xDC00 + (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

bool ReadAll(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        hearth::Log::Error("Cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    uint8_t buffer[4096];
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f.get());
        out.insert(out.end(), buffer, buffer + got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(f.get())) {
        hearth::Log::Error("Cannot read " + path);
        out.clear();
        return false;
    }
    return true;
}

bool WriteAll(const std::string& path, const uint8_t* data, size_t size) {
    // A name of its own per writer, so two saves to one path never share a temporary file.
    const std::string temp = path + ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        hearth::Log::Error("Cannot write " + path + ": " + std::strerror(errno));
        return false;
    }
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    const bool flushed = std::fflush(f) == 0;
    const int err = errno;
    const bool closed = std::fclose(f) == 0;
    std::error_code ec;
    if (!written || !flushed || !closed) {
        hearth::Log::Error("Cannot write " + path + ": " + std::strerror(err ? err : EIO));
        fs::remove(temp, ec);
        return false;
    }
    fs::rename(temp, path, ec);
    if (ec) {
        hearth::Log::Error("Cannot write " + path + ": " + ec.message());
        fs::remove(temp, ec);
        return false;
    }
    return true;
}

void LoadBytesAsync(const std::string& path, BytesCallback callback, const hearth::Object* owner) {
    if (!Exists(path)) {
        if (callback) callback({});
        return;
    }
    WorkerPool::Shared().Run<std::vector<uint8_t>>(
        [path] {
            std::vector<uint8_t> bytes;
            ReadAll(path, bytes);
            return bytes;
        },
        std::move(callback), owner);
}

void LoadTextAsync(const std::string& path, TextCallback callback, const hearth::Object* owner) {
    if (!Exists(path)) {
        if (callback) callback({});
        return;
    }
    WorkerPool::Shared().Run<std::string>(
        [path] {
            std::vector<uint8_t> bytes;
            return ReadAll(path, bytes) ? DecodeUtf16Le(bytes) : std::string();
        },
        std::move(callback), owner);
}

void SaveBytesAsync(std::vector<uint8_t> bytes, const std::string& path, DoneCallback callback, const hearth::Object* owner) {
    WorkerPool::Shared().Run<bool>(
        [bytes = std::move(bytes), path] { return WriteAll(path, bytes.data(), bytes.size()); }, std::move(callback), owner);
}

void SaveTextAsync(const std::string& text, const std::string& path, DoneCallback callback, const hearth::Object* owner) {
    SaveBytesAsync(EncodeUtf16Le(text), path, std::move(callback), owner);
}

}  // namespace chimney::HelperFile
