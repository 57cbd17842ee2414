/*
 * Finds built-in texts by a linear scan of a table compiled into the program and returns copies
 * the caller owns.
 */
#include "engine/text_resources.h"

#include <cstddef>

namespace engine {

using detail::EmbeddedTextResource;
using detail::kEmbeddedTextResourceCount;
using detail::kEmbeddedTextResources;

std::optional<std::string> LoadTextResource(std::string_view name) {
    for (std::size_t i = 0; i < kEmbeddedTextResourceCount; ++i) {
        const EmbeddedTextResource& r = kEmbeddedTextResources[i];
        // The length comes from the table, so zero bytes inside a text do not cut it short.
        if (name == r.name) return std::string(reinterpret_cast<const char*>(r.bytes), r.size);
    }
    return std::nullopt;
}

std::vector<std::string> TextResourceNames() {
    std::vector<std::string> names;
    names.reserve(kEmbeddedTextResourceCount);
    for (std::size_t i = 0; i < kEmbeddedTextResourceCount; ++i) names.emplace_back(kEmbeddedTextResources[i].name);
    return names;
}

}  // namespace engine
