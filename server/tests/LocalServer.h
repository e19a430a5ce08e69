#pragma once
// The service on loopback (an ephemeral port) over its own SQLite data folder, or over a backend
// given, run on a thread of its own until it is destroyed; its data folder goes with it.
#include "Api.h"
#include "src/Service.h"
#include "src/SqliteBackend.h"

#include <filesystem>
#include <memory>
#include <thread>

namespace chimney::services::test {

struct LocalServer {
    std::filesystem::path dir;
    std::unique_ptr<Backend> backend;
    std::unique_ptr<Service> service;
    std::thread thread;
    int port = -1;

    explicit LocalServer(ServiceConfig config = {}, std::unique_ptr<Backend> custom = nullptr, int threads = 8) {
        setQuietLog(true);
        dir = std::filesystem::temp_directory_path() / ("chimney-services-test-" + randomToken().substr(0, 12));
        backend = custom ? std::move(custom) : std::make_unique<SqliteBackend>(dir.string(), TEST_BOARDS);
        config.http.threads = threads;
        service = std::make_unique<Service>(*backend, config);
        port = service->bind("127.0.0.1", 0);
        thread = std::thread([this] { service->run(); });
        while (!service->running()) std::this_thread::yield();
    }
    ~LocalServer() {
        service->stop();
        thread.join();
        service.reset();
        backend.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;
};

}  // namespace chimney::services::test
