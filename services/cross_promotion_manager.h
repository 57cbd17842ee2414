#pragma once
// Cross promotion, game-scene side: puts the controller's material on screen. It opens and
// closes the two video panels (start and end of game), plays the video of the day on them,
// fills the settings banner and the icon widgets, and opens the promoted app's link when the
// player taps a video. A video panel is the parent object of its video player.
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/component.h"
#include "engine/handle.h"
#include "engine/media.h"
#include "engine/object.h"
#include "engine/ui.h"
#include "shell/singleton.h"

namespace Korvan::CrossPromotion {

class CrossPromotionManager final : public engine::Component {
public:
    static CrossPromotionManager* instance();

    // Scene settings; any may be absent.
    engine::Ref<engine::RawImage> sprBannerSetting;
    engine::Ref<engine::VideoPlayer> videoPlayer;         // its parent is the start video panel
    engine::Ref<engine::VideoPlayer> videoPlayerEndGame;  // its parent is the end-game video panel
    engine::Ref<engine::SpriteRenderer> meshVideo;
    engine::Ref<engine::SpriteRenderer> meshVideoEndGame;

    // Videos draw over the whole interface: this layer, this order.
    static constexpr int kUiSortingLayer = engine::kOverUiSortingLayer;
    static constexpr int kVideoSortingOrder = 100;

    // The continue panel opened at game over.
    void _ShowVideoEndGame();
    // Shows (true) or hides (false) the end-game video panel.
    void _OpenVideoEndGame(bool value);
    void ShowVideoEndGame();
    // Start video.
    void ShowVideo111();
    void ShowVideo();
    void _ShowBannerInSettings();
    void ShowBanner(engine::RawImage* banner);
    void ShowIcon(engine::Image* icon);
    // A tap on a video.
    void clickCrossPromotionGame();
    // A tap on the icon or a banner: the promoted app's page, the one that goes with the video
    // of the day (or, before any video was asked for, the current entry of the link list).
    void OpenPromotedApp();
    void _PressedCloseVideoMain();
    void _PressedCloseVideoEndGame();

    // The sprite ShowIcon made from the downloaded icon; kept here because widgets refer
    // to sprites they do not own.
    const engine::Sprite* IconSprite() const { return iconSprite_.get(); }

protected:
    void Awake() override;
    void Start() override;

private:
    // Records the tap and opens the link.
    static void TrackAndOpen(const std::string& link);
    static void SetPanel(const engine::Ref<engine::VideoPlayer>& player, bool shown);
    // Plays the video of the day on `player`; false (panel hidden) when there is none.
    bool PlayVideoOfTheDay(const engine::Ref<engine::VideoPlayer>& player, bool endGame);

    static inline FirstOneWins<CrossPromotionManager> instance_;
    std::unique_ptr<engine::Sprite> iconSprite_;
};

}  // namespace Korvan::CrossPromotion
