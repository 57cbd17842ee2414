#include "shell/sound_manager.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/random.h"
#include "shell/vibration.h"

namespace {

constexpr std::string_view kMusicKey = "music";
constexpr std::string_view kSfxKey = "sfx";
constexpr std::string_view kVibrationKey = "vibration";
constexpr std::string_view kNotificationsKey = "notifi";

// Volume change per second: a track at 0.5 takes 5 seconds to fade out at 0.1, and 2.5 seconds to
// fade in at 0.2.
constexpr float kFadeOutPerSecond = 0.1f;
constexpr float kFadeInPerSecond = 0.2f;
constexpr float kPauseMinSeconds = 2.f;
constexpr float kPauseMaxSeconds = 4.f;
constexpr float kDefaultMusicVolume = 0.5f;

// The store keeps the inverse so that a fresh install (no key at all) has everything on.
bool ReadSwitch(const engine::PrefStore& prefs, std::string_view key) { return prefs.GetInt(key, 0) == 0; }
void WriteSwitch(engine::PrefStore& prefs, std::string_view key, bool on) { prefs.SetInt(key, on ? 0 : 1); }

}  // namespace

void SoundManager::Awake() {
    // Every button and toggle the player presses clicks (with effects switched on), whichever
    // scene built it; a button with a ButtonClick of its own plays that one instead.
    GetEngine().SetUiClickFeedback([] {
        if (SoundManager* sound = instance()) sound->PlayBtnClick();
    });
    if (originAS)
        asPool.push_back(originAS);
    else
        engine::LogLine("SoundManager: no template audio source (originAS); effects use plain sources");
}

// ---------------------------------------------------------------- effects

engine::AudioSource* SoundManager::GetAudioSource() {
    // A reference whose source was destroyed reads as null and is passed over; its entry stays in
    // the list.
    for (const auto& pooled : asPool)
        if (engine::AudioSource* s = pooled.get(); s && !s->IsPlaying()) return s;
    engine::AudioSource* fresh = CloneOrigin();
    asPool.push_back(fresh);
    return fresh;
}

// Builds the copy by hand: a new object under the template's parent, at its local position, with a
// new source that takes over its settings. Adding it to the pool is left to the caller.
engine::AudioSource* SoundManager::CloneOrigin() {
    engine::Engine& e = GetEngine();
    const engine::AudioSource* origin = originAS.get();
    if (!origin) {
        // Without a template the effect still plays, on default settings, beside the manager.
        engine::Object& o = e.CreateObject("Sfx source", &GetObject());
        return &o.AddComponent<engine::AudioSource>();
    }
    const engine::Object& from = origin->GetObject();
    engine::Object& o = e.CreateObject(from.Name() + " (clone)", from.Parent());
    o.SetLocalPosition(from.LocalPosition());
    // A template at the root of the surviving scene must not have clones that die with a load.
    if (!from.Parent() && from.OwnerScene() == &e.PersistentScene()) e.DontDestroyOnLoad(o);
    auto& clone = o.AddComponent<engine::AudioSource>();
    clone.CopySettingsFrom(*origin);
    return &clone;
}

engine::AudioSource* SoundManager::PlaySfx(const engine::AudioClip* clip, float delay) {
    // Checked before the clip, so with effects off a missing clip is not logged.
    if (!sfx()) return nullptr;
    if (!clip) {
        engine::LogLine("SoundManager: no clip to play");
        return nullptr;
    }
    engine::AudioSource* source = GetAudioSource();
    // A source that music has let go of can still have looping on and a half-faded volume, so
    // these are all set again before play.
    source->clip = clip;
    source->SetPlayTime(0.f);
    source->loop = false;
    source->volume = 1.f;
    if (delay > 0.f)
        source->PlayDelayed(delay);
    else
        source->Play();
    return source;
}

void SoundManager::PlaySfxs(const std::vector<const engine::AudioClip*>& clips) {
    for (const engine::AudioClip* clip : clips) PlaySfx(clip, 0.f);
}

void SoundManager::PlayRndSfx(const std::vector<const engine::AudioClip*>& clips) {
    if (clips.empty()) {
        engine::LogLine("SoundManager: no clips to draw an effect from");
        return;
    }
    // The index relies on Range leaving out its upper end: three clips give 0, 1 or 2. An empty
    // list has no valid index, hence the check above.
    PlaySfx(clips[static_cast<std::size_t>(engine::Rand().Range(0, static_cast<int>(clips.size())))], 0.f);
}

void SoundManager::PlayRndSfxAtPosition(engine::Vec3, const std::vector<const engine::AudioClip*>& clips) {
    PlayRndSfx(clips);
}

void SoundManager::PlayBtnClick() { PlaySfx(btnClickClip, 0.f); }

// ---------------------------------------------------------------- music

void SoundManager::PlayBGMusics() {
    if (!music()) return;
    // Without this stop, a second call would leave two routines changing the volume of the same
    // source.
    StopMusicRoutine();
    musicRoutine_ = StartRoutine(MusicRoutine());
}

