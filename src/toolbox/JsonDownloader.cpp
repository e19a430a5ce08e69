#include "toolbox/JsonDownloader.h"

#include <memory>
#include <system_error>
#include <thread>

#include "engine/Log.h"
#include "engine/Time.h"
#include "platform/net/WebRequest.h"

namespace chimney {

// The two interfaces as the waiting routine sees them.
struct JsonPendingRequest {
    virtual ~JsonPendingRequest() = default;
    virtual void Start() = 0;
    virtual bool IsDone() const = 0;
    virtual bool Succeeded() const = 0;
    virtual std::string TakeText() = 0;
    virtual float Progress() const = 0;
    virtual void Abort() = 0;
    size_t maxBody = DEFAULT_MAX_BODY_SIZE;
};

struct PendingWeb final : JsonPendingRequest {
    std::unique_ptr<WebRequest> request;
    explicit PendingWeb(std::unique_ptr<WebRequest> r) : request(std::move(r)) {}
    void Start() override {
        request->SetMaxBodySize(maxBody);
        request->Send();
    }
    bool IsDone() const override { return request->IsDone(); }
    bool Succeeded() const override { return request->Succeeded(); }
    std::string TakeText() override { return request->TakeText(); }
    float Progress() const override { return (request->UploadProgress() + request->DownloadProgress()) / 2; }
    void Abort() override { request->Abort(); }
};

// The older interface starts when made, so it is made in Start.
struct PendingWww final : JsonPendingRequest {
    std::function<std::unique_ptr<WwwRequest>()> make;
    std::unique_ptr<WwwRequest> request;
    explicit PendingWww(std::function<std::unique_ptr<WwwRequest>()> m) : make(std::move(m)) {}
    void Start() override {
        request = make();
        request->SetMaxBodySize(maxBody);
    }
    bool IsDone() const override { return request->IsDone(); }
    bool Succeeded() const override { return request->IsDone() && request->Error().empty(); }
    std::string TakeText() override { return request->TakeText(); }
    float Progress() const override { return request->Progress(); }
    void Abort() override { request->Abort(); }
};

namespace {

// Handing back the pages of a long answer takes a millisecond or more; a worker does it.
void ReleaseAside(std::string text) {
    if (text.size() < (1u << 20)) return;
    try {
        std::thread([gone = std::move(text)] { (void)gone; }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the text goes here, as a short one would.
    }
}

void Report(const JsonDownloader::OnProgress& onProgress, float progress) {
    // Both callbacks are optional, and calling an empty std::function would throw.
    if (onProgress) onProgress(progress);
}

// Waits for one request. After a callback returns, only locals are touched: the callback may
// have destroyed the manager, which stops this routine at its next wait.
hearth::Routine Wait(std::unique_ptr<JsonPendingRequest> pending, float timeOut, JsonDownloader::OnComplete onComplete,
                     JsonDownloader::OnProgress onProgress) {
    const double start = hearth::Time::RealtimeSinceStartup();
    pending->Start();
    if (timeOut > 0) {
        while (!pending->IsDone() && hearth::Time::RealtimeSinceStartup() - start <= timeOut) {
            Report(onProgress, pending->Progress());
            co_await hearth::NextFrame();
        }
    } else {
        while (!pending->IsDone()) {
            Report(onProgress, pending->Progress());
            co_await hearth::NextFrame();
        }
    }
    Report(onProgress, pending->Progress());
    // Moved, not copied: a body of many megabytes costs this frame nothing.
    std::string answer = pending->IsDone() && pending->Succeeded() ? pending->TakeText() : std::string();
    if (!pending->IsDone()) pending->Abort();
    pending.reset();
    if (onComplete) onComplete(answer);
    ReleaseAside(std::move(answer));
}

}  // namespace

bool JsonDownloader::Begin(std::unique_ptr<JsonPendingRequest> pending, float timeOut, OnComplete& onComplete,
                           OnProgress& onProgress, const std::string& url) {
    if (!IsActiveAndEnabled()) {
        // Its routines cannot run; the caller still hears back, once.
        hearth::Log::Warning("JsonDownloader is not active; answering " + url + " with the empty string");
        if (onComplete) onComplete(std::string());
        return false;
    }
    pending->maxBody = MaxBodySize;
    StartRoutine(Wait(std::move(pending), timeOut, std::move(onComplete), std::move(onProgress)));
    return true;
}

std::string JsonDownloader::ToJsonText(const nlohmann::json& data) {
    // Compact output, without indentation. Invalid UTF-8 in a string is replaced by U+FFFD; the
    // default handler would throw instead.
    return data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void JsonDownloader::Get(const std::string& url, OnComplete onComplete, OnProgress onProgress) {
    Get(url, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::Get(const std::string& url, float timeOut, OnComplete onComplete, OnProgress onProgress) {
    auto request = WebRequest::Get(url);
    // Headers are set before the request is sent, which happens only when Wait calls Start.
    for (const auto& [name, value] : JsonHeader) request->SetRequestHeader(name, value);
    Begin(std::make_unique<PendingWeb>(std::move(request)), timeOut, onComplete, onProgress, url);
}

void JsonDownloader::Post(const std::string& url, const WebForm& data, OnComplete onComplete, OnProgress onProgress) {
    Post(url, data, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::Post(const std::string& url, const WebForm& data, float timeOut, OnComplete onComplete,
                          OnProgress onProgress) {
    auto request = WebRequest::Post(url, data);
    // Form posts take their headers from MultipartHeader, the JSON overload from JsonHeader.
    for (const auto& [name, value] : MultipartHeader) request->SetRequestHeader(name, value);
    Begin(std::make_unique<PendingWeb>(std::move(request)), timeOut, onComplete, onProgress, url);
}

void JsonDownloader::Post(const std::string& url, const nlohmann::json& data, OnComplete onComplete,
                          OnProgress onProgress) {
    Post(url, data, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::Post(const std::string& url, const nlohmann::json& data, float timeOut, OnComplete onComplete,
                          OnProgress onProgress) {
    // Null data gets no special treatment here: it is posted as the text "null", whereas WWW turns
    // it into a request without a body.
    auto request = WebRequest::Post(url, ToJsonText(data), "application/json");
    for (const auto& [name, value] : JsonHeader) request->SetRequestHeader(name, value);
    Begin(std::make_unique<PendingWeb>(std::move(request)), timeOut, onComplete, onProgress, url);
}

void JsonDownloader::WWW(const std::string& url, OnComplete onComplete, OnProgress onProgress) {
    WWW(url, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::WWW(const std::string& url, float timeOut, OnComplete onComplete, OnProgress onProgress) {
    // JsonHeader is not captured, so it is read when make runs, not when WWW is called.
    auto make = [url] { return std::make_unique<WwwRequest>(url, JsonHeader); };
    Begin(std::make_unique<PendingWww>(make), timeOut, onComplete, onProgress, url);
}

void JsonDownloader::WWW(const std::string& url, const WebForm& data, OnComplete onComplete, OnProgress onProgress) {
    WWW(url, data, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::WWW(const std::string& url, const WebForm& data, float timeOut, OnComplete onComplete,
                         OnProgress onProgress) {
    // The form is copied into the lambda, as the caller's may be gone by the time Start runs.
    // Unlike the other two WWW variants, this one passes no headers.
    auto make = [url, data] { return std::make_unique<WwwRequest>(url, data); };
    Begin(std::make_unique<PendingWww>(make), timeOut, onComplete, onProgress, url);
}

void JsonDownloader::WWW(const std::string& url, const nlohmann::json& data, OnComplete onComplete,
                         OnProgress onProgress) {
    WWW(url, data, DEFAULT_TIME_OUT, std::move(onComplete), std::move(onProgress));
}

void JsonDownloader::WWW(const std::string& url, const nlohmann::json& data, float timeOut, OnComplete onComplete,
                         OnProgress onProgress) {
    // Only JSON null takes this path; an empty object is still sent, as "{}".
    if (data.is_null()) {
        WWW(url, timeOut, std::move(onComplete), std::move(onProgress));
        return;
    }
    // The body is serialized now, so later changes to the caller's data do not reach the request.
    auto make = [url, body = ToJsonText(data)] { return std::make_unique<WwwRequest>(url, body, JsonHeader); };
    Begin(std::make_unique<PendingWww>(make), timeOut, onComplete, onProgress, url);
}

}  // namespace chimney
