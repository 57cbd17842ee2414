#pragma once
// The VAST network's full-screen player: the cached video on a backdrop above everything else
// (an advertisement covers the whole app), the ad's own countdown, the skip control from its
// skip offset (interstitials), the close control once a rewarded ad is complete, "Learn more"
// (the advertiser's page through the safe link opener) and mute.
//
// The video is an engine::VideoPlayer; its position, read every frame, is what the network
// turns into the tracking pings, so a paused or stalled video sends no quartile early.
#include <cstdint>
#include <memory>

#include "engine/component.h"
#include "engine/engine.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "ports/image_decoder.h"
#include "services/vast_ad_network.h"

namespace KorvanMobileAds {

class AdmobController;

class VastAdOverlay final : public engine::Component {
public:
    // Scene settings (BuildVastAdOverlay fills them).
    // The controller whose network it shows; both live for the whole run.
    engine::Ref<AdmobController> ads;
    engine::Object* card = nullptr;
    engine::VideoPlayer* player = nullptr;
    engine::TextLabel* title = nullptr;
    engine::TextLabel* countdown = nullptr;
    engine::Object* skipControl = nullptr;
    engine::Object* closeControl = nullptr;
    engine::Object* learnMoreControl = nullptr;
    engine::Object* muteControl = nullptr;
    engine::TextLabel* muteLabel = nullptr;
    engine::Object* banner = nullptr;  // the strip at the bottom, a NonLinear ad's image in it
    engine::RawImage* bannerImage = nullptr;

    // The controls' actions.
    void _Skip();
    void _Close();
    void _LearnMore();
    void _ToggleMute();
    void _BannerClick();

    // Seconds a video plays when its document names no duration.
    static constexpr float kUnknownDurationSeconds = 30.f;

protected:
    void Awake() override;
    void Update() override;

private:
    VastAdNetwork* Network() const;
    void Mirror(VastAdNetwork* network);
    void MirrorBanner(VastAdNetwork* network);

    VastPlayback shown_;
    std::uint64_t playing_ = 0;  // the serial of the ad the player plays
    bool ended_ = false;
    long long countdownShown_ = -1;
    VastBannerPlayback bannerShown_;
    std::uint64_t bannerSerial_ = 0;
    std::shared_ptr<ImageDecodeJob> bannerDecode_;
};

// Builds the player, hidden, on a root object of its own.
VastAdOverlay& BuildVastAdOverlay(engine::Engine& engine, AdmobController* ads);

}  // namespace KorvanMobileAds