void SoundManager::StopMusicRoutine() {
    // Zero means that no routine is held, so calling this twice in a row is harmless.
    if (musicRoutine_ != 0) StopRoutine(musicRoutine_);
    musicRoutine_ = 0;
}

float SoundManager::MusicTarget() const {
    // Tested first because NaN fails both comparisons of the range check below, and the fade-in
    // would never end: no volume equals NaN.
    if (std::isnan(maxMusicVolume)) {
        engine::LogLine("SoundManager: maxMusicVolume is not a number; using 0.5");
        return kDefaultMusicVolume;
    }
    if (maxMusicVolume < 0.f || maxMusicVolume > 1.f) {
        engine::LogLine("SoundManager: maxMusicVolume " + std::to_string(maxMusicVolume) + " is outside 0 to 1");
        return std::clamp(maxMusicVolume, 0.f, 1.f);
    }
    return maxMusicVolume;
}

// Fades step with each frame's game time from the moment they begin, so a fade lasts exactly
// volume / rate seconds.
engine::Routine SoundManager::MusicRoutine() {
    if (!bgSource) {
        engine::AudioSource* taken = GetAudioSource();
        taken->volume = 0.f;
        bgSource = taken;
    }

    if (bgSource->IsPlaying()) {
        bgSource->FadeTo(0.f, kFadeOutPerSecond);
        while (engine::AudioSource* bg = bgSource.get()) {
            if (bg->volume <= 0.f) {
                bg->Stop();
                break;
            }
            // The source moves its own volume; the wait only needs to see the line's end.
            if (bg->Fading())
                co_await engine::WaitSeconds(bg->FadeRemaining());
            else
                bg->FadeTo(0.f, kFadeOutPerSecond);  // its volume was set by hand meanwhile
            co_await engine::NextFrame();
        }
    }

    co_await engine::WaitSeconds(engine::Rand().Range(kPauseMinSeconds, kPauseMaxSeconds));

    if (bgClips.empty()) {
        engine::LogLine("SoundManager: no music tracks to play");
        co_return;
    }
    const int count = static_cast<int>(bgClips.size());
    const int index = engine::Rand().Range(0, count);
    engine::LogDebug(std::to_string(index) + "  " + std::to_string(count));

    if (!bgSource) bgSource = GetAudioSource();  // its source was destroyed during the pause
    engine::AudioSource& track = *bgSource;
    track.clip = bgClips[static_cast<std::size_t>(index)];
    if (!track.clip) engine::LogLine("SoundManager: music track " + std::to_string(index) + " has no clip");
    track.volume = 0.f;
    track.loop = true;
    track.Play();

    // The source steps its own volume up the line (the sound output ramps it between frames
    // where it can), so the fade keeps no frame running of its own.
    track.FadeTo(MusicTarget(), kFadeInPerSecond);
}

// ---------------------------------------------------------------- settings

bool SoundManager::music() const { return ReadSwitch(GetEngine().Prefs(), kMusicKey); }
bool SoundManager::sfx() const { return ReadSwitch(GetEngine().Prefs(), kSfxKey); }
bool SoundManager::vibration() const { return ReadSwitch(GetEngine().Prefs(), kVibrationKey); }
bool SoundManager::notifications() const { return ReadSwitch(GetEngine().Prefs(), kNotificationsKey); }

void SoundManager::SetMusic(bool value) {
    WriteSwitch(GetEngine().Prefs(), kMusicKey, value);
    if (!value) {
        // The routine has to go as well as the source: left waiting in its pause, it would take
        // another source and start a track with music switched off.
        StopMusicRoutine();
        if (engine::AudioSource* bg = bgSource.get()) bg->Stop();
        bgSource.reset();  // back to the pool like any other source
    } else if (!bgClips.empty()) {
        // PlayBGMusics reads the switch back from the store, so the write above must come first or
        // the call would return at once.
        PlayBGMusics();
    }
    if (musicOnOff.HasListeners()) musicOnOff.Invoke();
}

void SoundManager::SetSfx(bool value) {
    // Effects already playing finish; only new ones are refused.
    WriteSwitch(GetEngine().Prefs(), kSfxKey, value);
    if (sfxOnOff.HasListeners()) sfxOnOff.Invoke();
}

void SoundManager::SetVibration(bool value) {
    WriteSwitch(GetEngine().Prefs(), kVibrationKey, value);
    if (vibrationOnOff.HasListeners()) vibrationOnOff.Invoke();
}

void SoundManager::SetNotifications(bool value) { WriteSwitch(GetEngine().Prefs(), kNotificationsKey, value); }

// The player's switch is checked here and not in Vibration, so a direct call to Vibration ignores
// the setting.
void SoundManager::Vibrate(int miliseconds) {
    if (vibration()) Vibration::Vibrate(static_cast<long long>(miliseconds));
}
