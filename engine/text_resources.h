#pragma once
// Text resources shipped with the app: the files of assets/, built into the program when the
// build is configured (so a resource can never be missing or stale on disk). A resource is
// named by its file name without the extension ("jsonData" for assets/jsonData.json).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The resource's whole text; none when no resource has that name.
std::optional<std::string> LoadTextResource(std::string_view name);

// The names of every resource built in, in name order.
std::vector<std::string> TextResourceNames();

namespace detail {
// One built-in file; the table itself is generated into the build folder.
struct EmbeddedTextResource {
    const char* name;
    const unsigned char* bytes;
    std::size_t size;
};
extern const EmbeddedTextResource kEmbeddedTextResources[];
extern const std::size_t kEmbeddedTextResourceCount;
}  // namespace detail

}  // namespace engine
