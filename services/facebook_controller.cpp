#include "services/facebook_controller.h"

#include "engine/handle.h"
#include "engine/log.h"

namespace KorvanMobileAds {

SocialSdk& FacebookController::Sdk() {
    if (SocialSdk* sdk = SocialSdks::Get()) return *sdk;
    // Made on the first call that finds no installed SDK and then kept, so later calls reach the
    // same object.
    if (!standIn_) standIn_ = std::make_unique<StandInSocialSdk>();
    return *standIn_;
}

void FacebookController::Awake() {
    SocialSdk& sdk = Sdk();
    if (sdk.IsInitialized())
        sdk.ActivateApp();
    else
        sdk.Init({});
}

void FacebookController::Login() {
    // The callback may outlive this component (the SDK answers later); a handle reads none then.
    engine::Ref<FacebookController> self(this);
    Sdk().LogInWithPublishPermissions({}, [self](const SocialLoginResult& result) {
        if (FacebookController* c = self.get()) c->OnLogin(result);
    });
}

void FacebookController::OnLogin(const SocialLoginResult& /*result*/) {
    // The SDK's own signed-in state decides, not the result object.
    SocialSdk& sdk = Sdk();
    if (sdk.IsLoggedIn())
        engine::LogLine(sdk.UserId());
    else
        engine::LogLine("Canceled Login");
}

void FacebookController::Share() {
    engine::Ref<FacebookController> self(this);
    Sdk().ShareLink(shareLink, "Page Message", "Here a link to website", "", [self](const SocialShareResult& result) {
        if (FacebookController* c = self.get()) c->OnShare(result);
    });
}

void FacebookController::OnShare(const SocialShareResult& result) {
    if (result.cancelled || !result.error.empty()) {
        engine::LogLine("Share link error: " + result.postId);
        return;
    }
    if (!result.postId.empty()) {
        engine::LogLine(result.postId);
        return;
    }
    // No post id came back, but without a cancellation or an error the share still counts as done.
    engine::LogLine("Share succeed");
}

}  // namespace KorvanMobileAds
