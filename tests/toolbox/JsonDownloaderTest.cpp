#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackServer.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "support/EngineFixture.h"
#include "toolbox/JsonDownloader.h"
#include "toolbox/JsonVirtualServer.h"
#include "platform/net/WebRequest.h"

using namespace chimney;
using toolboxtest::LoopbackServer;

namespace {

// What one request reported.
struct Answer {
    // Empty until the completion runs, which keeps "no answer yet" apart from an answer that is
    // the empty string, the sign of failure.
    std::optional<std::string> text;
    int completions = 0;
    std::vector<float> progress;
    // The callback holds this record's address, so the record must stay in place until the request
    // has ended. Tests with many answers therefore size their vector before the first request and
    // never grow it.
    JsonDownloader::OnComplete Complete() {
        return [this](const std::string& t) {
            text = t;
            ++completions;
        };
    }
    JsonDownloader::OnProgress Progress() {
        return [this](float p) { progress.push_back(p); };
    }
};

class JsonDownloaderTest : public EngineTest {
protected:
    // As a fixture member it is built before SetUp starts the engine and destroyed after TearDown
    // stops it, so requests never outlive their server.
    LoopbackServer server;

    // Steps frames of dt (hand-stepped seconds) until pred holds, sleeping a little real time
    // between frames so the network moves; false after maxFrames.
    template <typename Pred>
    bool StepUntil(Pred pred, float dt = FRAME, int maxFrames = 3000) {
        // The condition is checked before each step, so one that already holds costs no frame.
        for (int i = 0; i < maxFrames && !pred(); ++i) {
            Step(dt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Checked once more, because the last frame may have been the one that fulfilled it.
        return pred();
    }
    // Looked up on each call and not kept, since one test destroys the manager and goes on with a
    // new instance.
    JsonDownloader& Downloader() { return *JsonDownloader::Instance(); }
};

TEST_F(JsonDownloaderTest, GetAndWwwAnswerWithTheBodyAndJsonHeader) {
    Answer get, www, redirected;
    Downloader().Get(server.Url("/json"), get.Complete(), get.Progress());
    Downloader().WWW(server.Url("/json"), www.Complete());
    Downloader().Get(server.Url("/redirect"), redirected.Complete());
    // All three requests are in flight together, so this also shows that their answers do not mix.
    ASSERT_TRUE(StepUntil([&] { return get.text && www.text && redirected.text; }));
    const std::string expected = R"({"ok":true,"contentType":"application/json"})";
    EXPECT_EQ(*get.text, expected);
    EXPECT_EQ(*www.text, expected);
    EXPECT_EQ(*redirected.text, expected);
    ASSERT_FALSE(get.progress.empty());
    EXPECT_EQ(get.progress.back(), 1.0f);
    EXPECT_EQ(get.completions, 1);
}

// Network errors, HTTP errors, refused ports and other schemes all answer the empty string,
// through both interfaces, with nothing logged.
TEST_F(JsonDownloaderTest, FailuresAnswerTheEmptyString) {
    const std::string refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::RefusedPort()) + "/json";
    const std::vector<std::string> urls = {server.Url("/missing"), refused, "file:///etc/hostname", "http://[zz/json"};
    std::vector<Answer> answers(urls.size() * 2);
    for (size_t i = 0; i < urls.size(); ++i) {
        Downloader().Get(urls[i], answers[2 * i].Complete());
        Downloader().WWW(urls[i], answers[2 * i + 1].Complete());
    }
    ASSERT_TRUE(StepUntil([&] {
        for (const auto& a : answers)
            if (!a.text) return false;
        return true;
    }));
    for (size_t i = 0; i < answers.size(); ++i) {
        EXPECT_EQ(*answers[i].text, "") << urls[i / 2];
        EXPECT_EQ(answers[i].completions, 1);
    }
    EXPECT_TRUE(Logs().Texts(hearth::LogLevel::Error).empty());

    // Used directly, the request still tells the reason for the failure, which the downloader's
    // callback reduces to an empty string.
    auto www = std::make_unique<WwwRequest>(server.Url("/missing"));
    ASSERT_TRUE(StepUntil([&] { return www->IsDone(); }));
    EXPECT_EQ(www->Error(), "404 Not Found");
}

// The limit is in real seconds: with the time scale at 0 the request still ends, within one
// frame after the limit, with the empty string; the server's late answer is not waited for.
TEST_F(JsonDownloaderTest, TimeLimitEndsTheRequestWithinOneFrame) {
    hearth::Time::SetTimeScale(0);
    Answer answer, www;
    Downloader().Get(server.Url("/slow"), 0.5f, answer.Complete(), answer.Progress());
    Downloader().WWW(server.Url("/slow"), 0.5f, www.Complete());
    // 0.125 and 0.5 are exact in binary, so the four steps add up to the limit without rounding.
    // The request must outlast a time equal to the limit and end on the fifth step, at 0.625 s.
    for (int frame = 0; frame < 4; ++frame) Step(0.125f);  // exactly 0.5 s: not yet over
    EXPECT_FALSE(answer.text);
    EXPECT_FALSE(www.text);
    Step(0.125f);
    ASSERT_TRUE(answer.text);
    EXPECT_EQ(*answer.text, "");
    ASSERT_TRUE(www.text);
    EXPECT_EQ(*www.text, "");
    EXPECT_EQ(answer.progress.size(), 6u);  // one per waiting frame, one at the end
}

// A limit of 0 waits as long as it takes; the default limit of 30 s does not.
TEST_F(JsonDownloaderTest, ZeroTimeLimitMeansNone) {
    Answer unlimited, defaulted;
    Downloader().Get(server.Url("/slow?ms=200"), 0.0f, unlimited.Complete());
    Downloader().Get(server.Url("/slow?ms=200"), defaulted.Complete());
    // Steps of 10 s use up the default limit within a few frames, a few real milliseconds, long
    // before the server's 200 ms are over. The sleeps in 3000 frames leave at least 3 real seconds
    // for the unlimited request.
    ASSERT_TRUE(StepUntil([&] { return unlimited.text && defaulted.text; }, 10.0f, 3000));
    EXPECT_EQ(*unlimited.text, "\"late\"");
    EXPECT_EQ(*defaulted.text, "");  // 40 hand-stepped seconds passed before the answer came
}

TEST_F(JsonDownloaderTest, ProgressRisesFromZeroToOneOnALargeBody) {
    Answer answer;
    Downloader().Get(server.Url("/large"), 0.0f, answer.Complete(), answer.Progress());
    ASSERT_TRUE(StepUntil([&] { return answer.text.has_value(); }, FRAME, 20000));
    EXPECT_EQ(answer.text->size(), LoopbackServer::LARGE_SIZE);
    ASSERT_GT(answer.progress.size(), 3u);
    bool between = false;
    for (size_t i = 0; i < answer.progress.size(); ++i) {
        EXPECT_GE(answer.progress[i], 0.0f);
        EXPECT_LE(answer.progress[i], 1.0f);
        // Equal neighbours are fine, since a frame may pass without new data, but progress must
        // never fall back.
        if (i > 0) {
            EXPECT_GE(answer.progress[i], answer.progress[i - 1]);
        }
        // Both ends are left out, so a jump from 0.5 straight to 1 does not count as a partial
        // download.
        between = between || (answer.progress[i] > 0.5f && answer.progress[i] < 1.0f);
    }
    EXPECT_TRUE(between);  // upload done (no body), download part-way
    EXPECT_EQ(answer.progress.back(), 1.0f);
}

TEST_F(JsonDownloaderTest, PostBodiesAndContentTypes) {
    struct Case {
        const char* what;
        std::function<void(JsonDownloader&, JsonDownloader::OnComplete)> send;
        std::string expected;
    };
    // The same form is sent twice, through Post and through WWW, and both must arrive with the
    // same fields.
    WebForm form;
    form.AddField("name", "Rudolph");
    form.AddBinaryData("nose", "red", "nose.txt", "text/plain");
    // The echo answers method|content type|body|form fields, so one string checks the whole
    // request. A null object sent with Post is still a POST with the body null, whereas WWW takes
    // null data as a GET without a body.
    std::vector<Case> cases = {
        {"object", [&](JsonDownloader& d, auto done) { d.Post(server.Url("/echo"), nlohmann::json{{"gift", 3}}, done); },
         R"(POST|application/json|{"gift":3}|)"},
        {"missing object", [&](JsonDownloader& d, auto done) { d.Post(server.Url("/echo"), nullptr, done); },
         "POST|application/json|null|"},
        {"text that is not UTF-8",
         [&](JsonDownloader& d, auto done) { d.Post(server.Url("/echo"), std::string("a\xFF"), done); },
         "POST|application/json|\"a\xEF\xBF\xBD\"|"},
        {"www object", [&](JsonDownloader& d, auto done) { d.WWW(server.Url("/echo"), nlohmann::json::array({1, 2}), done); },
         "POST|application/json|[1,2]|"},
        {"www no data: a GET", [&](JsonDownloader& d, auto done) { d.WWW(server.Url("/echo"), nlohmann::json(), done); },
         "GET|application/json||"},
    };
    std::vector<Answer> answers(cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i) cases[i].send(Downloader(), answers[i].Complete());
    Downloader().Post(server.Url("/echo"), form, answers[cases.size()].Complete());
    Downloader().WWW(server.Url("/echo"), form, answers[cases.size() + 1].Complete());
    ASSERT_TRUE(StepUntil([&] {
        for (const auto& a : answers)
            if (!a.text) return false;
        return true;
    }));
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(*answers[i].text, cases[i].expected) << cases[i].what;
    // A form arrives as multipart/form-data with a boundary the server can read it by.
    for (size_t i = cases.size(); i < answers.size(); ++i) {
        const std::string& text = *answers[i].text;
        // rfind with position 0 can match only at the start, so this is a prefix check. The
        // boundary that follows is left open.
        EXPECT_EQ(text.rfind("POST|multipart/form-data; boundary=", 0), 0u) << text;
        const std::string fields = text.substr(text.rfind('|') + 1);
        EXPECT_EQ(fields, "name=Rudolph;nose=red@nose.txt:text/plain");
    }
}

// A header value with a line break would start a header of its own: it is refused, logged,
// and the request goes without it; headers cannot change once sent.
TEST_F(JsonDownloaderTest, HeadersWithLineBreaksAreRefused) {
    // The first of the two errors counted below: the content type with the line break is dropped,
    // so the request has none until the next line sets a valid one.
    auto request = WebRequest::Post(server.Url("/echo"), "{}", "text/plain\r\nX-Injected: 1");
    request->SetRequestHeader("Content-Type", "application/json");
    request->Send();
    // The second error: the request has been sent, so the change is refused and the echo still
    // shows application/json.
    request->SetRequestHeader("Content-Type", "text/html");
    ASSERT_TRUE(StepUntil([&] { return request->IsDone(); }));
    EXPECT_TRUE(request->Succeeded());
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(request->Text(), "POST|application/json|{}|");
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Error), 2);
}

