#include "Util.h"

#include "codec/Base64.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace chimney::services {

// System time rather than a steady clock, because the values are stored and compared again after a
// restart.
std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Returns the 32 raw digest bytes, not hex; they may contain zeros, hence the explicit length.
std::string sha256(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    return std::string(reinterpret_cast<const char*>(digest), sizeof digest);
}

std::string toHex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // unsigned char matters here: a negative char would give a negative index. The byte 0xAB
    // becomes "ab".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string randomToken() {
    unsigned char raw[32];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes");
    std::string text = base64::Encode(std::string_view(reinterpret_cast<const char*>(raw), sizeof raw));
    for (char& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

bool validName(std::string_view name) {
    if (name.empty() || name.size() > 100) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

bool isPng(std::string_view bytes) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // Strictly longer than the signature, so those 8 bytes alone are refused.
    return bytes.size() > signature.size() && bytes.substr(0, signature.size()) == signature;
}

namespace {
std::mutex logMutex;
bool quietLog = false;
}  // namespace

void setQuietLog(bool quiet) { quietLog = quiet; }

void log(LogLevel level, std::string_view message) {
    if (quietLog && level == LogLevel::Info) return;
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r fills a local tm, where gmtime would share one buffer between threads.
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
    const char* name = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warning" : "error";
    std::lock_guard lock(logMutex);
    // The length is passed along because a string_view need not end in a zero.
    std::fprintf(stderr, "%s chimney-services %s: %.*s\n", stamp, name, static_cast<int>(message.size()),
                 message.data());
}

// Played time settles a commit made from an older revision, and a tie goes to the request. With
// the head at revision 5 and 300 s played, base 5 writes, base 3 writes with 300 s but loses with
// 299 s, and base 6 throws.
CommitDecision decideCommit(const SavedGameMeta& head, const CommitRequest& request) {
    if (request.baseRevision > head.revision)
        throw ServiceError(400, "unknown_revision", "the saved game never had this revision");
    if (request.baseRevision == head.revision) return CommitDecision::Write;
    return request.playedTimeSeconds >= head.playedTimeSeconds ? CommitDecision::Write
                                                               : CommitDecision::KeepOther;
}

std::string orderedHex(std::int64_t score) {
    // Flipping the sign bit makes the hex text sort like the signed numbers: -1 gives
    // 7fffffffffffffff, 0 gives 8000000000000000 and 5 gives 8000000000000005.
    std::uint64_t bits = static_cast<std::uint64_t>(score) ^ (1ull << 63);
    char out[17];
    std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(bits));
    return std::string(out, 16);
}

// Expects the 16 lowercase digits that orderedHex() writes and ignores what follows them;
// 8000000000000005 gives 5 again.
std::int64_t fromOrderedHex(std::string_view hex) {
    std::uint64_t bits = 0;
    for (char c : hex.substr(0, 16)) {
        bits <<= 4;
        bits |= static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return static_cast<std::int64_t>(bits ^ (1ull << 63));
}

}  // namespace chimney::services
