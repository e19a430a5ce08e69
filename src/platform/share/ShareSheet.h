#pragma once
// The native share sheet: a request with a subject, a text, a title and one attached file with
// its type, handed to the platform's sheet; no result comes back.
//
//   NativeShare().SetSubject(s).SetText(t).SetTitle(title).AddFile(path, "image/png").Share();
//
// The sheet of this world is installed with ShareSheet::Set (tests install FakeShareSheet);
// without one the desktop sheet drawn by the game is used.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace chimney {

struct ShareRequest {
    std::string subject, text, title;
    std::string filePath, mimeType;
};

class IShareSheet {
public:
    virtual ~IShareSheet() = default;
    virtual void Share(const ShareRequest& request) = 0;
};

class ShareSheet {
public:
    // The sheet of this world (the desktop one unless another was set). Cleared on world reset.
    static IShareSheet& Get();
    static void Set(std::shared_ptr<IShareSheet> sheet);
};

class NativeShare {
public:
    NativeShare& SetSubject(std::string subject);
    NativeShare& SetText(std::string text);
    NativeShare& SetTitle(std::string title);
    NativeShare& AddFile(std::string path, std::string mimeType);
    void Share();
    const ShareRequest& Request() const { return _request; }

private:
    ShareRequest _request;
};

// Records every request (tests).
class FakeShareSheet final : public IShareSheet {
public:
    void Share(const ShareRequest& request) override;
    std::vector<ShareRequest> Requests;
    // Called with each request as it arrives (the file still exists then).
    std::function<void(const ShareRequest&)> OnShare;
};

}  // namespace chimney
