// Small helpers of the server: hashing, random tokens, names, logging, conflict rule. Base64 is
// the game's own (codec/Base64.h).
#pragma once

#include "Backend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace chimney::services {

std::string sha256(std::string_view bytes);          // 32 raw bytes
std::string randomToken();                           // 32 random bytes, Base64url, no padding
std::string toHex(std::string_view bytes);

// Names of boards and saved games: 1 to 100 characters of [A-Za-z0-9._-].
bool validName(std::string_view name);

bool isPng(std::string_view bytes);

enum class LogLevel { Info, Warning, Error };
void log(LogLevel level, std::string_view message);
void setQuietLog(bool quiet);                         // tests and benchmarks: warnings and errors only

// How a commit meets the head of its saved game.
enum class CommitDecision { Write, KeepOther };
// base > head revision is a revision the saved game never had: ServiceError 400.
// base == head: an ordinary commit. base < head: another device committed since this one opened;
// the version with the longest played time is kept, and with equal played times the newer
// commit (this one).
CommitDecision decideCommit(const SavedGameMeta& head, const CommitRequest& request);

// Saved-game and request limits.
inline constexpr std::size_t MAX_DATA_BYTES = 3u * 1024u * 1024u;
inline constexpr std::size_t MAX_COVER_BYTES = 800u * 1024u;
inline constexpr std::size_t MAX_DESCRIPTION_BYTES = 1024;
inline constexpr std::size_t MAX_BODY_BYTES = 6u * 1024u * 1024u;   // both limits in Base64, and JSON
inline constexpr std::size_t MAX_SMALL_BODY_BYTES = 16u * 1024u;    // every other request

// Scores are stored in Redis as members whose text orders as the score does.
std::string orderedHex(std::int64_t score);          // 16 hex digits, sign bit flipped
std::int64_t fromOrderedHex(std::string_view hex);

}  // namespace chimney::services
