#pragma once
// The social network's SDK as the game uses it: initialise, report app activation, sign in
// asking for publish permission, share a link with a title and a description. Each
// asynchronous call reports a result object to a callback on the frame loop.
//
// No network SDK ships with the game: StandInSocialSdk answers sign-in and share at once, as
// a local player, so the flows can be played through. A test installs its own through
// SocialSdks.
#include <functional>
#include <string>
#include <vector>

#include "ports/service_locator.h"

namespace KorvanMobileAds {

struct SocialLoginResult {
    bool cancelled = false;
    std::string error;  // empty: none
};

struct SocialShareResult {
    bool cancelled = false;
    std::string error;   // empty: none
    std::string postId;  // empty when the network gave none
};

class SocialSdk {
public:
    using InitCallback = std::function<void()>;
    using LoginCallback = std::function<void(const SocialLoginResult&)>;
    using ShareCallback = std::function<void(const SocialShareResult&)>;

    virtual ~SocialSdk() = default;

    virtual bool IsInitialized() const = 0;
    virtual void Init(InitCallback onInitialized) = 0;
    virtual void ActivateApp() = 0;

    // An empty permission list asks for the SDK's default publish permission.
    virtual void LogInWithPublishPermissions(const std::vector<std::string>& permissions, LoginCallback onLogin) = 0;
    virtual bool IsLoggedIn() const = 0;
    // The signed-in user's id; empty when nobody is signed in.
    virtual std::string UserId() const = 0;

    // An empty picture address shares the link without a picture.
    virtual void ShareLink(const std::string& contentUrl, const std::string& title, const std::string& description,
                           const std::string& pictureUrl, ShareCallback onShare) = 0;
};

using SocialSdks = Locator<SocialSdk>;

// Answers at once: sign-in succeeds as "local-player", each share gets a fresh post id. The
// switches make it answer like a player who backed out.
class StandInSocialSdk final : public SocialSdk {
public:
    bool cancelLogin = false;
    bool cancelShare = false;
    int initCalls = 0;
    int activations = 0;

    bool IsInitialized() const override { return initialized_; }
    void Init(InitCallback onInitialized) override {
        ++initCalls;
        initialized_ = true;
        if (onInitialized) onInitialized();
    }
    void ActivateApp() override { ++activations; }

    void LogInWithPublishPermissions(const std::vector<std::string>& /*permissions*/, LoginCallback onLogin) override {
        SocialLoginResult result;
        result.cancelled = cancelLogin;
        loggedIn_ = !cancelLogin;
        if (onLogin) onLogin(result);
    }
    bool IsLoggedIn() const override { return loggedIn_; }
    std::string UserId() const override { return loggedIn_ ? "local-player" : ""; }

    void ShareLink(const std::string& /*contentUrl*/, const std::string& /*title*/, const std::string& /*description*/,
                   const std::string& /*pictureUrl*/, ShareCallback onShare) override {
        SocialShareResult result;
        result.cancelled = cancelShare;
        if (!cancelShare) result.postId = "local-post-" + std::to_string(++posts_);
        if (onShare) onShare(result);
    }

private:
    bool initialized_ = false;
    bool loggedIn_ = false;
    int posts_ = 0;
};

}  // namespace KorvanMobileAds
