#pragma once
// The command-line forms of the record export and import (--export-records FILE,
// --import-records FILE, each optionally with --encrypted). Both need the engine started on
// the player's data folder; they reach the records through UserDataManager::Instance(), which
// makes and loads them when no manager exists yet. Each returns the process exit code and
// writes any error to stderr as one line.
#include <cstdint>
#include <filesystem>

namespace chimney {

// Writes SaveToString() (or, encrypted, SaveToStringEncrypted()) to `file`. 0 on success;
// 1 when the file cannot be written.
int ExportRecords(const std::filesystem::path& file, bool encrypted);

// The largest import file accepted; a larger one is refused before it is parsed.
inline constexpr std::uintmax_t MAX_IMPORT_BYTES = 1024 * 1024;

// Runs LoadFromString (or, encrypted, LoadFromStringEncrypted) on the text of `file` and
// commits the store. 0 on success (also for a file holding the JSON literal null, which
// changes nothing); 1, with nothing changed, when the file cannot be read, is larger than
// MAX_IMPORT_BYTES, does not decipher or does not parse; 1 when the commit fails.
int ImportRecords(const std::filesystem::path& file, bool encrypted);

} // namespace chimney
