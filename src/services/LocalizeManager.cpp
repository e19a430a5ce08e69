#include "services/LocalizeManager.h"

#include <algorithm>

#include "engine/Log.h"
#include "persistence/LocalizeUserData.h"
#include "persistence/UserDataManager.h"

namespace chimney {

namespace {

// Copies into a second buffer in one pass from left to right, so inserted text is never searched
// again. An empty `from` returns at once: it would match everywhere without moving the search on.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    size_t at = text.find(from);
    if (at == std::string::npos) return;
    std::string out;
    // Leaves room for four growing replacements; with more of them the string just reallocates.
    out.reserve(text.size() + (to.size() > from.size() ? (to.size() - from.size()) * 4 : 0));
    size_t last = 0;
    while (at != std::string::npos) {
        out.append(text, last, at - last);
        out.append(to);
        last = at + from.size();
        at = text.find(from, last);
    }
    out.append(text, last, std::string::npos);
    text = std::move(out);
}

// Decodes one UTF-8 character; false for a malformed, overlong or surrogate sequence.
bool NextUtf8(std::string_view s, size_t& i, uint32_t& cp) {
    // `i` must lie inside `s`. It moves only on success, so after a failure the caller still knows
    // where the bad byte is.
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        ++i;
        return true;
    }
    int length = 0;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, which is below 0x80 and is refused.
    uint32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above cannot start a character.
        return false;
    }
    // A sequence cut off by the end of the text fails here, before its missing bytes would be
    // read.
    if (i + static_cast<size_t>(length) > s.size()) return false;
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
        // 0x20AC, the euro sign.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<size_t>(length);
    return true;
}

// Replaces every malformed byte with U+FFFD; the number replaced and the first one's line.
size_t SanitizeUtf8(std::string& text, size_t& firstLine) {
    size_t bad = 0;
    // Stays empty while the text is valid, so a clean table costs no second copy. `firstLine` is
    // likewise written only when a bad byte turns up.
    std::string out;
    size_t line = 1;
    for (size_t i = 0; i < text.size();) {
        size_t start = i;
        uint32_t cp = 0;
        if (NextUtf8(text, i, cp)) {
            if (bad) out.append(text, start, i - start);
            if (cp == '\n') ++line;
            continue;
        }
        if (!bad) {
            // The first bad byte: everything before it was valid and is taken over in one go. From
            // here on valid characters are appended one by one.
            out.assign(text, 0, start);
            firstLine = line;
        }
        ++bad;
        out.append("\xEF\xBF\xBD");
        // Goes on just one byte further, so a broken sequence can count more than once: E2 82
        // followed by "A" gives two replacements, and the "A" is kept.
        i = start + 1;
    }
    if (bad) text = std::move(out);
    return bad;
}

