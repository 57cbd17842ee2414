// Retry-After values and whole header blocks as a server could send them: the wait read
// must always lie within [0, a day], and reading must never overflow or run past the text.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ports/retry_after.h"

namespace {

void Check(std::optional<long> wait) {
    if (wait && (*wait < 0 || *wait > KorvanMobileAds::kMaxRetryAfterSeconds)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // A fixed clock keeps every run of an input the same; the extremes test the date sums.
    using std::chrono::system_clock;
    const system_clock::time_point nows[] = {
        system_clock::time_point{} + std::chrono::seconds(1735000000),
        system_clock::time_point{},
        system_clock::time_point::max(),
        system_clock::time_point::min(),
    };
    for (const auto now : nows) {
        Check(KorvanMobileAds::ParseRetryAfter(text, now));
        Check(KorvanMobileAds::RetryAfterFromHeaders(text, now));
    }
    return 0;
}
