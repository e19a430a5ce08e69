// The HTTP + JSON face of the game services: routes, strict request parsing, bearer-token
// authorization and the mapping of failures to statuses. One Service serves one Backend.
#pragma once

#include "Backend.h"
#include "HttpServer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace chimney::services {

class RunVerification;

struct ServiceConfig {
    std::int64_t tokenLifetimeMs = 30ll * 24 * 3600 * 1000;   // 30 days
    HttpConfig http;                                           // connections, limits, time-outs, threads
    int defaultTop = 25;
    int maxTop = 100;
    // When set, scores are ranked only through verified runs: a bare score report is refused.
    RunVerification* runs = nullptr;
};

class Service {
public:
    Service(Backend& backend, ServiceConfig config = {});
    ~Service();

    // Binds host:port (port 0: any free port) and returns the port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); returns false when the server could not run.
    bool run();
    void stop();
    // Serves one request through the same routes, parsing and checks as over the network, but
    // without a socket (for fuzzing): the status, with the body in `response`. A target that
    // matches no route is 404.
    int Handle(const std::string& method, const std::string& target,
               const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
               std::string& response);
    bool running() const;
    std::size_t openConnections() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace chimney::services
