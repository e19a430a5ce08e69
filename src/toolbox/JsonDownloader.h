#pragma once
// JsonDownloader: a manager that sends HTTP requests to JSON web services and hands the
// response text to a completion callback, with a progress callback every frame while the
// request runs and a time limit in real seconds (not affected by the time scale).
//
//   JsonDownloader::Instance()->Get(url, [](const std::string& text) { ... });
//   JsonDownloader::Instance()->Post(url, nlohmann::json{{"score", 12}}, 5.0f, onComplete);
//
// Every operation starts a routine of the manager and returns at once. The answer is the
// response text when the request succeeded and the empty string in every other case (network
// error, HTTP error status, time limit, abort); nothing is logged. A time limit of 0 or less
// means none. Progress is (upload + download) / 2, from 0 to 1. The request is released
// before onComplete runs, so the callback may start new requests or destroy the manager; a
// manager destroyed while a request runs stops it and calls neither callback again.
//
// Bodies: a WebForm is posted as multipart/form-data (with its boundary in the Content-Type);
// any other value as its compact JSON text in UTF-8 ("application/json"; a null value is the
// text null; strings that are not UTF-8 have their bad bytes replaced by U+FFFD).
// The WWW operations run the same requests through the older WwwRequest interface.
//
// MaxBodySize bounds the answer (16 MiB unless set; 0 is no limit): a longer body, or one whose
// announced length is longer, stops the request at once and answers the empty string, with a
// warning in the log. Large bodies are turned into text off the main thread (see WebRequest).
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "core/MonoSingleton.h"
#include "platform/net/WebForm.h"
#include "platform/net/WebRequest.h"

namespace chimney {

struct JsonPendingRequest;

class JsonDownloader : public MonoSingleton<JsonDownloader> {
    HEARTH_COMPONENT(JsonDownloader)
public:
    using OnComplete = std::function<void(const std::string&)>;
    using OnProgress = std::function<void(float)>;

    static constexpr float DEFAULT_TIME_OUT = 30.0f;
    static constexpr std::size_t DEFAULT_MAX_BODY_SIZE = chimney::DEFAULT_MAX_BODY_SIZE;

    // The largest answer body accepted, in bytes, for requests started from now on; 0: none.
    std::size_t MaxBodySize = DEFAULT_MAX_BODY_SIZE;
    static inline const std::map<std::string, std::string> JsonHeader{{"Content-Type", "application/json"}};
    static inline const std::map<std::string, std::string> MultipartHeader{{"Content-Type", "multipart/form-data"}};

    void Get(const std::string& url, OnComplete onComplete, OnProgress onProgress = nullptr);
    void Get(const std::string& url, float timeOut, OnComplete onComplete, OnProgress onProgress = nullptr);

    void Post(const std::string& url, const WebForm& data, OnComplete onComplete, OnProgress onProgress = nullptr);
    void Post(const std::string& url, const WebForm& data, float timeOut, OnComplete onComplete,
              OnProgress onProgress = nullptr);
    void Post(const std::string& url, const nlohmann::json& data, OnComplete onComplete, OnProgress onProgress = nullptr);
    void Post(const std::string& url, const nlohmann::json& data, float timeOut, OnComplete onComplete,
              OnProgress onProgress = nullptr);

    // Through the older interface: a GET with JsonHeader.
    void WWW(const std::string& url, OnComplete onComplete, OnProgress onProgress = nullptr);
    void WWW(const std::string& url, float timeOut, OnComplete onComplete, OnProgress onProgress = nullptr);
    // Through the older interface: a form is posted as a form; a null value is a GET with
    // JsonHeader; any other value is posted as its JSON text with JsonHeader.
    void WWW(const std::string& url, const WebForm& data, OnComplete onComplete, OnProgress onProgress = nullptr);
    void WWW(const std::string& url, const WebForm& data, float timeOut, OnComplete onComplete,
             OnProgress onProgress = nullptr);
    void WWW(const std::string& url, const nlohmann::json& data, OnComplete onComplete, OnProgress onProgress = nullptr);
    void WWW(const std::string& url, const nlohmann::json& data, float timeOut, OnComplete onComplete,
             OnProgress onProgress = nullptr);

    // The JSON text a value is sent as.
    static std::string ToJsonText(const nlohmann::json& data);

private:
    // Starts the waiting routine; an inactive manager answers the empty string at once.
    bool Begin(std::unique_ptr<JsonPendingRequest> pending, float timeOut, OnComplete& onComplete, OnProgress& onProgress,
               const std::string& url);
};

}  // namespace chimney
