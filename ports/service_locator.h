#pragma once
// The one service locator (Nystrom's pattern), shared by the game and the platform: callers
// ask for the current provider of a service and get none when nothing is installed, so every
// caller must answer the absent case itself (or, like the vibrator, fall back to a default
// when Installed() is false). The provider is a function rather than a stored pointer so that
// it can search anew on every call (the hub finds its controllers on demand) and never hands
// out a pointer to something that has been destroyed since it was installed.
#include <functional>
#include <utility>

namespace KorvanMobileAds {

template <class Service>
class Locator {
public:
    using Provider = std::function<Service*()>;

    static Service* Get() {
        const Provider& p = Slot();
        return p ? p() : nullptr;
    }
    static bool Installed() { return static_cast<bool>(Slot()); }
    static void Provide(Provider provider) { Slot() = std::move(provider); }
    static void Clear() { Slot() = nullptr; }
    static Provider Current() { return Slot(); }

private:
    static Provider& Slot() {
        static Provider provider;
        return provider;
    }
};

// Installs a fixed service for one scope (a test, say) and puts back what was there before.
template <class Service>
class ScopedService {
public:
    explicit ScopedService(Service* service) : previous_(Locator<Service>::Current()) {
        Locator<Service>::Provide([service] { return service; });
    }
    ~ScopedService() { Locator<Service>::Provide(std::move(previous_)); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

private:
    typename Locator<Service>::Provider previous_;
};

}  // namespace KorvanMobileAds
