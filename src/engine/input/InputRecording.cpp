#include "engine/input/InputRecording.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace hearth {

namespace {

constexpr char MAGIC[8] = {'H', 'E', 'A', 'R', 'T', 'H', 'I', 'R'};
// Type 1, flags 1, code 2, x 4 and y 4 bytes, exactly what Encode writes per event. Decode checks
// for this much room per event, so the number must change together with the fields.
constexpr size_t EVENT_BYTES = 12;
constexpr size_t MAX_VERSION = 64;

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}
    void U8(uint8_t v) { _out.push_back(v); }
    void U16(uint16_t v) { Le(v, 2); }
    void U32(uint32_t v) { Le(v, 4); }
    void U64(uint64_t v) { Le(v, 8); }
    void F32(float f) {
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U32(bits);
    }
    void Bytes(const void* p, size_t n) {
        if (n == 0) return;
        // Grown, then copied: GCC's overflow check misreads a range insert from a constant array.
        const size_t at = _out.size();
        _out.resize(at + n);
        std::memcpy(_out.data() + at, p, n);
    }

private:
    void Le(uint64_t v, int n) {
        for (int i = 0; i < n; ++i) _out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    std::vector<uint8_t>& _out;
};

// Walks over bytes it does not own. The reading methods do not check bounds: the caller must ask
// Has for the room first.
class Reader {
public:
    Reader(const uint8_t* p, size_t n) : _p(p), _n(n) {}
    // Subtracts rather than computing _at + n, which could wrap for a huge n. This relies on _at
    // never passing _n, which holds as long as each read was checked.
    bool Has(size_t n) const { return _n - _at >= n; }
    size_t Left() const { return _n - _at; }
    uint8_t U8() { return _p[_at++]; }
    uint16_t U16() { return static_cast<uint16_t>(Le(2)); }
    uint32_t U32() { return static_cast<uint32_t>(Le(4)); }
    uint64_t U64() { return Le(8); }
    float F32() {
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    const uint8_t* Take(size_t n) {
        const uint8_t* p = _p + _at;
        _at += n;
        return p;
    }

private:
    uint64_t Le(int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(_p[_at++]) << (8 * i);
        return v;
    }
    const uint8_t* _p;
    size_t _n;
    size_t _at = 0;
};

}  // namespace

// Table-driven CRC-32 that takes the lowest bit first. The table is built on the first call; entry
// i is the effect of pushing byte i through eight single-bit steps. Empty input gives 0, and the
// ASCII text "123456789" gives 0xCBF43926, a quick check after any change here.
uint32_t Crc32(const uint8_t* data, size_t size) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void InputRecording::AddFrame(const std::vector<InputEvent>& frame) {
    // A frame holds at most MAX_EVENTS_PER_FRAME events in the file; what a platform floods
    // beyond that in one frame is not recorded (nor would it be replayed).
    size_t n = std::min(frame.size(), MAX_EVENTS_PER_FRAME);
    events.insert(events.end(), frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(n));
    // Added even for an empty frame, so that frame numbers stay in step with the run. Frames of 2,
    // 0 and 3 events give the ends 2, 2, 5.
    frameEnds.push_back(static_cast<uint32_t>(events.size()));
}

std::vector<uint8_t> InputRecording::Encode() const {
    std::vector<uint8_t> out;
    out.reserve(48 + buildVersion.size() + frameEnds.size() * 2 + events.size() * EVENT_BYTES);
    Writer w(out);
    w.Bytes(MAGIC, sizeof MAGIC);
    // A recording that carries neither keeps the first format, which older builds read.
    const std::string who = player.substr(0, MAX_PLAYER_BYTES);
    const std::string start = records.substr(0, MAX_RECORDS_BYTES);
    const bool second = !who.empty() || !start.empty();
    w.U16(second ? FORMAT_VERSION_WITH_PLAYER : FORMAT_VERSION);
    w.U16(0);
    w.U64(seed);
    w.F32(frameStep);
    w.U32(screenWidth);
    w.U32(screenHeight);
    std::string version = buildVersion.substr(0, MAX_VERSION);
    w.U8(static_cast<uint8_t>(version.size()));
    w.Bytes(version.data(), version.size());
    if (second) {
        w.U8(static_cast<uint8_t>(who.size()));
        w.Bytes(who.data(), who.size());
        w.U32(static_cast<uint32_t>(start.size()));
        w.Bytes(start.data(), start.size());
    }
    w.U64(finalState);
    w.U32(static_cast<uint32_t>(frameEnds.size()));
    uint32_t begin = 0;
    for (uint32_t end : frameEnds) {
        w.U16(static_cast<uint16_t>(end - begin));
        for (uint32_t i = begin; i < end; ++i) {
            const InputEvent& e = events[i];
            w.U8(static_cast<uint8_t>(e.type));
            w.U8(e.flags);
            w.U16(e.code);
            w.F32(e.x);
            w.F32(e.y);
        }
        begin = end;
    }
    w.U32(Crc32(out.data(), out.size()));
    return out;
}