// The range ends at U+200A, so the zero-width space U+200B does not count as white space and
// survives trimming.
bool IsWhiteSpace(uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Trims Unicode white space from both ends (the text is valid UTF-8 by now).
std::string Trim(std::string_view s) {
    size_t begin = 0;
    while (begin < s.size()) {
        size_t next = begin;
        uint32_t cp = 0;
        if (!NextUtf8(s, next, cp) || !IsWhiteSpace(cp)) break;
        begin = next;
    }
    size_t end = s.size();
    while (end > begin) {
        // Step back to the start of the last character.
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        size_t next = start;
        uint32_t cp = 0;
        // The character must end exactly at `end`; otherwise the step back did not land on a whole
        // character and trimming stops.
        if (!NextUtf8(s, next, cp) || next != end || !IsWhiteSpace(cp)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

// The pieces are views into `s`, whose characters must stay alive and unchanged while they are
// used. There is always at least one piece: an empty text gives one empty piece, and "a," gives
// "a" and an empty one. LoadTable relies on this when it reads cells[0].
std::vector<std::string_view> Split(std::string_view s, char separator) {
    std::vector<std::string_view> out;
    size_t start = 0;
    while (true) {
        size_t at = s.find(separator, start);
        if (at == std::string_view::npos) {
            out.push_back(s.substr(start));
            return out;
        }
        out.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

bool IsBlank(std::string_view row) { return Trim(row).empty(); }

}  // namespace

// ---- tables

void LocalizeManager::Table::Set(const std::string& key, std::string text) {
    auto it = index.find(key);
    if (it != index.end()) {
        // A replaced text keeps its place in the order, so the positions stored in `index` stay
        // right.
        entries[it->second].second = std::move(text);
        return;
    }
    // The size before the append is the position of the new entry, so this has to come before
    // emplace_back.
    index.emplace(key, entries.size());
    entries.emplace_back(key, std::move(text));
}

// The pointer leads into `entries`; a later load or CleanUp can invalidate it, so it is for
// immediate use.
const std::string* LocalizeManager::Table::Get(const std::string& key) const {
    auto it = index.find(key);
    return it == index.end() ? nullptr : &entries[it->second].second;
}

// Creates the table on first use. The reference leads into _dictionary and may dangle once another
// language is added, so callers fetch it anew for each use.
LocalizeManager::Table& LocalizeManager::TableFor(const std::string& language) {
    auto it = _languageIndex.find(language);
    if (it != _languageIndex.end()) return _dictionary[it->second].second;
    _languageIndex.emplace(language, _dictionary.size());
    _dictionary.emplace_back(language, Table{});
    return _dictionary.back().second;
}

const LocalizeManager::Table* LocalizeManager::FindTable(const std::string& language) const {
    auto it = _languageIndex.find(language);
    return it == _languageIndex.end() ? nullptr : &_dictionary[it->second].second;
}

// ---- lifecycle

void LocalizeManager::InitCore() {
    MonoSingleton::InitCore();
    if (UserDataManager* records = UserDataManager::Instance()) _localizeUserData = records->GetData<LocalizeUserData>();
    if (!_localizeUserData)
        hearth::Log::Error("LocalizeManager: no live LocalizeUserData; the language is not stored");
    if (!_defaults.empty()) LoadFromTextAssets(_defaults);
    if (_localizeUserData) _localizeUserData->OnLanguageChanged.Add(this, &LocalizeManager::HandleLanguageChanged);
}

void LocalizeManager::OnDestroyed() { _localizeUserData = nullptr; }

// Passes the record's own event on to the static one. That is why SetLanguage raises nothing
// itself when there is a record.
void LocalizeManager::HandleLanguageChanged(const std::string&) { OnChanged.Raise(); }

const std::string& LocalizeManager::Language() const {
    if (_localizeUserData) return _localizeUserData->Language();
    return _noLanguage;
}

void LocalizeManager::SetLanguage(const std::string& language) {
    if (_localizeUserData) {
        _localizeUserData->SetLanguage(language);
        return;
    }
    // Without a record, setting the same language again raises no event.
    if (_noLanguage == language) return;
    _noLanguage = language;
    OnChanged.Raise();
}

// ---- loading

void LocalizeManager::LoadFromTextAssets(const std::vector<std::shared_ptr<TextAsset>>& assets) {
    for (const auto& asset : assets) {
        if (!asset) {
            hearth::Log::Warning("LocalizeManager: an absent translation table is skipped");
            continue;
        }
        LoadTable(asset->text);
    }
    // Raised once after the whole batch, so listeners refresh once and find all its tables in
    // place.
    OnChanged.Raise();
}

void LocalizeManager::LoadFromText(std::string_view text) {
    LoadTable(text);
    OnChanged.Raise();
}

// Raises no event; that is left to the callers. It works on its own copy because step 1 rewrites
// the text. The rows and cells of the later steps are views into that copy, so it must not change
// after step 1.
void LocalizeManager::LoadTable(std::string_view source) {
    std::string text(source);
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    size_t badLine = 0;
    if (size_t bad = SanitizeUtf8(text, badLine))
        hearth::Log::Warning(hearth::Format("Translation table: {0} invalid UTF-8 byte(s) replaced, first on line {1}", bad,
                                            badLine));

    // 1. Protect the commas and line feeds of quoted cells.
    std::vector<std::string> runs;
    // Where a quote without a partner was met. Quotes are paired from left to right, and each pair
    // with something between becomes a run, quotes included.
    size_t openQuote = std::string::npos;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        size_t close = text.find('"', i + 1);
        if (close == std::string::npos) {
            openQuote = i;
            break;
        }
        if (close == i + 1) {  // "" encloses nothing: the search goes on from the second quote
            ++i;
            continue;
        }
        runs.emplace_back(text, i, close - i + 1);
        i = close + 1;
    }
    // An unpaired quote alone proves nothing, because doubled quotes shift the pairing: in
    // \"\"a,b\"\" the run starts at the second quote and the fourth is left over. Only an odd
    // total means that one is really missing.
    if (openQuote != std::string::npos && std::count(text.begin(), text.end(), '"') % 2 == 1) {
        size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(openQuote), '\n'));
        hearth::Log::Warning(hearth::Format("Translation table: a double quote on line {0} is never closed", line));
    }
    for (size_t r = 0; r < runs.size(); ++r) {
        const std::string& run = runs[r];
        if (run.find_first_of(",\n") == std::string::npos) continue;  // nothing to protect
        if (std::find(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(r), run) != runs.begin() + static_cast<std::ptrdiff_t>(r))
            continue;  // already replaced everywhere
        std::string safe = run;
        // The quoted cell "Hi, you" turns into "Hi[temp_unique_comma] you", so splitting at commas
        // leaves it in one piece. Step 4 puts the real characters back.
        ReplaceAll(safe, ",", COMMA);
        ReplaceAll(safe, "\n", NEW_LINE);
        ReplaceAll(text, run, safe);
    }

    // 2. Rows.
    std::vector<std::string_view> rows;
    // Only truly empty rows go. A row holding just a carriage return stays and is passed over
    // later. Row numbers in the warnings therefore count the rows kept here, not the lines of the
    // source.
    for (std::string_view row : Split(text, '\n'))
        if (!row.empty()) rows.push_back(row);
    if (rows.empty()) {
        hearth::Log::Warning("Translation table: no rows, nothing loaded");
        return;
    }

    // 3. Header.
    std::vector<std::string_view> header = Split(rows[0], ',');
    std::vector<std::string> languages;  // by column; empty: the column is skipped
    // Stands for the key column, so that languages[n] belongs to header column n.
    languages.emplace_back();
    for (size_t n = 1; n < header.size(); ++n) {
        std::string name = Trim(header[n]);
        if (name.empty()) {
            hearth::Log::Warning(hearth::Format("Translation table: header column {0} has no language name and is skipped", n));
        } else {
            // Creates the table right away, so a language is listed by Languages() even if no row
            // has a text for it.
            TableFor(name);
        }
        languages.push_back(std::move(name));
    }
    if (header.size() < 2) {
        hearth::Log::Warning("Translation table: the header names no language, nothing loaded");
        return;
    }

    // 4. Keys.
    for (size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string_view> cells = Split(rows[r], ',');
        const std::string key(cells[0]);
        // With three languages in the header, a row of a key and two texts has 3 cells against 4
        // and is reported as 2 of 3. Blank rows are passed over without a warning.
        if (cells.size() < header.size()) {
            if (!IsBlank(rows[r]))
                hearth::Log::Warning(hearth::Format(
                    "Translation table: row {0} (key \"{1}\") has {2} of {3} texts; the missing ones are skipped", r + 1, key,
                    cells.size() - 1, header.size() - 1));
        } else if (cells.size() > header.size()) {
            hearth::Log::Warning(hearth::Format(
                "Translation table: row {0} (key \"{1}\") has {2} cells beyond the header; they are ignored", r + 1, key,
                cells.size() - header.size()));
        }
        // Keeps `n` inside both the row and the header, whichever is shorter.
        const size_t columns = std::min(cells.size(), header.size());
        for (size_t n = 1; n < columns; ++n) {
            if (languages[n].empty()) continue;
            // Trimming comes first, so that the enclosing quotes stand at the very ends when they
            // are removed. White space inside the quotes is kept. A value that is a single quote
            // becomes empty at the first removal, and the second then finds nothing.
            std::string value = Trim(cells[n]);
            ReplaceAll(value, COMMA, ",");
            ReplaceAll(value, NEW_LINE, "\n");
            if (value.starts_with('"')) value.erase(0, 1);
            if (value.ends_with('"')) value.pop_back();
            TableFor(languages[n]).Set(key, std::move(value));
        }
    }
}

void LocalizeManager::CleanUp() {
    // Both go together, because the index holds positions in _dictionary. No event is raised, so
    // texts already shown stay as they are.
    _dictionary.clear();
    _languageIndex.clear();
}

// ---- lookup

std::string LocalizeManager::Localize(const std::string& key) {
    const std::string& language = Language();
    const Table* table = FindTable(language);
    if (!table) {
        hearth::Log::Warning("Language not found: " + language);
        // A language no table has (a stale record, an import without one) shows English.
        table = FindTable(std::string(LocalizeUserData::DEFAULT_LANGUAGE));
        if (!table) return {};
    }
    // English stands in for a missing table, not for a missing key: a key absent from the chosen
    // table gives the empty text even if English has it.
    if (const std::string* text = table->Get(key)) return *text;
    hearth::Log::Warning("Translation not found: " + key);
    return {};
}

bool LocalizeManager::HasTranslation(const std::string& key) const {
    // No turn to English here: for a language without a table this is false, although Localize may
    // still return an English text.
    const Table* table = FindTable(Language());
    return table && table->Get(key);
}

const std::string* LocalizeManager::Find(const std::string& language, const std::string& key) const {
    const Table* table = FindTable(language);
    return table ? table->Get(key) : nullptr;
}

std::vector<std::string> LocalizeManager::Languages() const {
    std::vector<std::string> out;
    out.reserve(_dictionary.size());
    for (const auto& [language, table] : _dictionary) out.push_back(language);
    return out;
}

std::string LocalizeManager::Translate(const std::string& text) {
    if (!HasInstance(false)) return text;
    LocalizeManager* manager = Instance();
    if (!manager || text.empty()) return text;
    const Table* table = manager->FindTable(manager->Language());
    if (!table) table = manager->FindTable(std::string(LocalizeUserData::DEFAULT_LANGUAGE));
    if (table) {
        if (const std::string* found = table->Get(text)) return *found;
        // A text of several lines has no row of its own (a key is its first cell as written, so
        // it cannot hold a line feed): each line is translated by its own row.
        if (text.find('\n') != std::string::npos) {
            std::string joined;
            bool every = true;
            const std::vector<std::string_view> lines = Split(text, '\n');
            for (size_t i = 0; i < lines.size() && every; ++i) {
                const std::string* part = table->Get(std::string(lines[i]));
                every = part != nullptr;
                if (every) joined += (i ? "\n" : "") + *part;
            }
            if (every) return joined;
        }
    }
    hearth::Log::Warning("Translation not found: " + text);
    return text;
}

// Returns a reference to the stored text or to the argument itself. The argument must therefore
// outlive the result, and the result should not be kept across a load.
const std::string& LocalizeManager::TranslateQuietly(const std::string& text) {
    if (!HasInstance(false) || text.empty()) return text;
    LocalizeManager* manager = Instance();
    if (!manager) return text;
    const Table* table = manager->FindTable(manager->Language());
    if (!table) table = manager->FindTable(std::string(LocalizeUserData::DEFAULT_LANGUAGE));
    const std::string* found = table ? table->Get(text) : nullptr;
    return found ? *found : text;
}

std::string LocalizeManager::ToString() const {
    std::string out;
    for (const auto& [language, table] : _dictionary) {
        out += hearth::Format("[Language] {0}", language);
        out += '\n';
        // Walks `entries` rather than the hash index, so the output follows the order of loading.
        for (const auto& [key, value] : table.entries) {
            out += hearth::Format("[Key] {0}   [Value] {1}", key, value);
            out += '\n';
        }
        out += '\n';
    }
    return out;
}

}  // namespace chimney
