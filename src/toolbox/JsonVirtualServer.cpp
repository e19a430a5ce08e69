/*
 * Answers requests from a table of local handlers keyed by exact URL text. Send turns an unknown
 * URL or a throwing handler into a log entry and an empty string, so a caller cannot tell these
 * from a handler that answers with an empty string.
 */
#include "toolbox/JsonVirtualServer.h"

#include <exception>

#include "engine/Log.h"

namespace chimney {

void JsonVirtualServer::Register(const std::string& url, std::shared_ptr<IJsonVirtualProcess> process) {
    // A null process removes the mapping instead of being stored, which lets Send call what it
    // finds without a null check.
    if (!process) {
        UnRegister(url);
        return;
    }
    _dictionary[url] = std::move(process);
}

void JsonVirtualServer::UnRegister(const std::string& url) { _dictionary.erase(url); }

bool JsonVirtualServer::IsContainUrl(const std::string& url) const { return _dictionary.count(url) != 0; }

void JsonVirtualServer::ResetAll() { _dictionary.clear(); }

std::string JsonVirtualServer::Send(const std::string& url, const nlohmann::json& data) {
    auto found = _dictionary.find(url);
    if (found == _dictionary.end()) {
        hearth::Log::Error("Virtual Server: url not found: " + url);
        return std::string();
    }
    // Held here, so a handler that unregisters itself finishes its answer.
    std::shared_ptr<IJsonVirtualProcess> process = found->second;
    try {
        return process->ProcessData(url, data);
    } catch (const std::exception& e) {
        hearth::Log::Error("Virtual Server: handler failed for " + url + ": " + e.what());
    } catch (...) {
        hearth::Log::Error("Virtual Server: handler failed for " + url + ": unknown exception");
    }
    return std::string();
}

}  // namespace chimney
