// The saved run as the preference store hands it back: reading must refuse or accept without
// a fault, and whatever it accepts must write out and read back as the very same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "board/run_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string why;
    const std::optional<RunRecord> record = RunRecord::Decode(text, RunRecord::Limits{}, why);
    if (!record) {
        if (why.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const std::optional<RunRecord> again = RunRecord::Decode(record->Encode(), RunRecord::Limits{}, why);
    if (!again || !(*again == *record)) std::abort();
    return 0;
}
