#pragma once
// Finding an object of a built scene by its path of names.
#include <string_view>

#include "engine/object.h"

namespace heptad::testing {

// The object at `path` below `root` ("card/ratePanel/later": one child's name at each step),
// or null when a step is missing.
inline engine::Object* FindPath(engine::Object& root, std::string_view path) {
    engine::Object* o = &root;
    while (o && !path.empty()) {
        const std::size_t slash = path.find('/');
        o = o->FindChild(path.substr(0, slash));
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return o;
}

}  // namespace heptad::testing
