// The composite format helper ("{0,-8:N2}") on any format text and arguments drawn from a table
// of edge values (the extremes of each integer type, zero and negative zero, NaN, infinities,
// the smallest and largest doubles, empty and non-ASCII text): it never throws, never crashes
// and never builds an absurdly long text. The first byte picks the arguments (argument i is
// entry (first byte + 7 i) of the table); the rest is the format text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Format.h"
#include "engine/Log.h"

namespace {

const std::vector<hearth::FormatArg>& Values() {
    static const std::vector<hearth::FormatArg> values = {
        hearth::FormatArg(static_cast<int64_t>(-1234567)),
        hearth::FormatArg(static_cast<uint64_t>(18446744073709551615ull)),
        hearth::FormatArg(3.14159),
        hearth::FormatArg(true),
        hearth::FormatArg(std::string("text")),
        hearth::FormatArg(std::numeric_limits<int64_t>::min()),
        hearth::FormatArg(std::numeric_limits<int64_t>::max()),
        hearth::FormatArg(static_cast<int64_t>(0)),
        hearth::FormatArg(static_cast<uint64_t>(0)),
        hearth::FormatArg(-0.0),
        hearth::FormatArg(std::numeric_limits<double>::quiet_NaN()),
        hearth::FormatArg(std::numeric_limits<double>::infinity()),
        hearth::FormatArg(-std::numeric_limits<double>::infinity()),
        hearth::FormatArg(std::numeric_limits<double>::max()),
        hearth::FormatArg(std::numeric_limits<double>::denorm_min()),
        hearth::FormatArg(-0.5),
        hearth::FormatArg(1e21),
        hearth::FormatArg(false),
        hearth::FormatArg(std::string()),
        hearth::FormatArg(std::string("Zo\xC3\xAB \xE6\x97\xA5\xE6\x9C\xAC")),
        hearth::FormatArg(std::string(300, 'w')),
    };
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = [] {
        if (!std::getenv("CHIMNEY_FUZZ_LOG")) hearth::Log::SetConsoleEnabled(false);
        return true;
    }();
    (void)quiet;
    if (size == 0) return 0;
    const auto& values = Values();
    std::vector<hearth::FormatArg> args;
    for (std::size_t i = 0; i < 5; ++i) args.push_back(values[(data[0] + 7 * i) % values.size()]);
    std::string_view format(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        std::string out = hearth::FormatComposite(format, args);
        // Each placeholder may widen its argument to a bounded width; nothing grows without bound.
        if (out.size() > 4096 * size + 4096) std::abort();
        for (const auto& arg : args) (void)hearth::ToDisplayString(arg);
    } catch (...) {
        std::abort();
    }
    return 0;
}