std::optional<InputRecording> InputRecording::Decode(const uint8_t* data, size_t size, std::string& error) {
    if (size < sizeof MAGIC || std::memcmp(data, MAGIC, sizeof MAGIC) != 0) {
        error = "not an input recording (its first bytes are not \"HEARTHIR\")";
        return std::nullopt;
    }
    if (size > MAX_FILE_BYTES) {
        error = "too large for an input recording (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    auto fail = [&error](std::string why) {
        error = std::move(why);
        return std::nullopt;
    };
    const char* CUT = "the recording is cut short or damaged (its frames do not fill the file)";
    Reader r(data + sizeof MAGIC, size - sizeof MAGIC);
    if (!r.Has(4)) return fail(CUT);
    const uint16_t format = r.U16();
    const uint16_t reserved = r.U16();
    if (format != FORMAT_VERSION && format != FORMAT_VERSION_WITH_PLAYER)
        return fail("recording format " + std::to_string(format) + " is not supported (this build reads formats " +
                    std::to_string(FORMAT_VERSION) + " and " + std::to_string(FORMAT_VERSION_WITH_PLAYER) + ")");

    // The layout first (so a short file says so), then the checksum, then the values.
    InputRecording rec;
    if (!r.Has(8 + 4 + 8 + 1)) return fail(CUT);
    rec.seed = r.U64();
    rec.frameStep = r.F32();
    rec.screenWidth = r.U32();
    rec.screenHeight = r.U32();
    const size_t versionLength = r.U8();
    if (!r.Has(versionLength + 8 + 4)) return fail(CUT);
    rec.buildVersion.assign(reinterpret_cast<const char*>(r.Take(versionLength)), versionLength);
    size_t playerLength = 0, recordsLength = 0;
    if (format == FORMAT_VERSION_WITH_PLAYER) {
        playerLength = r.U8();
        if (!r.Has(playerLength + 4 + 8 + 4)) return fail(CUT);
        rec.player.assign(reinterpret_cast<const char*>(r.Take(playerLength)), playerLength);
        recordsLength = r.U32();
        if (recordsLength > MAX_RECORDS_BYTES || !r.Has(recordsLength + 8 + 4))
            return fail(recordsLength > MAX_RECORDS_BYTES ? "the recording's records are larger than 1 MiB" : CUT);
        rec.records.assign(reinterpret_cast<const char*>(r.Take(recordsLength)), recordsLength);
    }
    rec.finalState = r.U64();
    const uint32_t frames = r.U32();
    if (frames > r.Left() / 2) return fail(CUT);
    rec.frameEnds.reserve(frames);
    bool unknownType = false, unknownFlags = false, notANumber = false, crowded = false;
    for (uint32_t f = 0; f < frames; ++f) {
        if (!r.Has(2)) return fail(CUT);
        const uint16_t count = r.U16();
        crowded |= count > MAX_EVENTS_PER_FRAME;
        if (!r.Has(static_cast<size_t>(count) * EVENT_BYTES)) return fail(CUT);
        for (uint16_t i = 0; i < count; ++i) {
            InputEvent e;
            const uint8_t type = r.U8();
            unknownType |= type < static_cast<uint8_t>(InputEventType::KeyDown) || type > static_cast<uint8_t>(InputEventType::Last);
            e.type = static_cast<InputEventType>(type);
            e.flags = r.U8();
            e.code = r.U16();
            e.x = r.F32();
            e.y = r.F32();
            unknownFlags |= (e.flags & ~INPUT_FROM_TOUCH) != 0;
            notANumber |= !std::isfinite(e.x) || !std::isfinite(e.y);
            rec.events.push_back(e);
        }
        rec.frameEnds.push_back(static_cast<uint32_t>(rec.events.size()));
    }
    if (r.Left() < 4) return fail(CUT);
    if (r.Left() > 4) return fail("the recording has " + std::to_string(r.Left() - 4) + " unexpected bytes after its last frame");
    const uint8_t* tail = r.Take(4);
    const uint32_t stored = static_cast<uint32_t>(tail[0]) | static_cast<uint32_t>(tail[1]) << 8 |
                            static_cast<uint32_t>(tail[2]) << 16 | static_cast<uint32_t>(tail[3]) << 24;
    if (Crc32(data, size - 4) != stored) return fail("the recording is damaged (its checksum does not match)");
    if (reserved != 0) return fail("the recording holds a reserved field that is not zero");
    if (!(rec.frameStep >= MIN_FRAME_STEP && rec.frameStep <= 1))
        return fail("the recording holds a frame step outside 0.001 to 1 seconds");
    if (versionLength == 0) return fail("the recording names no build version");
    // What this build writes back is cut at MAX_VERSION, so a longer one is no recording of ours.
    if (versionLength > MAX_VERSION) return fail("the recording's build version is too long (" + std::to_string(versionLength) + " characters)");
    // The label is shown in messages: control characters (terminal escapes) are no label of ours.
    if (!std::all_of(rec.buildVersion.begin(), rec.buildVersion.end(), [](char c) { return c >= 0x20 && c <= 0x7E; }))
        return fail("the recording's build version holds characters that are not printable");
    // This build writes the second format only for a player or records: one with neither is no
    // recording of ours (and would not write back as it was read).
    if (format == FORMAT_VERSION_WITH_PLAYER && playerLength == 0 && recordsLength == 0)
        return fail("the recording's second format carries neither a player nor records");
    if (playerLength > MAX_PLAYER_BYTES ||
        !std::all_of(rec.player.begin(), rec.player.end(), [](char c) { return c > 0x20 && c <= 0x7E; }))
        return fail("the recording names its player with a too long or unprintable id");
    const auto sideOk = [](uint32_t side) { return side >= MIN_SCREEN_SIDE && side <= MAX_SCREEN_SIDE; };
    const bool noScreen = rec.screenWidth == 0 && rec.screenHeight == 0;
    if (!noScreen && !(sideOk(rec.screenWidth) && sideOk(rec.screenHeight)))
        return fail("the recording holds an impossible screen size (" + std::to_string(rec.screenWidth) + "x" +
                    std::to_string(rec.screenHeight) + "; 16 to 8192 pixels a side)");
    if (crowded) return fail("the recording holds a frame with more than " + std::to_string(MAX_EVENTS_PER_FRAME) + " events");
    if (unknownType) return fail("the recording holds an unknown kind of input event");
    if (unknownFlags) return fail("the recording holds an input event with unknown flags");
    if (notANumber) return fail("the recording holds an input event at a position that is not a number");
    return rec;
}

