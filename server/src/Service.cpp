#include "Service.h"

#include "HttpServer.h"
#include "Runs.h"
#include "codec/Base64.h"
#include "Util.h"

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>

#include <charconv>
#include <mutex>
#include <regex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace chimney::services {

using nlohmann::json;

namespace {

// A null body means the handler has already put its content into the response, as the cover route
// does; the wrapper then sets the status and leaves the content alone.
struct Reply {
    int status;
    json body;
};

// Never returns, so code after a failed check can rely on the checked condition. The exception
// ends in the wrapper made by route(), which answers with this status, code and message.
[[noreturn]] void fail(int status, const std::string& code, const std::string& message) {
    throw ServiceError(status, code, message);
}

// Parses a JSON object strictly: valid UTF-8, no trailing text, no duplicate keys, an object at
// the top. Numbers, strings and the rest are checked by the field readers below.
json parseObject(const httplib::Request& req, std::size_t maxBytes) {
    // Checked before parsing, so an oversized body costs no parse. It also covers Handle(), where
    // the server's own payload limit does not apply.
    if (req.body.size() > maxBytes) fail(413, "payload_too_large", "the request body is too large");
    std::string type = req.get_header_value("Content-Type");
    // Compares the start only, so "application/json; charset=utf-8" passes. A missing header reads
    // as an empty string and is refused.
    if (type.rfind("application/json", 0) != 0)
        fail(415, "unsupported_media_type", "send the body as application/json");
    bool duplicate = false;
    // One set of seen keys for every object still open, innermost last. {"a":1,"b":{"a":2}} passes
    // because the inner "a" goes into a fresh set; {"a":1,"a":2} fails the second insert and sets
    // the flag.
    std::vector<std::unordered_set<std::string>> keys;
    auto callback = [&](int, json::parse_event_t event, json& parsed) {
        if (event == json::parse_event_t::object_start) keys.emplace_back();
        else if (event == json::parse_event_t::object_end) keys.pop_back();
        else if (event == json::parse_event_t::key && !keys.back().insert(parsed.get<std::string>()).second)
            duplicate = true;
        // Returning false would drop the value from the result. The duplicate is only noted here
        // and reported after the parse, so a syntax error is reported first.
        return true;
    };
    // With exceptions off, bad input gives a discarded value instead of a throw, which lets the
    // next line answer 400 rather than 500.
    json value = json::parse(req.body, callback, false);
    if (value.is_discarded()) fail(400, "bad_json", "the body is not valid JSON");
    if (duplicate) fail(400, "bad_json", "a key appears twice in one object");
    if (!value.is_object()) fail(400, "bad_json", "the body must be a JSON object");
    return value;
}

// Typed reader over a parsed body. It keeps a reference, so the json object must outlive it.
// Construction refuses keys outside the allowed list; an optional field has to be in that list too
// and is read with find(), since the other readers insist on presence.
class Fields {
public:
    Fields(const json& object, std::initializer_list<const char*> allowed) : _object(object) {
        for (auto& [key, _] : object.items()) {
            bool known = false;
            for (const char* a : allowed) known = known || key == a;
            if (!known) fail(400, "unknown_field", "unknown field \"" + key + "\"");
        }
    }
    // Null means the key is absent. A key with the JSON value null gives a valid pointer to a null
    // value, which a caller's type check then refuses.
    const json* find(const char* name) const {
        auto it = _object.find(name);
        return it == _object.end() ? nullptr : &*it;
    }
    const json& require(const char* name) const {
        const json* v = find(name);
        if (!v) fail(400, "missing_field", std::string("missing field \"") + name + "\"");
        return *v;
    }
    // The limits are inclusive and count UTF-8 bytes, not characters: "é" counts as 2.
    std::string string(const char* name, std::size_t minBytes, std::size_t maxBytes) const {
        const json& v = require(name);
        if (!v.is_string()) fail(400, "wrong_type", std::string("\"") + name + "\" must be a string");
        const auto& s = v.get_ref<const std::string&>();
        if (s.size() < minBytes || s.size() > maxBytes)
            fail(400, "bad_value", std::string("\"") + name + "\" has a length out of range");
        return s;
    }
    std::int64_t integer(const char* name, std::int64_t min, std::int64_t max) const {
        const json& v = require(name);
        std::int64_t out = 0;
        // The parser stores non-negative integers as unsigned and negative ones as signed, and
        // is_number_integer() is true for both, hence the two branches. 5.0 or 1e3 is a
        // floating-point value and ends as wrong_type.
        if (v.is_number_integer() && !v.is_number_unsigned()) {
            out = v.get<std::int64_t>();
        } else if (v.is_number_unsigned()) {
            std::uint64_t u = v.get<std::uint64_t>();
            // Must come before the cast: 9223372036854775808 fits in 64 unsigned bits but is one
            // above INT64_MAX and would turn negative. 18446744073709551616 does not fit even
            // unsigned, is parsed as floating point, and so gets wrong_type instead.
            if (u > static_cast<std::uint64_t>(INT64_MAX))
                fail(400, "out_of_range", std::string("\"") + name + "\" is beyond 64 bits");
            out = static_cast<std::int64_t>(u);
        } else {
            fail(400, "wrong_type", std::string("\"") + name + "\" must be an integer");
        }
        if (out < min || out > max) fail(400, "out_of_range", std::string("\"") + name + "\" is out of range");
        return out;
    }

private:
    const json& _object;
};

// The range starts above the space (0x20), so spaces are refused along with control characters and
// bytes of 0x80 and up. An empty string passes; callers set a minimum length first.
bool printableAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x21 || c > 0x7e) return false;
    return true;
}

