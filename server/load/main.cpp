// chimney-services-load: drives a chimney-services server on loopback with simulated players.
//   chimney-services-load --port N [--scenario report|rank|commit|sync] [--players N]
//                         [--connections N] [--requests N] [--seconds S] [--data-kib N]
#include "load/Load.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace chimney::services;

// Exits with 0 when no request failed, 1 when some did or the run threw, and 2 for a bad command
// line.
int main(int argc, char** argv) {
    load::Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and moves i past it, so the loop does not read the value as an
        // option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "chimney-services-load: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        // Text that is not a number becomes 0, which run refuses for players and connections.
        // Requests are capped at 10 million and seconds at 600, whatever is asked for; the data
        // size is in KiB, so 64 gives 65536 bytes.
        if (a == "--host") o.host = value();
        else if (a == "--port") o.port = std::atoi(value().c_str());
        else if (a == "--board") o.board = value();
        else if (a == "--players") o.players = std::atoi(value().c_str());
        else if (a == "--connections") o.connections = std::atoi(value().c_str());
        else if (a == "--requests") o.maxRequests = std::min<long long>(std::atoll(value().c_str()), 10'000'000);
        else if (a == "--seconds") o.maxSeconds = std::min(std::atof(value().c_str()), 600.0);
        else if (a == "--data-kib") o.dataBytes = static_cast<std::size_t>(std::atoi(value().c_str())) * 1024;
        else if (a == "--scenario") {
            std::string s = value();
            if (s == "report") o.scenario = load::Scenario::Report;
            else if (s == "rank") o.scenario = load::Scenario::Rank;
            else if (s == "commit") o.scenario = load::Scenario::Commit;
            else if (s == "sync") o.scenario = load::Scenario::Sync;
            else {
                std::fprintf(stderr, "chimney-services-load: unknown scenario %s\n", s.c_str());
                return 2;
            }
        } else {
            std::fprintf(stderr, "chimney-services-load: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    try {
        load::Result r = load::run(o);
        // The result goes to stdout as one line of JSON and messages go to stderr, so a script can
        // parse stdout directly.
        std::printf("%s\n", load::toJson(r).c_str());
        return r.errors == 0 ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "chimney-services-load: %s\n", e.what());
        return 1;
    }
}
