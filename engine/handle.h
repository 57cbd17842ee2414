#pragma once
// Handles to scene objects and components that read as none once their target is destroyed,
// so a reference that outlives its target never dangles.
#include <cassert>
#include <cstddef>
#include <memory>

namespace engine {

struct LifeToken {
    bool alive = true;
};

// Base of everything a handle can point at.
class Tracked {
public:
    Tracked() : life_(std::make_shared<LifeToken>()) {}
    Tracked(const Tracked&) = delete;
    Tracked& operator=(const Tracked&) = delete;
    virtual ~Tracked() { life_->alive = false; }

    const std::shared_ptr<LifeToken>& Life() const { return life_; }
    bool Alive() const { return life_->alive; }

protected:
    void MarkDead() { life_->alive = false; }

private:
    std::shared_ptr<LifeToken> life_;
};

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}           // NOLINT: none converts implicitly
    Ref(T* target) : ptr_(target) {  // NOLINT: a pointer converts implicitly
        if (target) life_ = target->Life();
    }
    Ref(T& target) : Ref(&target) {}  // NOLINT

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    T* operator->() const {
        T* p = get();
        assert(p && "dereferenced a handle whose target is gone");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& other) const { return get() == other.get(); }
    bool operator==(const T* other) const { return get() == other; }
    void reset() {
        ptr_ = nullptr;
        life_.reset();
    }

private:
    T* ptr_ = nullptr;
    std::shared_ptr<LifeToken> life_;
};

}  // namespace engine