json metaJson(const SavedGameMeta& m) {
    return {{"name", m.name},
            {"revision", m.revision},
            {"played_time_s", m.playedTimeSeconds},
            {"description", m.description},
            {"modified_at_ms", m.modifiedAtMs},
            {"data_size", m.dataSize},
            {"cover_size", m.coverSize}};
}

json runJson(const Run& r) {
    json out = {{"run_id", std::to_string(r.id)}, {"score", r.score}, {"status", toString(r.status)}};
    if (r.status == RunStatus::Rejected) out["reason"] = r.reason;
    return out;
}

// The id is sent as text, so a client that reads JSON numbers as doubles keeps it exact above
// 2^53. Score and rank are sent as numbers.
json entryJson(const ScoreEntry& e) {
    return {{"player_id", std::to_string(e.player)}, {"score", e.score}, {"rank", e.rank}};
}

struct CachedToken {
    std::int64_t player;
    std::int64_t expiresMs;
    std::int64_t cachedUntilMs;
    std::string device;
};

// Link codes: 8 characters of an alphabet without 0/O and 1/I (40 bits), shown as XXXX-XXXX.
constexpr std::string_view LINK_ALPHABET = "23456789ABCDEFGHJKLMNPQRSTUVWXYZ";

std::string newLinkCode() {
    unsigned char raw[8];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("no random bytes");
    std::string code;
    for (unsigned char b : raw) code += LINK_ALPHABET[b & 31];   // 256 is a multiple of 32: no bias
    return code;
}

// The code as typed: any case, with or without the dash and spaces; empty when it cannot be one.
std::string normaliseLinkCode(std::string_view typed) {
    std::string code;
    for (char c : typed) {
        if (c == '-' || c == ' ') continue;
        char u = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        if (LINK_ALPHABET.find(u) == std::string_view::npos) return {};
        code += u;
    }
    return code.size() == 8 ? code : std::string();
}

bool hasControlCharacters(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

}  // namespace

struct Service::Impl {
    Backend& backend;
    ServiceConfig config;
    // The routes: a request from the network and one from Handle take the same path.
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    std::vector<Route> table;
    void add(const char* method, const std::string& pattern, Handler handler) {
        table.push_back({method, std::regex(pattern), std::move(handler)});
    }

