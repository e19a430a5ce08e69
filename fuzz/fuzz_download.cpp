// The downloader's answers: whatever bytes a server sends, the text handed to the game is
// valid UTF-8 (bad bytes become U+FFFD), so it can always be parsed or re-sent as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "toolbox/JsonDownloader.h"
#include "toolbox/WebRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    const std::string text = chimney::ToValidUtf8(raw);
    try {
        // dump() throws on invalid UTF-8: the answer must never carry any.
        (void)nlohmann::json(text).dump();
        // An answer that is a JSON document parses, and goes out again as JSON text.
        auto parsed = nlohmann::json::parse(text, nullptr, false);
        if (!parsed.is_discarded()) (void)chimney::JsonDownloader::ToJsonText(parsed);
    } catch (const std::exception&) {
        std::abort();
    }
    if (chimney::ToValidUtf8(text) != text) std::abort();  // valid text is left as it is
    return 0;
}
