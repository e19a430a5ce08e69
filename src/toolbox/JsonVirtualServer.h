#pragma once
// JsonVirtualServer: a manager holding a table from URL (exact text) to a local handler that
// answers a request in place of a server, so a game can run against canned answers.
//
// Send calls the handler of a URL; a handler may register or unregister URLs (its own too)
// while it answers. An unknown URL logs "Virtual Server: url not found: <url>" and answers the
// empty string; a handler that throws logs "Virtual Server: handler failed for <url>: <what>"
// and answers the empty string.
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/MonoSingleton.h"

namespace chimney {

class IJsonVirtualProcess {
public:
    virtual ~IJsonVirtualProcess() = default;
    virtual std::string ProcessData(const std::string& url, const nlohmann::json& inputData) = 0;
};

class JsonVirtualServer : public MonoSingleton<JsonVirtualServer> {
    HEARTH_COMPONENT(JsonVirtualServer)
public:
    // Maps url to process, replacing an earlier mapping.
    void Register(const std::string& url, std::shared_ptr<IJsonVirtualProcess> process);
    void UnRegister(const std::string& url);
    std::string Send(const std::string& url, const nlohmann::json& data);
    bool IsContainUrl(const std::string& url) const;
    void ResetAll();

private:
    std::map<std::string, std::shared_ptr<IJsonVirtualProcess>> _dictionary;
};

}  // namespace chimney
