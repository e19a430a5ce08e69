// The composite format helper ("{0,-8:N2}") on any format text and a fixed set of arguments:
// it never throws, never crashes and never builds an absurdly long text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Format.h"
#include "engine/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        if (!std::getenv("CHIMNEY_FUZZ_LOG")) hearth::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    std::string_view format(reinterpret_cast<const char*>(data), size);
    static const std::vector<hearth::FormatArg> args = {
        hearth::FormatArg(static_cast<int64_t>(-1234567)), hearth::FormatArg(static_cast<uint64_t>(18446744073709551615ull)),
        hearth::FormatArg(3.14159), hearth::FormatArg(true), hearth::FormatArg(std::string("text"))};
    try {
        std::string out = hearth::FormatComposite(format, args);
        // Each placeholder may widen its argument to a bounded width; nothing grows without bound.
        if (out.size() > 4096 * size + 4096) std::abort();
    } catch (...) {
        std::abort();
    }
    return 0;
}