bool InputRecording::Save(const std::string& path, std::string& error) const {
    // Decode refuses a recording without a build version, so such a file could never be loaded
    // again.
    if (buildVersion.empty()) {
        error = "a recording needs a build version";
        return false;
    }
    std::vector<uint8_t> bytes = Encode();
    // In the same directory as the target, so the rename does not have to cross file systems.
    std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            error = "cannot write " + temp;
            return false;
        }
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Pushes buffered bytes out now, so that a full disk shows in the stream's state before
        // the old file is replaced. The block then closes the stream ahead of the rename, which
        // some platforms require.
        out.flush();
        if (!out) {
            error = "cannot write " + temp;
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    std::error_code ec;
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot move " + temp + " to " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::optional<InputRecording> InputRecording::Load(const std::string& path, std::string& error) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        error = ec && ec != std::errc::no_such_file_or_directory ? "cannot read it: " + ec.message() : "no such file";
        return std::nullopt;
    }
    if (std::filesystem::is_directory(status)) {
        error = "it is a folder, not a file";
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(status)) {
        // A pipe, a socket or a device: never opened (a pipe would wait for a writer).
        error = "it is not a regular file (a pipe, socket or device)";
        return std::nullopt;
    }
    auto size = std::filesystem::file_size(path, ec);
    if (ec) {
        error = "cannot read it: " + ec.message();
        return std::nullopt;
    }
    if (size > MAX_FILE_BYTES) {
        error = "too large for an input recording (" + std::to_string(size) + " bytes)";
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        error = "cannot read it";
        return std::nullopt;
    }
    return Decode(bytes.data(), bytes.size(), error);
}

// Appends the events between the previous frame's end and this one's: with the ends 2, 2, 5 the
// first call gives events 0 and 1, the second none, the third 2 to 4. An empty frame still uses up
// a call, which keeps the replay in step.
void InputReplay::Poll(std::vector<InputEvent>& out) {
    if (Finished()) return;
    const auto& r = *_recording;
    uint32_t begin = _frame == 0 ? 0 : r.frameEnds[_frame - 1];
    uint32_t end = r.frameEnds[_frame];
    out.insert(out.end(), r.events.begin() + begin, r.events.begin() + end);
    ++_frame;
}

}  // namespace hearth