    std::mutex tokenMutex;
    std::unordered_map<std::string, CachedToken> tokens;   // by token hash
    std::uint64_t tokenGeneration = 0;                      // counts drops, under tokenMutex
    HttpServer http;   // last: its workers run the routes above until it is gone

    Impl(Backend& b, ServiceConfig c)
        : backend(b), config(c), http(c.http, bodyLimit, [this](const HttpRequest& r) { return serve(r); }) {}

    // Saved-game commits carry up to 6 MiB; every other request 16 KiB.
    static std::size_t bodyLimit(std::string_view method, std::string_view target) {
        std::string_view path = target.substr(0, target.find('?'));
        const auto endsWith = [&](std::string_view tail) {
            return path.size() > tail.size() && path.substr(path.size() - tail.size()) == tail;
        };
        const bool large = method == "POST" && (endsWith("/commit") || endsWith("/runs"));
        return large ? MAX_BODY_BYTES : MAX_SMALL_BODY_BYTES;
    }

    // Runs the route that matches; 404 for none.
    HttpResponse dispatch(const std::string& method, const std::string& target,
                          const std::vector<std::pair<std::string, std::string>>& headers, std::string body) {
        httplib::Request req;
        httplib::Response res;
        req.method = method;
        const auto query = target.find('?');
        req.path = httplib::detail::decode_url(target.substr(0, query), false);
        if (query != std::string::npos) httplib::detail::parse_query_text(target.substr(query + 1), req.params);
        for (const auto& [name, value] : headers) req.headers.emplace(name, value);
        req.body = std::move(body);
        HttpResponse out;
        for (const auto& route : table) {
            if (route.method != method || !std::regex_match(req.path, req.matches, route.pattern)) continue;
            route.handler(req, res);
            out.status = res.status;
            out.body = std::move(res.body);
            for (const auto& [name, value] : res.headers) {
                if (name == "Content-Type") out.contentType = value;
                else out.headers.emplace_back(name, value);
            }
            return out;
        }
        return {404, "application/json", json{{"error", "not_found"}, {"message", "no such route"}}.dump(), {}};
    }

    HttpResponse serve(const HttpRequest& r) { return dispatch(r.method, r.target, r.headers, r.body); }

    struct Caller {
        std::int64_t player;
        std::string device;
    };

    std::int64_t authorize(const httplib::Request& req) { return caller(req).player; }

