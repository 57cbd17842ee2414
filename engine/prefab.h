#pragma once
// A template ("prefab"): an inactive object in the scene that holds the template's values,
// and the factory that builds a copy of it. The template itself never wakes, updates or turns
// up in searches; its values can be read (a cell template's size sets the board's pitch).
#include <functional>

#include "engine/handle.h"

namespace engine {

class Object;

template <class T>
class Prefab {
public:
    using Clone = std::function<T&(const T& proto, Object* parent)>;

    Prefab() = default;
    Prefab(T& proto, Clone clone) : proto_(&proto), clone_(std::move(clone)) {}

    explicit operator bool() const { return proto_ && clone_; }
    const T& Proto() const { return *proto_; }
    T& Instantiate(Object* parent) const { return clone_(*proto_, parent); }

private:
    Ref<T> proto_;
    Clone clone_;
};

}  // namespace engine
