#pragma once
// A deep copy through the binary serializer: the object graph is written to memory and read
// back, so the copy shares nothing with the original (objects shared inside the graph stay
// shared with each other in the copy). T must be serializable with cereal.
#include <sstream>

#include <cereal/archives/portable_binary.hpp>

template <class T>
T DeepClone(const T& obj) {
    std::stringstream buffer(std::ios::in | std::ios::out | std::ios::binary);
    {
        cereal::PortableBinaryOutputArchive out(buffer);
        out(obj);
    }
    T copy{};
    {
        cereal::PortableBinaryInputArchive in(buffer);
        in(copy);
    }
    return copy;
}
