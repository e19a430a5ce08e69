#include "platform/net/WebRequest.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Engine.h"
#include "engine/Log.h"

namespace chimney {
namespace http {

struct MultiHandle;

// Bodies up to this size are turned into text where they finish; larger ones on a worker.
constexpr size_t INLINE_TEXT_BYTES = 64 * 1024;

// A body being turned into text on a worker thread. The worker owns a share of it, so a
// transfer destroyed meanwhile neither waits for the worker nor leaves it writing into freed
// memory.
struct PreparedText {
    std::atomic<bool> ready{false};
    std::string text;
};

// One HTTP transfer: the easy handle and everything it points at, kept alive together.
struct Transfer {
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    curl_mime* mime = nullptr;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string method = "GET";
    std::string body;
    bool hasBody = false;
    WebForm form;
    bool isForm = false;

    std::string url;
    std::string response;  // the raw body while it arrives
    std::string text;      // the body as UTF-8, once done and succeeded
    std::shared_ptr<PreparedText> preparing;
    size_t maxBody = DEFAULT_MAX_BODY_SIZE;
    bool overLimit = false;
    std::string error;
    long status = 0;
    bool started = false;
    bool done = false;
    bool succeeded = false;
    curl_off_t ulNow = 0, ulTotal = 0, dlNow = 0, dlTotal = 0;

    std::shared_ptr<MultiHandle> multi;  // set while the transfer is in the multi handle

    ~Transfer();
    void Start();
    void Finish(CURLcode code);
    // Done once a worker's text is ready.
    void Poll();
    void Fail(std::string message) {
        error = std::move(message);
        done = true;
        succeeded = false;
        preparing.reset();
        text.clear();
    }
    void Detach();
    float Upload() const {
        if (!hasBody) return started ? 1.0f : 0.0f;
        if (done && succeeded) return 1.0f;
        return ulTotal > 0 ? std::clamp(static_cast<float>(ulNow) / static_cast<float>(ulTotal), 0.0f, 1.0f) : 0.0f;
    }
    float Download() const {
        if (done && succeeded) return 1.0f;
        return dlTotal > 0 ? std::clamp(static_cast<float>(dlNow) / static_cast<float>(dlTotal), 0.0f, 1.0f) : 0.0f;
    }
};

// The multi handle, shared by the subsystem and every attached transfer, so whichever goes
// last releases it.
struct MultiHandle {
    CURLM* handle = nullptr;
    std::vector<Transfer*> attached;
    MultiHandle() {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        handle = curl_multi_init();
    }
    ~MultiHandle() {
        if (handle) curl_multi_cleanup(handle);
    }
};

// Advances every transfer once a frame, before the frame's routines look at them.
class HttpTransfers final : public hearth::Subsystem {
public:
    HttpTransfers() : _multi(std::make_shared<MultiHandle>()) {}
    hearth::PhaseSet Phases() const override { return {hearth::Phase::Input}; }
    std::string Name() const override { return "HttpTransfers"; }
    void OnPhase(hearth::Phase) override { Pump(); }
    void OnShutdownAfterWorld() override {
        // Whatever still runs is stopped; its owners see it done and failed.
        std::vector<Transfer*> left = _multi->attached;
        for (Transfer* t : left) {
            t->Detach();
            if (!t->done) t->Fail("aborted: the engine shut down");
        }
    }
    const std::shared_ptr<MultiHandle>& Multi() const { return _multi; }

    void Pump() {
        if (_multi->attached.empty()) return;
        int running = 0;
        curl_multi_perform(_multi->handle, &running);
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(_multi->handle, &left)) {
            if (message->msg != CURLMSG_DONE) continue;
            Transfer* transfer = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &transfer);
            if (transfer) transfer->Finish(message->data.result);
        }
    }

private:
    std::shared_ptr<MultiHandle> _multi;
};

namespace {

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    std::string& response = transfer->response;
    if (transfer->maxBody > 0 && bytes > transfer->maxBody - std::min(response.size(), transfer->maxBody)) {
        // A short count stops the transfer with a write error, which Finish reports as the limit.
        transfer->overLimit = true;
        return 0;
    }
    if (response.empty()) {
        // One allocation for a body of known length (within the limit), not a doubling series.
        curl_off_t length = -1;
        curl_easy_getinfo(transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        if (length > 0 && (transfer->maxBody == 0 || static_cast<size_t>(length) <= transfer->maxBody))
            response.reserve(static_cast<size_t>(length));
    }
    response.append(data, bytes);
    return bytes;
}

int OnProgress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->maxBody > 0 && dlTotal > 0 && static_cast<size_t>(dlTotal) > transfer->maxBody) {
        // The announced length is already over the limit: stop before the body comes.
        transfer->overLimit = true;
        return 1;
    }
    transfer->dlTotal = dlTotal;
    transfer->dlNow = dlNow;
    transfer->ulTotal = ulTotal;
    transfer->ulNow = ulNow;
    return 0;
}

