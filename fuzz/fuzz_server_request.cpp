// The game-services server's request handling, without a network: the input is a request as
// text ("METHOD TARGET", header lines, a blank line, the body). "$TOKEN" in a header stands for
// a real player's bearer token, so the fuzzer reaches the routes behind authorization. Whatever
// the request, the answer is a status from the documented set with a JSON body (or none).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzWorld.h"

#include "src/Service.h"
#include "src/SqliteBackend.h"
#include "src/Util.h"

namespace {

struct Server {
    std::unique_ptr<chimney::services::SqliteBackend> backend;
    std::unique_ptr<chimney::services::Service> service;
    std::string token;
};

Server& Get() {
    static Server s = [] {
        Server made;
        chimney::services::setQuietLog(true);
        std::string dir = (std::filesystem::temp_directory_path() / "chimney-fuzz-services-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        fuzzing::RemoveAtExit(dir);
        made.backend = std::make_unique<chimney::services::SqliteBackend>(dir, std::vector<std::string>{"chimney_drop_best_score"},
                                                                          chimney::services::SqliteBackend::Sync::Normal);
        made.service = std::make_unique<chimney::services::Service>(*made.backend);
        std::string body;
        made.service->Handle("POST", "/v1/players/signin", {{"Content-Type", "application/json"}},
                             R"({"device_id":"fuzz-device","device_secret":"0123456789abcdef0123","mode":"manual"})", body);
        auto answer = nlohmann::json::parse(body, nullptr, false);
        if (answer.is_object() && answer.contains("token") && answer["token"].is_string()) made.token = answer["token"];
        return made;
    }();
    return s;
}

bool Documented(int status) {
    for (int s : {200, 400, 401, 403, 404, 405, 409, 413, 415, 429, 503}) if (status == s) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Server& server = Get();
    const std::string text(reinterpret_cast<const char*>(data), size);
    size_t lineEnd = text.find('\n');
    std::string first = text.substr(0, lineEnd);
    size_t space = first.find(' ');
    if (space == std::string::npos) return 0;
    std::string method = first.substr(0, space), target = first.substr(space + 1);
    std::vector<std::pair<std::string, std::string>> headers;
    size_t at = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        if (line.empty()) break;
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string value = line.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (size_t t = value.find("$TOKEN"); t != std::string::npos) value.replace(t, 6, server.token);
        headers.emplace_back(line.substr(0, colon), value);
    }
    std::string body = at < text.size() ? text.substr(at) : std::string();
    std::string response;
    int status = server.service->Handle(method, target, headers, body, response);
    if (!Documented(status) && status != 500) std::abort();
    if (status == 500) std::abort();  // an internal error is a fault the fuzzer found
    if (!response.empty() && nlohmann::json::parse(response, nullptr, false).is_discarded()) std::abort();
    return 0;
}