// Short bodies are repaired where they finish, long ones (over 64 KiB) on a worker thread:
// both arrive as the same valid text.
TEST_F(JsonDownloaderTest, BodyThatIsNotUtf8ArrivesAsValidText) {
    Answer once, many;
    Downloader().Get(server.Url("/latin1"), once.Complete());
    Downloader().Get(server.Url("/latin1?repeat=20000"), many.Complete());
    ASSERT_TRUE(StepUntil([&] { return once.text && many.text; }));
    const std::string repaired = "caf\xEF\xBF\xBD \xEF\xBF\xBD ok \xEF\xBF\xBD";
    EXPECT_EQ(*once.text, repaired);
    std::string expected;
    for (int i = 0; i < 20000; ++i) expected += repaired;
    EXPECT_EQ(*many.text, expected);
}

// A body up to the limit arrives whole; one byte more, announced (Content-Length) or not
// (chunked), ends the request with the limit's error and one warning, and hands out nothing.
TEST_F(JsonDownloaderTest, BodySizeLimitEndsTheRequest) {
    constexpr size_t LIMIT = 300 * 1024;  // over the size that is repaired in place
    struct Case {
        std::string path;
        size_t bytes;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"/sized", LIMIT, true}, {"/sized", LIMIT + 1, false}, {"/chunked", LIMIT, true}, {"/chunked", LIMIT + 1, false}};
    for (const Case& c : cases) {
        Logs().Clear();
        auto request = WebRequest::Get(server.Url(c.path + "?n=" + std::to_string(c.bytes)));
        request->SetMaxBodySize(LIMIT);
        request->Send();
        ASSERT_TRUE(StepUntil([&] { return request->IsDone(); })) << c.path << " " << c.bytes;
        EXPECT_EQ(request->Succeeded(), c.fits) << c.path << " " << c.bytes;
        if (c.fits) {
            EXPECT_EQ(request->Text(), std::string(c.bytes, 'y')) << c.path;
            EXPECT_EQ(request->TakeText().size(), c.bytes);
            EXPECT_EQ(request->Text(), "");  // moved out
            EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 0);
        } else {
            EXPECT_EQ(request->Error(), "answer body over the limit of 307200 bytes") << c.path;
            EXPECT_EQ(request->Text(), "");
            ASSERT_EQ(Logs().Count(hearth::LogLevel::Warning), 1) << c.path;
            EXPECT_NE(Logs().Texts(hearth::LogLevel::Warning)[0].find("passed the body size limit of 307200 bytes"),
                      std::string::npos);
        }
    }
}