const char* ReasonPhrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 413: return "Payload Too Large";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "HTTP Error";
    }
}

bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Header values reach the wire as they are; a line break would start a header of its own.
bool HeaderSafe(const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; }

// A URL for the log: without its query and fragment, which may carry a token.
std::string UrlForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

}  // namespace

Transfer::~Transfer() {
    Detach();
    if (easy) curl_easy_cleanup(easy);
    if (headerList) curl_slist_free_all(headerList);
    if (mime) curl_mime_free(mime);
}

void Transfer::Detach() {
    if (!multi) return;
    curl_multi_remove_handle(multi->handle, easy);
    std::erase(multi->attached, this);
    multi.reset();
}

void Transfer::Start() {
    if (started) return;
    started = true;
    if (!hearth::Engine::IsRunning()) {
        Fail("the engine is not running");
        return;
    }
    easy = curl_easy_init();
    if (!easy) {
        Fail("cannot create a transfer");
        return;
    }
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(easy, CURLOPT_PRIVATE, this);

    if (isForm) {
        mime = curl_mime_init(easy);
        for (const WebForm::Field& field : form.Fields()) {
            curl_mimepart* part = curl_mime_addpart(mime);
            curl_mime_name(part, field.name.c_str());
            curl_mime_data(part, field.value.data(), field.value.size());
            if (!field.fileName.empty()) curl_mime_filename(part, field.fileName.c_str());
            if (!field.contentType.empty()) curl_mime_type(part, field.contentType.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_MIMEPOST, mime);
    } else if (method == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
    }
    for (const auto& [name, value] : headers) {
        // The form's own Content-Type names its boundary; a bare one would leave the body
        // unreadable to the server.
        if (isForm && SameName(name, "Content-Type")) continue;
        headerList = curl_slist_append(headerList, (name + ": " + value).c_str());
    }
    if (method == "POST") headerList = curl_slist_append(headerList, "Expect:");
    if (headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);

    auto& transfers = hearth::Engine::RequireSubsystem<HttpTransfers>();
    multi = transfers.Multi();
    if (curl_multi_add_handle(multi->handle, easy) != CURLM_OK) {
        multi.reset();
        Fail("cannot start the transfer");
        return;
    }
    multi->attached.push_back(this);
}

void Transfer::Finish(CURLcode code) {
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    Detach();
    if (overLimit) {
        response = std::string();
        Fail("answer body over the limit of " + std::to_string(maxBody) + " bytes");
        hearth::Log::Warning("Web request: the answer from " + UrlForLog(url) + " passed the body size limit of " +
                             std::to_string(maxBody) + " bytes; the transfer was stopped");
        return;
    }
    if (code != CURLE_OK) {
        response = std::string();
        Fail(curl_easy_strerror(code));
        return;
    }
    // An error status still hands out its body (a service's error document).
    succeeded = status < 400;
    if (succeeded) error.clear();
    else error = std::to_string(status) + " " + ReasonPhrase(status);
    if (response.size() > INLINE_TEXT_BYTES) {
        auto prepared = std::make_shared<PreparedText>();
        try {
            std::thread([prepared, raw = std::move(response)] {
                prepared->text = ToValidUtf8(raw);
                prepared->ready.store(true, std::memory_order_release);
            }).detach();
            preparing = std::move(prepared);
            response = std::string();
            return;  // done when the worker is (Poll)
        } catch (const std::system_error&) {
            // No thread to be had: the text is made here, as a small one would be.
        }
    }
    text = ToValidUtf8(response);
    response = std::string();
    done = true;
}

void Transfer::Poll() {
    if (!preparing || !preparing->ready.load(std::memory_order_acquire)) return;
    text = std::move(preparing->text);
    preparing.reset();
    done = true;
}

std::shared_ptr<Transfer> MakeTransfer(const std::string& url, const char* method) {
    auto transfer = std::make_shared<Transfer>();
    transfer->url = url;
    transfer->method = method;
    return transfer;
}

void SetHeader(Transfer& transfer, const std::string& name, const std::string& value) {
    if (!HeaderSafe(name) || !HeaderSafe(value) || name.empty() || name.find(':') != std::string::npos) {
        hearth::Log::Error("Web request: header refused (a line break in it, or a colon in its name): " + name);
        return;
    }
    for (auto& [existing, v] : transfer.headers) {
        if (SameName(existing, name)) {
            v = value;
            return;
        }
    }
    transfer.headers.emplace_back(name, value);
}

}  // namespace http

// ---- WebRequest

WebRequest::WebRequest() = default;
WebRequest::~WebRequest() = default;

