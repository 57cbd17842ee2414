// Save files: the header and the object behind it. An input that starts with the save mark
// ("HSV1") is a whole file (the header must hold up on its own, checksum included); any other
// input is the body of a file whose header is put in order here, so the deserializer sees
// every mutation rather than only the few that keep the checksum right. Each is read as
// several records.
// Loading must never crash, leak or ask for memory the file could not fill (libFuzzer's
// -malloc_limit_mb catches that), and a record that loads must save and load back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <cereal/types/map.hpp>
#include <cereal/types/memory.hpp>
#include <cereal/types/string.hpp>
#include <cereal/types/utility.hpp>
#include <cereal/types/vector.hpp>

#include "engine/log.h"
#include "shell/save_load_system.h"

// What a game would keep in a save: numbers, text, lists, maps, nested lists, shared data.
struct Progress {
    int level = 0;
    std::string name;
    std::vector<float> scores;
    std::map<std::string, int> unlocked;

    bool operator==(const Progress&) const = default;
    template <class Archive>
    void serialize(Archive& ar) {
        ar(level, name, scores, unlocked);
    }
};

struct Slots {
    std::vector<std::vector<std::int64_t>> boards;
    std::vector<std::pair<std::string, double>> history;
    std::shared_ptr<Progress> current;
    std::shared_ptr<Progress> same;  // often the same object as `current`

    bool operator==(const Slots& o) const {
        auto eq = [](const std::shared_ptr<Progress>& a, const std::shared_ptr<Progress>& b) {
            return !a ? !b : (b && *a == *b);
        };
        return boards == o.boards && history == o.history && eq(current, o.current) && eq(same, o.same);
    }
    template <class Archive>
    void serialize(Archive& ar) {
        ar(boards, history, current, same);
    }
};

namespace {

template <class T>
bool SameBits(const T& a, const T& b) {
    // NaN scores are kept as they were, but never compare equal: compare the serialized form.
    std::ostringstream x(std::ios::binary), y(std::ios::binary);
    {
        cereal::PortableBinaryOutputArchive ax(x), ay(y);
        ax(a);
        ay(b);
    }
    return x.str() == y.str();
}

template <class T>
void Read(std::string_view file) {
    std::string why;
    const std::optional<T> value = SaveLoadSystem::FromBytes<T>(file, why);
    if (!value) {
        if (why.empty()) std::abort();  // a refusal always says why
        return;
    }
    // What loads must survive a save and a load unchanged.
    std::ostringstream body(std::ios::out | std::ios::binary);
    {
        cereal::PortableBinaryOutputArchive archive(body);
        archive(*value);
    }
    const std::string again = SaveLoadSystem::FrameBody(SaveLoadSystem::TypeTag<T>(), body.str());
    const std::optional<T> reread = SaveLoadSystem::FromBytes<T>(again, why);
    if (!reread || !SameBits(*value, *reread)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::SetLogToStderr(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view rest(reinterpret_cast<const char*>(data), size);
    if (rest.starts_with("HSV1")) {
        Read<Progress>(rest);
        Read<Slots>(rest);
        Read<std::string>(rest);
    } else {
        Read<Progress>(SaveLoadSystem::FrameBody(SaveLoadSystem::TypeTag<Progress>(), rest));
        Read<Slots>(SaveLoadSystem::FrameBody(SaveLoadSystem::TypeTag<Slots>(), rest));
        Read<std::vector<std::string>>(
            SaveLoadSystem::FrameBody(SaveLoadSystem::TypeTag<std::vector<std::string>>(), rest));
    }
    return 0;
}
