#pragma once
// Facades of what the game shows and plays in the world: sprite renderers, 2D hit areas,
// audio sources, particle effects, video players and animation state players. Each keeps its
// state here; a platform backend draws or plays from that state, and headless nothing does.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/component.h"
#include "engine/math.h"

namespace engine {

// Sprites on this sorting layer and above draw over the game's interface (the canvases of
// sorting order 0 and below): full-screen videos, a lesson's hand pointing at a button.
constexpr int kOverUiSortingLayer = 100;

class SpriteRenderer final : public Component {
public:
    const Sprite* sprite = nullptr;
    Color color = Color::White();
    int sortingLayer = 0;  // higher layers draw above lower ones
    int sortingOrder = 0;  // then higher orders above lower ones
    Vec2 size{0.f, 0.f};   // world size; 0 means the sprite's own size
};

// A rectangle in the object's local space that receives pointer events.
class HitArea2D final : public Component {
public:
    Vec2 size{1.f, 1.f};
    Vec2 offset{0.f, 0.f};
    bool Contains(Vec2 world) const;
};

class AudioSource final : public Component {
public:
    const AudioClip* clip = nullptr;
    float volume = 1.f;
    bool loop = false;
    bool mute = false;
    float pitch = 1.f;

    void Play();
    void PlayDelayed(float seconds);
    void Stop();
    // True from Play (or PlayDelayed, counting the delay) until the clip ends or Stop.
    bool IsPlaying() const { return playing_; }
    bool InDelay() const { return playing_ && delay_ > 0.f; }
    float PlayTime() const { return time_; }
    void SetPlayTime(float t) { time_ = t; }
    // Copies the settings (not the playback) of another source.
    void CopySettingsFrom(const AudioSource& other);
    std::uint64_t PlayCount() const { return plays_; }  // starts so far, for backends and tests

    // Moves `volume` to `target` at `perSecond` of game time as the frames pass, a straight
    // line from where it stands. Where the sound output ramps the level on its own
    // (AudioFadesRamped) a fade wakes no frame: the output hears the line, the frames that do
    // run keep `volume` on it. Setting `volume` by hand or Stop ends a fade.
    void FadeTo(float target, float perSecond);
    bool Fading() const { return fading_ && fadeVolume_ == volume; }
    float FadeTarget() const { return fadeTarget_; }
    // Game seconds until a fade reaches its target (0 when none is running).
    float FadeRemaining() const;

    void MediaTick(float gameDelta, float realDelta) override;
    // Sound draws nothing, but its start after a delay and its end are changes the game may
    // wait for (music finished).
    double MediaWake(bool gameClockHeld) const override;

private:
    bool playing_ = false;
    float delay_ = 0.f;
    float time_ = 0.f;
    std::uint64_t plays_ = 0;
    bool fading_ = false;
    float fadeVolume_ = 0.f;  // the volume the fade last set; another one means it was set by hand
    float fadeTarget_ = 0.f;
    float fadePerSecond_ = 0.f;
};

// Whether the installed sound output moves a fading source's level by itself between frames
// (the browser's Web Audio gain ramps). Off by default: a fade then runs a frame for each step.
void SetAudioFadesRamped(bool ramped);
bool AudioFadesRamped();

class ParticleEffect final : public Component {
public:
    float duration = 0.5f;  // game seconds one burst plays
    int burst = 16;
    Color color = Color::White();
    float speed = 3.f;
    float particleSize = 0.2f;
    int kind = 0;  // picks the look in a renderer

    void Play();
    void Stop();
    bool IsPlaying() const { return playing_; }
    float Elapsed() const { return elapsed_; }
    std::uint64_t PlayCount() const { return plays_; }

    void MediaTick(float gameDelta, float realDelta) override;
    double MediaWake(bool gameClockHeld) const override;

private:
    bool playing_ = false;
    float elapsed_ = 0.f;
    std::uint64_t plays_ = 0;
};

class VideoStream;

// Streams a video from an address onto its surface. Headless, a video is "prepared" on the
// next frame and plays for `length` seconds. With a video backend installed
// (engine/video_backend.h) the backend decodes it: prepared once its first picture is ready,
// `length` becomes the video's duration, Time() is the decoder's clock, the picture shows on
// the object's sprite renderer (or over the whole view without one), and a video that cannot
// be played invokes errorReceived and never plays. While its object is hidden a decoded video
// holds (sound and clock paused) and goes on when shown again.
class VideoPlayer final : public Component {
public:
    std::string url;
    bool loop = false;
    bool muted = false;
    float length = 15.f;
    CallbackList prepareCompleted;
    CallbackList loopPointReached;
    CallbackList errorReceived;

    VideoPlayer();
    ~VideoPlayer() override;

    void Prepare();
    void Play();
    void Pause();
    void Stop();
    bool IsPrepared() const { return prepared_; }
    bool IsPlaying() const { return playing_; }
    float Time() const { return time_; }
    // The decoded picture due now; none headless or before the first one.
    std::shared_ptr<const Texture> CurrentFrame() const;
    // Tells the decoder the size in pixels the picture is drawn at (renderers call it).
    void SetDrawSize(int width, int height) const;

    void MediaTick(float gameDelta, float realDelta) override;
    double MediaWake(bool gameClockHeld) const override;

private:
    void OpenStream();
    void TickStream();

    std::unique_ptr<VideoStream> stream_;
    std::string streamUrl_;  // the address stream_ plays
    bool failed_ = false;    // stream_ could not play streamUrl_
    bool preparing_ = false;
    bool prepared_ = false;
    bool playing_ = false;
    bool playWhenPrepared_ = false;
    float time_ = 0.f;
};

// Plays named animation states; the renderer (or nothing) shows them.
class Animator final : public Component {
public:
    std::vector<std::string> states;
    void Play(std::string_view state);
    const std::string& CurrentState() const { return current_; }
    float StateTime() const { return time_; }
    void MediaTick(float gameDelta, float realDelta) override;
    double MediaWake(bool gameClockHeld) const override;  // a state plays: it moves

private:
    std::string current_;
    float time_ = 0.f;
};

}  // namespace engine
