#pragma once
// HTTP requests on libcurl's multi interface, driven by the engine's frame: transfers advance
// in the Input phase of every frame (HttpTransfers, a subsystem added on first use), so no
// thread of the game ever waits on the network. Only http and https URLs are fetched, also
// across redirects (which are followed, up to 32).
//
// Two faces on one client:
// - WebRequest, the current interface: make it (Get, Post), set headers, Send(), then poll
//   IsDone(); Succeeded() is a finished transfer with a status below 400.
// - WwwRequest, the older interface: it starts when made; IsDone() and Error() (empty when it
//   succeeded; the transport's message or "<status> <reason>" otherwise).
// Both report UploadProgress(), DownloadProgress() (0..1) and Text(), the response body as
// UTF-8 (byte sequences that are not UTF-8 become U+FFFD). Destroying a request, or Abort(),
// stops its transfer. A request whose transfer cannot start (no running engine, a URL of
// another scheme) is done at once with an error.
//
// Body size: an answer whose body passes the request's limit (SetMaxBodySize, by default
// DEFAULT_MAX_BODY_SIZE; 0 is no limit) is stopped as soon as it does (at once when its
// Content-Length already says so), with the error "answer body over the limit of N bytes" and
// a warning in the log; what arrived is dropped. A finished body of more than 64 KiB is turned
// into its UTF-8 text on a worker thread, so no frame waits on it: the request is done once
// the text is ready, a frame or so after the last byte.
#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/net/WebForm.h"

namespace chimney {

namespace http {
struct Transfer;
}

// The largest response body a request accepts unless told otherwise: 16 MiB.
inline constexpr std::size_t DEFAULT_MAX_BODY_SIZE = 16u * 1024u * 1024u;

class WebRequest {
public:
    static std::unique_ptr<WebRequest> Get(const std::string& url);
    // A form, posted as multipart/form-data (its boundary in the Content-Type).
    static std::unique_ptr<WebRequest> Post(const std::string& url, const WebForm& form);
    // Raw bytes as the body.
    static std::unique_ptr<WebRequest> Post(const std::string& url, std::string body, const std::string& contentType);

    ~WebRequest();
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // A header to send; replaces an earlier value of the same name. A form's Content-Type
    // always carries its boundary, so a "multipart/form-data" set here keeps it.
    void SetRequestHeader(const std::string& name, const std::string& value);
    // The largest body accepted, in bytes (0: no limit); set before Send().
    void SetMaxBodySize(std::size_t bytes);
    void Send();
    void Abort();

    bool IsDone() const;
    bool Succeeded() const;
    long ResponseCode() const;
    const std::string& Error() const;
    // The body as UTF-8 once the request is done with an answer (an error status too); empty
    // before, and after a transport failure, an abort or the body size limit.
    const std::string& Text() const;
    // Moves the text out (Text() is empty afterwards), for a caller done with the request.
    std::string TakeText();
    float UploadProgress() const;
    float DownloadProgress() const;

private:
    WebRequest();
    std::shared_ptr<http::Transfer> _transfer;
};

class WwwRequest {
public:
    // GET.
    WwwRequest(const std::string& url, const std::map<std::string, std::string>& headers = {});
    // POST of a form.
    WwwRequest(const std::string& url, const WebForm& form);
    // POST of raw bytes with the given headers.
    WwwRequest(const std::string& url, std::string body, const std::map<std::string, std::string>& headers);
    ~WwwRequest();
    WwwRequest(const WwwRequest&) = delete;
    WwwRequest& operator=(const WwwRequest&) = delete;

    // The largest body accepted, in bytes (0: no limit). The transfer started when the request
    // was made, but its bytes only arrive in later frames, so a limit set at once holds.
    void SetMaxBodySize(std::size_t bytes);

    bool IsDone() const;
    const std::string& Error() const;
    const std::string& Text() const;
    std::string TakeText();
    float UploadProgress() const;
    float DownloadProgress() const;
    // (upload + download) / 2.
    float Progress() const { return (UploadProgress() + DownloadProgress()) / 2; }
    void Abort();

private:
    std::shared_ptr<http::Transfer> _transfer;
};

// Text as UTF-8: every byte sequence that is not well-formed UTF-8 becomes U+FFFD.
std::string ToValidUtf8(const std::string& bytes);

}  // namespace chimney