    Caller caller(const httplib::Request& req) {
        std::string header = req.get_header_value("Authorization");
        static constexpr std::string_view prefix = "Bearer ";
        if (header.empty()) fail(401, "missing_token", "send Authorization: Bearer <token>");
        if (header.rfind(prefix, 0) != 0) fail(401, "invalid_token", "the token is not valid");
        std::string_view token = std::string_view(header).substr(prefix.size());
        if (token.size() != 43) fail(401, "invalid_token", "the token is not valid");
        for (char c : token) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
            if (!ok) fail(401, "invalid_token", "the token is not valid");
        }
        std::string hash = sha256(token);
        std::int64_t now = nowMs();
        bool cache = backend.tokenCacheAllowed();
        std::uint64_t generation = 0;
        if (cache) {
            std::lock_guard lock(tokenMutex);
            generation = tokenGeneration;
            auto it = tokens.find(hash);
            if (it != tokens.end()) {
                if (it->second.cachedUntilMs > now && it->second.expiresMs > now) return {it->second.player, it->second.device};
                tokens.erase(it);
            }
        }
        auto owner = backend.playerForToken(hash, now);
        if (!owner) fail(401, "invalid_token", "the token is not valid or has expired");
        if (cache) {
            std::lock_guard lock(tokenMutex);
            // A token dropped while this lookup ran is not cached again.
            if (generation == tokenGeneration) {
                if (tokens.size() > 200000) tokens.clear();
                tokens[hash] = {owner->player, owner->expiresAtMs, now + 60000, owner->deviceId};
            }
        }
        return {owner->player, owner->deviceId};
    }

    // Tokens the backend dropped stop working at once.
    void forget(const std::vector<std::string>& dropped) {
        if (dropped.empty()) return;
        std::lock_guard lock(tokenMutex);
        ++tokenGeneration;
        for (const auto& hash : dropped) tokens.erase(hash);
    }

    json issueToken(std::int64_t player, const std::string& device, bool created) {
        std::string token = randomToken();
        std::int64_t expires = nowMs() + config.tokenLifetimeMs;
        forget(backend.storeToken(player, device, sha256(token), expires));
        return {{"player_id", std::to_string(player)}, {"token", token}, {"expires_at_ms", expires}, {"created", created}};
    }

    // Wraps a route: every failure becomes a status with a JSON error body.
    template <typename Fn>
    Handler route(Fn fn) {
        return [fn](const httplib::Request& req, httplib::Response& res) {
            Reply reply{200, nullptr};
            try {
                reply = fn(req, res);
            } catch (const ServiceError& e) {
                reply = {e.status, {{"error", e.code}, {"message", e.what()}}};
            } catch (const BackendError& e) {
                log(LogLevel::Error, std::string("storage failure on ") + req.method + " " + req.path + ": " + e.what());
                reply = {503, {{"error", "backend_unavailable"}, {"message", "storage is unavailable, retry later"}}};
            } catch (const std::exception& e) {
                log(LogLevel::Error, std::string("unexpected failure on ") + req.method + " " + req.path + ": " + e.what());
                reply = {500, {{"error", "internal"}, {"message", "internal error"}}};
            }
            if (reply.status == 401) res.set_header("WWW-Authenticate", "Bearer");
            res.status = reply.status;
            // Messages may quote what the client sent (a query key, a field name); bytes that are
            // not UTF-8 are replaced, so the answer is always JSON.
            if (!reply.body.is_null())
                res.set_content(reply.body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json");
        };
    }

    // Reads the first capture group, so a route using it needs its name there. The (.+) patterns
    // also match slashes; validName() decides what is accepted, and a bad name gets 400 rather
    // than an unknown route's 404.
    std::string nameParam(const httplib::Request& req) {
        const std::string& name = req.matches[1].str();
        if (!validName(name)) fail(400, "bad_name", "names are 1 to 100 characters of A-Z a-z 0-9 . _ -");
        return name;
    }

    std::string boardParam(const httplib::Request& req) {
        std::string board = nameParam(req);
        if (!backend.hasBoard(board)) fail(404, "unknown_board", "no leaderboard by this id");
        return board;
    }

    void routes() {
        add("GET", "/health", route([this](const httplib::Request&, httplib::Response&) -> Reply {
            if (!backend.healthy()) return {503, {{"status", "unavailable"}}};
            return {200, {{"status", "ok"}}};
        }));

        add("POST", "/v1/players/signin", route([this](const httplib::Request& req, httplib::Response& res) -> Reply {
            json body = parseObject(req, MAX_SMALL_BODY_BYTES);
            Fields f(body, {"device_id", "device_secret", "mode", "link_code"});
            std::string device = f.string("device_id", 1, 128);
            std::string secret = f.string("device_secret", 16, 256);
            std::string modeText = f.string("mode", 1, 16);
            if (!printableAscii(device)) fail(400, "bad_value", "\"device_id\" must be printable ASCII");
            if (!printableAscii(secret)) fail(400, "bad_value", "\"device_secret\" must be printable ASCII");
            if (modeText == "link") {
                // The device joins the player that showed the code, from now on signing in as it.
                std::string code = normaliseLinkCode(f.string("link_code", 1, 32));
                if (code.empty()) fail(400, "bad_value", "\"link_code\" is 8 letters and digits, as shown");
                LinkResult r = backend.linkDevice(device, sha256(secret), sha256(code), nowMs());
                forget(r.droppedTokens);
                using L = LinkResult::Outcome;
                if (r.outcome == L::TooManyAttempts) {
                    res.set_header("Retry-After", std::to_string(LINK_FAILURE_WINDOW_MS / 1000));
                    fail(429, "too_many_attempts", "too many wrong codes from this device: try again later");
                }
                if (r.outcome == L::BadCode) fail(403, "invalid_link_code", "the code is wrong, used or expired");
                if (r.outcome == L::SecretMismatch) {
                    log(LogLevel::Warning, "device link refused: the device secret does not match");
                    fail(403, "device_secret_mismatch", "this device is registered with another secret");
                }
                log(LogLevel::Info, "a device joined player " + std::to_string(r.player));
                json answer = issueToken(r.player, device, false);
                answer["linked"] = true;
                return {200, answer};
            }
            if (f.find("link_code")) fail(400, "unknown_field", "\"link_code\" goes with \"mode\": \"link\" only");
            SignInMode mode;
            if (modeText == "standard") mode = SignInMode::Standard;
            else if (modeText == "manual") mode = SignInMode::Manual;
            else fail(400, "bad_value", "\"mode\" is \"standard\", \"manual\" or \"link\"");

            SignInResult r = backend.signIn(device, sha256(secret), mode);
            using O = SignInResult::Outcome;
            if (r.outcome == O::UnknownDevice)
                fail(401, "sign_in_required", "this device has no player yet: sign in manually");
            if (r.outcome == O::SecretMismatch) {
                log(LogLevel::Warning, "sign-in refused: the device secret does not match");
                fail(403, "device_secret_mismatch", "this device is registered with another secret");
            }
            return {200, issueToken(r.player, device, r.outcome == O::Created)};
        }));

        add("POST", "/v1/players/link-code", route([this](const httplib::Request& req, httplib::Response&) -> Reply {
            std::int64_t player = authorize(req);
            json body = parseObject(req, MAX_SMALL_BODY_BYTES);
            Fields f(body, {});
            std::string code = newLinkCode();
            std::int64_t expires = nowMs() + LINK_CODE_LIFETIME_MS;
            backend.storeLinkCode(player, sha256(code), expires);
            return {200, {{"code", code.substr(0, 4) + "-" + code.substr(4)}, {"expires_at_ms", expires}}};
        }));

        add("POST", "/v1/players/unlink", route([this](const httplib::Request& req, httplib::Response&) -> Reply {
            Caller c = caller(req);
            json body = parseObject(req, MAX_SMALL_BODY_BYTES);
            Fields f(body, {});
            UnlinkResult r = backend.unlinkDevice(c.player, c.device);
            forget(r.droppedTokens);
            using U = UnlinkResult::Outcome;
            if (r.outcome == U::OnlyDevice)
                fail(409, "only_device", "this is the player's only device: there is nothing to unlink it from");
            if (r.outcome == U::UnknownDevice) fail(409, "unknown_device", "sign in again, then unlink");
            return {200, issueToken(r.player, c.device, true)};
        }));

        add("GET", "/v1/players/me", route([this](const httplib::Request& req, httplib::Response&) -> Reply {
            return {200, {{"player_id", std::to_string(authorize(req))}}};
        }));

        add("POST", R"(/v1/leaderboards/(.+)/scores)",
                    route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                        std::int64_t player = authorize(req);
                        std::string board = boardParam(req);
                        json body = parseObject(req, MAX_SMALL_BODY_BYTES);
                        Fields f(body, {"score"});
                        std::int64_t score = f.integer("score", INT64_MIN, INT64_MAX);
                        if (config.runs)
                            fail(403, "proof_required", "this server ranks verified runs only: send the run's recording");
                        ReportResult r = backend.reportScore(board, player, score);
                        return {200, {{"improved", r.improved}, {"best", r.best}, {"rank", r.rank}}};
                    }));

        add("GET", R"(/v1/leaderboards/(.+)/scores)",
                   route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                       std::int64_t player = authorize(req);
                       std::string board = boardParam(req);
                       int top = config.defaultTop;
                       for (auto& [key, value] : req.params) {
                           if (key != "top") fail(400, "bad_query", "unknown query parameter \"" + key + "\"");
                           auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), top);
                           if (ec != std::errc() || end != value.data() + value.size() || top < 0 || top > config.maxTop)
                               fail(400, "bad_query", "top is an integer from 0 to " + std::to_string(config.maxTop));
                       }
                       ScoresPage page = backend.loadScores(board, player, top);
                       json entries = json::array();
                       bool ownListed = false;
                       for (auto& e : page.top) {
                           entries.push_back(entryJson(e));
                           ownListed = ownListed || e.player == player;
                       }
                       // The caller's entry is always among the entries when it has a score.
                       if (page.own && !ownListed) entries.push_back(entryJson(*page.own));
                       json answer = {{"board", board},
                                      {"count", page.count},
                                      {"entries", std::move(entries)},
                                      {"player", page.own ? entryJson(*page.own) : json(nullptr)}};
                       // The caller's runs not yet verified: shown to the caller alone.
                       if (config.runs) {
                           json waiting = json::array();
                           for (const Run& run : config.runs->store().waiting(player, board)) waiting.push_back(runJson(run));
                           answer["waiting"] = std::move(waiting);
                       }
                       return {200, std::move(answer)};
                   }));

        add("POST", R"(/v1/leaderboards/(.+)/runs)",
                    route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                        std::int64_t player = authorize(req);
                        std::string board = boardParam(req);
                        if (!config.runs) fail(404, "not_found", "this server does not verify runs");
                        json body = parseObject(req, MAX_BODY_BYTES);
                        Fields f(body, {"score", "recording"});
                        std::int64_t score = f.integer("score", INT64_MIN, INT64_MAX);
                        auto recording = base64::DecodeToString(f.string("recording", 1, MAX_BODY_BYTES));
                        if (!recording) fail(400, "bad_base64", "\"recording\" is not standard Base64");
                        if (recording->size() > MAX_RECORDING_BYTES)
                            fail(413, "recording_too_large", "a recording is limited to 4 MiB");
                        Run run = config.runs->submit(board, player, score, *recording);
                        return {202, runJson(run)};
                    }));

        add("GET", R"(/v1/leaderboards/(.+)/runs/([0-9]{1,18}))",
                   route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                       std::int64_t player = authorize(req);
                       std::string board = boardParam(req);
                       if (!config.runs) fail(404, "not_found", "this server does not verify runs");
                       auto run = config.runs->store().find(std::stoll(req.matches[2].str()));
                       // Another player's run is not found, as much as one that does not exist.
                       if (!run || run->player != player || run->board != board) fail(404, "run_not_found", "no such run");
                       json answer = runJson(*run);
                       if (run->status == RunStatus::Verified) {
                           ScoresPage page = backend.loadScores(board, player, 0);
                           if (page.own) answer["rank"] = page.own->rank;
                       }
                       return {200, answer};
                   }));

        add("POST", R"(/v1/savedgames/(.+)/open)",
                    route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                        std::int64_t player = authorize(req);
                        std::string name = nameParam(req);
                        json body = parseObject(req, MAX_SMALL_BODY_BYTES);
                        Fields f(body, {"data_source", "conflict_strategy"});
                        if (f.string("data_source", 1, 64) != "network_only")
                            fail(400, "unsupported_data_source", "the data source is \"network_only\"");
                        if (f.string("conflict_strategy", 1, 64) != "longest_played_time")
                            fail(400, "unsupported_conflict_strategy", "the conflict strategy is \"longest_played_time\"");
                        return {200, {{"metadata", metaJson(backend.openSavedGame(player, name))}}};
                    }));

        add("POST", R"(/v1/savedgames/(.+)/commit)",
                    route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                        std::int64_t player = authorize(req);
                        CommitRequest c;
                        c.name = nameParam(req);
                        json body = parseObject(req, MAX_BODY_BYTES);
                        Fields f(body, {"revision", "played_time_s", "description", "data", "cover_png"});
                        c.baseRevision = f.integer("revision", 0, INT64_MAX);
                        c.playedTimeSeconds = f.integer("played_time_s", 0, INT64_MAX);
                        c.description = f.string("description", 0, MAX_DESCRIPTION_BYTES);
                        // Stored the same by every backend: no control characters at all.
                        if (hasControlCharacters(c.description))
                            fail(400, "bad_value", "\"description\" must not hold control characters");
                        std::string dataText = f.string("data", 0, MAX_BODY_BYTES);
                        auto data = base64::DecodeToString(dataText);
                        if (!data) fail(400, "bad_base64", "\"data\" is not standard Base64");
                        if (data->size() > MAX_DATA_BYTES)
                            fail(413, "data_too_large", "saved-game data is limited to 3 MiB");
                        c.data = std::move(*data);
                        if (const json* cover = f.find("cover_png")) {
                            if (!cover->is_string()) fail(400, "wrong_type", "\"cover_png\" must be a string");
                            auto png = base64::DecodeToString(cover->get_ref<const std::string&>());
                            if (!png) fail(400, "bad_base64", "\"cover_png\" is not standard Base64");
                            if (png->size() > MAX_COVER_BYTES)
                                fail(413, "cover_too_large", "a cover image is limited to 800 KiB");
                            if (!isPng(*png)) fail(400, "cover_not_png", "the cover image must be a PNG");
                            c.cover = std::move(*png);
                        }
                        CommitResult r = backend.commitSavedGame(player, c);
                        if (r.conflict)
                            log(LogLevel::Info, "saved game conflict resolved by longest played time: " +
                                                    std::string(r.kept ? "the new commit" : "the stored version") + " kept");
                        return {200, {{"metadata", metaJson(r.meta)}, {"conflict", r.conflict}, {"kept", r.kept}}};
                    }));

        add("GET", R"(/v1/savedgames/(.+)/data)",
                   route([this](const httplib::Request& req, httplib::Response&) -> Reply {
                       std::int64_t player = authorize(req);
                       std::string name = nameParam(req);
                       auto saved = backend.readSavedGame(player, name);
                       if (!saved) fail(404, "saved_game_not_found", "open the saved game first");
                       return {200, {{"metadata", metaJson(saved->meta)}, {"data", base64::Encode(saved->data)}}};
                   }));

        add("GET", R"(/v1/savedgames/(.+)/cover)",
                   route([this](const httplib::Request& req, httplib::Response& res) -> Reply {
                       std::int64_t player = authorize(req);
                       std::string name = nameParam(req);
                       auto cover = backend.readCover(player, name);
                       if (!cover) fail(404, "no_cover", "this saved game has no cover image");
                       res.set_content(std::move(*cover), "image/png");
                       return {200, nullptr};
                   }));
    }
};

Service::Service(Backend& backend, ServiceConfig config) : _impl(std::make_unique<Impl>(backend, config)) {
    _impl->routes();
}

// The thread inside run() works on Impl, so it must have returned before this object is destroyed.
Service::~Service() { stop(); }

int Service::bind(const std::string& host, int port) { return _impl->http.bind(host, port); }

bool Service::run() { return _impl->http.run(); }

int Service::Handle(const std::string& method, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
                    const std::string& body, std::string& response) {
    HttpResponse r = _impl->dispatch(method, target, headers, body);
    response = std::move(r.body);
    return r.status;
}

void Service::stop() {
    if (_impl) _impl->http.stop();
}

bool Service::running() const { return _impl->http.running(); }

std::size_t Service::openConnections() const { return _impl->http.openConnections(); }

}  // namespace chimney::services