// An answer that never ends stops at the manager's limit (16 MiB unless set) through both
// interfaces instead of growing until the time limit; 0 lifts the limit.
TEST_F(JsonDownloaderTest, EndlessAnswerStopsAtTheManagersLimit) {
    EXPECT_EQ(Downloader().MaxBodySize, size_t{16} * 1024 * 1024);
    Answer get, www;
    Downloader().Get(server.Url("/endless"), 0.0f, get.Complete());
    Downloader().WWW(server.Url("/endless"), 0.0f, www.Complete());
    ASSERT_TRUE(StepUntil([&] { return get.text && www.text; }, FRAME, 20000));
    EXPECT_EQ(*get.text, "");
    EXPECT_EQ(*www.text, "");
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 2);

    Answer small, unlimited;
    Downloader().MaxBodySize = 10;
    Downloader().Get(server.Url("/json"), small.Complete());
    Downloader().MaxBodySize = 0;
    Downloader().Get(server.Url("/sized?n=17000000"), unlimited.Complete());
    ASSERT_TRUE(StepUntil([&] { return small.text && unlimited.text; }, FRAME, 20000));
    EXPECT_EQ(*small.text, "");
    EXPECT_EQ(unlimited.text->size(), 17000000u);
}

// A request dropped while its long body is still arriving or being repaired on the worker:
// nothing waits on the worker, nothing is written into freed memory.
TEST_F(JsonDownloaderTest, RequestDroppedWhileItsTextIsPrepared) {
    for (int frames = 0; frames < 12; ++frames) {
        auto request = WebRequest::Get(server.Url("/latin1?repeat=60000"));
        request->Send();
        for (int i = 0; i < frames; ++i) {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    auto last = WebRequest::Get(server.Url("/latin1?repeat=60000"));
    last->Send();
    ASSERT_TRUE(StepUntil([&] { return last->IsDone(); }));
    EXPECT_TRUE(last->Succeeded());
    EXPECT_EQ(last->Text().size(), 60000u * 17u);
}

// Callbacks that destroy the manager, start new requests, or a shutdown with requests in
// flight: no crash, no leak, each completion at most once.
TEST_F(JsonDownloaderTest, ReentrantCallbacksAndShutdown) {
    Answer second;
    int firstCompletions = 0;
    Downloader().Get(server.Url("/json"), [&](const std::string&) {
        ++firstCompletions;
        // Destroys the manager from inside its own completion callback, so the code that called it
        // must not touch the destroyed object afterwards.
        hearth::DestroyImmediate(JsonDownloader::Instance()->GetSceneObject());
        JsonDownloader::Instance()->Get(server.Url("/json"), second.Complete());  // a new instance
    });
    ASSERT_TRUE(StepUntil([&] { return second.text.has_value(); }));
    EXPECT_EQ(firstCompletions, 1);
    EXPECT_NE(*second.text, "");

    Answer destroyedInProgress;
    int progressCalls = 0;
    Downloader().Get(server.Url("/slow"), 0.0f, destroyedInProgress.Complete(), [&](float) {
        // Here the manager goes during a progress report. Ten frames are stepped, but the count
        // must stay at 3 and the completion must never run.
        if (++progressCalls == 3) hearth::DestroyImmediate(JsonDownloader::Instance()->GetSceneObject());
    });
    StepFrames(10);
    EXPECT_EQ(progressCalls, 3);
    EXPECT_FALSE(destroyedInProgress.text);

    Answer inFlight;
    Downloader().Get(server.Url("/slow"), 0.0f, inFlight.Complete());
    // This request is held by the test and not by the manager, so the shutdown has to end it
    // separately: it must read as done but not succeeded, or a caller waiting on it would wait
    // forever.
    auto held = WebRequest::Get(server.Url("/slow"));
    held->Send();
    // One frame lets both requests get under way before the world is torn down.
    Step();
    Restart();  // the world goes with the transfers in it
    EXPECT_FALSE(inFlight.text);
    EXPECT_TRUE(held->IsDone());
    EXPECT_FALSE(held->Succeeded());
}

// No frame is stepped between the call and the check, so the empty answer has to come from within
// Get itself, along with one warning.
TEST_F(JsonDownloaderTest, InactiveManagerAnswersAtOnce) {
    Downloader().GetSceneObject()->SetActive(false);
    Answer answer;
    JsonDownloader::Instance()->Get(server.Url("/json"), answer.Complete());
    ASSERT_TRUE(answer.text);
    EXPECT_EQ(*answer.text, "");
    EXPECT_EQ(Logs().Count(hearth::LogLevel::Warning), 1);
}

// The number of replacements follows how far a sequence could have been valid. E2 82 is a correct
// beginning that was cut short and gives one mark. In ED A0 80 the second byte can never follow
// the first, so each of the three bytes gets its own. Valid text, including a zero byte in the
// middle, passes unchanged.
TEST(Utf8, ReplacesEachBadSequenceOnce) {
    struct Case {
        // Strings and not char pointers, so that the case with the embedded zero keeps its full
        // length of 3.
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},
        {"\xF0\x9F\x8E\x81", "\xF0\x9F\x8E\x81"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},          // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xE2\x82", "\xEF\xBF\xBD"},                       // cut short at the end
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) EXPECT_EQ(ToValidUtf8(c.in), c.out);
}

// Puts its tag, the URL and the input into the answer, so a test can see which handler ran and
// what it was given.
class Echo final : public IJsonVirtualProcess {
public:
    explicit Echo(std::string tag) : _tag(std::move(tag)) {}
    std::string ProcessData(const std::string& url, const nlohmann::json& input) override {
        return _tag + ":" + url + ":" + input.dump();
    }

private:
    std::string _tag;
};

// Empties the handler table during its own call. The test keeps no pointer to it, so Send must
// hold one until the answer is returned.
class SelfRemoving final : public IJsonVirtualProcess {
public:
    std::string ProcessData(const std::string& url, const nlohmann::json&) override {
        JsonVirtualServer::Instance()->ResetAll();
        return "bye " + url;
    }
};

// Throws in place of answering. Send has to catch this and turn it into an empty answer and one
// logged error.
class Failing final : public IJsonVirtualProcess {
public:
    std::string ProcessData(const std::string&, const nlohmann::json&) override { throw std::runtime_error("boom"); }
};

class JsonVirtualServerTest : public EngineTest {};

TEST_F(JsonVirtualServerTest, VirtualServerAnswersInPlaceOfAServer) {
    JsonVirtualServer& server = *JsonVirtualServer::Instance();
    server.Register("/a", std::make_shared<Echo>("first"));
    server.Register("/a", std::make_shared<Echo>("second"));  // replaces
    EXPECT_EQ(server.Send("/a", {{"n", 1}}), R"(second:/a:{"n":1})");
    EXPECT_TRUE(server.IsContainUrl("/a"));
    EXPECT_FALSE(server.IsContainUrl("/A"));

    EXPECT_EQ(server.Send("/nowhere", nullptr), "");
    EXPECT_EQ(Logs().Texts(hearth::LogLevel::Error), std::vector<std::string>{"Virtual Server: url not found: /nowhere"});

    server.UnRegister("/a");
    server.UnRegister("/a");  // nothing to remove
    EXPECT_FALSE(server.IsContainUrl("/a"));

    // A handler that clears the table while it answers still finishes its answer.
    server.Register("/self", std::make_shared<SelfRemoving>());
    server.Register("/other", std::make_shared<Echo>("x"));
    EXPECT_EQ(server.Send("/self", nullptr), "bye /self");
    EXPECT_FALSE(server.IsContainUrl("/other"));

    Logs().Clear();
    server.Register("/fail", std::make_shared<Failing>());
    EXPECT_EQ(server.Send("/fail", nullptr), "");
    EXPECT_EQ(Logs().Texts(hearth::LogLevel::Error), std::vector<std::string>{"Virtual Server: handler failed for /fail: boom"});
    server.ResetAll();
    EXPECT_FALSE(server.IsContainUrl("/fail"));
}

}  // namespace