std::unique_ptr<WebRequest> WebRequest::Get(const std::string& url) {
    std::unique_ptr<WebRequest> request(new WebRequest());
    request->_transfer = http::MakeTransfer(url, "GET");
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Post(const std::string& url, const WebForm& form) {
    std::unique_ptr<WebRequest> request(new WebRequest());
    request->_transfer = http::MakeTransfer(url, "POST");
    request->_transfer->form = form;
    request->_transfer->isForm = true;
    request->_transfer->hasBody = true;
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Post(const std::string& url, std::string body, const std::string& contentType) {
    std::unique_ptr<WebRequest> request(new WebRequest());
    request->_transfer = http::MakeTransfer(url, "POST");
    request->_transfer->body = std::move(body);
    request->_transfer->hasBody = true;
    http::SetHeader(*request->_transfer, "Content-Type", contentType);
    return request;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (_transfer->started) {
        hearth::Log::Error("Web request: header set after sending: " + name);
        return;
    }
    http::SetHeader(*_transfer, name, value);
}

void WebRequest::SetMaxBodySize(std::size_t bytes) {
    if (_transfer->started) {
        hearth::Log::Error("Web request: body size limit set after sending");
        return;
    }
    _transfer->maxBody = bytes;
}

void WebRequest::Send() { _transfer->Start(); }

void WebRequest::Abort() {
    if (_transfer->done) return;
    _transfer->started = true;
    _transfer->Detach();
    _transfer->Fail("aborted");
}

bool WebRequest::IsDone() const {
    _transfer->Poll();
    return _transfer->done;
}
bool WebRequest::Succeeded() const { return IsDone() && _transfer->succeeded; }
long WebRequest::ResponseCode() const { return _transfer->status; }
const std::string& WebRequest::Error() const { return _transfer->error; }
const std::string& WebRequest::Text() const {
    _transfer->Poll();
    return _transfer->text;
}
std::string WebRequest::TakeText() {
    _transfer->Poll();
    return std::move(_transfer->text);
}
float WebRequest::UploadProgress() const { return _transfer->Upload(); }
float WebRequest::DownloadProgress() const { return _transfer->Download(); }

// ---- WwwRequest

WwwRequest::WwwRequest(const std::string& url, const std::map<std::string, std::string>& headers)
    : _transfer(http::MakeTransfer(url, "GET")) {
    for (const auto& [name, value] : headers) http::SetHeader(*_transfer, name, value);
    _transfer->Start();
}

WwwRequest::WwwRequest(const std::string& url, const WebForm& form) : _transfer(http::MakeTransfer(url, "POST")) {
    _transfer->form = form;
    _transfer->isForm = true;
    _transfer->hasBody = true;
    _transfer->Start();
}

WwwRequest::WwwRequest(const std::string& url, std::string body, const std::map<std::string, std::string>& headers)
    : _transfer(http::MakeTransfer(url, "POST")) {
    _transfer->body = std::move(body);
    _transfer->hasBody = true;
    for (const auto& [name, value] : headers) http::SetHeader(*_transfer, name, value);
    _transfer->Start();
}

WwwRequest::~WwwRequest() = default;

void WwwRequest::SetMaxBodySize(std::size_t bytes) { _transfer->maxBody = bytes; }

bool WwwRequest::IsDone() const {
    _transfer->Poll();
    return _transfer->done;
}
const std::string& WwwRequest::Error() const { return _transfer->error; }
const std::string& WwwRequest::Text() const {
    _transfer->Poll();
    return _transfer->text;
}
std::string WwwRequest::TakeText() {
    _transfer->Poll();
    return std::move(_transfer->text);
}
float WwwRequest::UploadProgress() const { return _transfer->Upload(); }
float WwwRequest::DownloadProgress() const { return _transfer->Download(); }

void WwwRequest::Abort() {
    if (_transfer->done) return;
    _transfer->Detach();
    _transfer->Fail("aborted");
}

// ---- UTF-8

std::string ToValidUtf8(const std::string& bytes) {
    static constexpr char REPLACEMENT[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) length = 2;
        else if (c == 0xE0) { length = 3; low = 0xA0; }
        else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) length = 3;
        else if (c == 0xED) { length = 3; high = 0x9F; }
        else if (c == 0xF0) { length = 4; low = 0x90; }
        else if (c >= 0xF1 && c <= 0xF3) length = 4;
        else if (c == 0xF4) { length = 4; high = 0x8F; }
        if (length == 0) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        // A maximal well-formed prefix is replaced by one U+FFFD.
        size_t k = 1;
        while (k < length && i + k < n) {
            const unsigned char b = s[i + k];
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (b < lo || b > hi) break;
            ++k;
        }
        if (k == length) out.append(bytes, i, length);
        else out += REPLACEMENT;
        i += k;
    }
    return out;
}

}  // namespace chimney
