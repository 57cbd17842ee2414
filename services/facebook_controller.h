#pragma once
// A thin wrapper around the social network's SDK: initialised when the component is created,
// sign-in with publish permission and a link share whose outcomes are only logged. Nothing in
// the game calls it yet; it is there for a share button.
#include <memory>
#include <string>

#include "engine/component.h"
#include "services/community_controller.h"
#include "services/social_sdk.h"

namespace KorvanMobileAds {

class FacebookController final : public engine::Component {
public:
    // The address the share points at (a setting, see CommunitySettings).
    std::string shareLink = CommunitySettings{}.shareLink;

    void Login();
    void OnLogin(const SocialLoginResult& result);
    void Share();
    void OnShare(const SocialShareResult& result);

protected:
    void Awake() override;

private:
    // The installed SDK, or the stand-in this component keeps.
    SocialSdk& Sdk();

    std::unique_ptr<StandInSocialSdk> standIn_;
};

}  // namespace KorvanMobileAds
