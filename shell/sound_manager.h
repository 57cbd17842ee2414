#pragma once
// The one place that plays sound: short effects on a growing pool of audio sources (the object
// pool pattern), background music drawn at random from a track list with fades and a pause
// between tracks, and the four player settings kept in the preference store. Game code reaches
// it through Singleton<SoundManager>::instance().
#include <vector>

#include "engine/assets.h"
#include "engine/callback_list.h"
#include "engine/handle.h"
#include "engine/math.h"
#include "engine/media.h"
#include "engine/routine.h"
#include "shell/singleton.h"

class SoundManager : public Singleton<SoundManager> {
public:
    // --- scene data (set by the scene builder before the scene wakes)
    float maxMusicVolume = 0.5f;                // what music fades in to, 0 to 1
    engine::Ref<engine::AudioSource> originAS;  // template of the pool, and its first member
    const engine::AudioClip* btnClickClip = nullptr;
    std::vector<const engine::AudioClip*> bgClips;  // the music tracks
    engine::CallbackList musicOnOff;                // after SetMusic
    engine::CallbackList sfxOnOff;                  // after SetSfx
    engine::CallbackList vibrationOnOff;            // after SetVibration
    // --- state
    engine::Ref<engine::AudioSource> bgSource;             // the pool member music plays on, if any
    std::vector<engine::Ref<engine::AudioSource>> asPool;  // every source used for sound

    // Plays an effect on a free pooled source, after `delay` seconds when it is positive.
    // Answers the source, or none when effects are switched off (or there is no clip).
    engine::AudioSource* PlaySfx(const engine::AudioClip* clip, float delay);
    void PlaySfxs(const std::vector<const engine::AudioClip*>& clips);  // all at once
    void PlayRndSfx(const std::vector<const engine::AudioClip*>& clips);
    // Sound is not placed in space; the position is accepted for the callers' convenience.
    void PlayRndSfxAtPosition(engine::Vec3 position, const std::vector<const engine::AudioClip*>& clips);
    void PlayBtnClick();

    // The first pooled source that is not playing (a delayed start counts as playing);
    // a new clone of the template when all are busy. The pool never shrinks.
    engine::AudioSource* GetAudioSource();

    // (Re)starts the music: fades out a playing track, pauses, fades a random track in.
    void PlayBGMusics();

    // Settings: on unless the stored integer says otherwise (0 or absent = on, 1 = off).
    bool music() const;
    bool sfx() const;
    bool vibration() const;
    bool notifications() const;
    void SetMusic(bool value);
    void SetSfx(bool value);
    void SetVibration(bool value);
    void SetNotifications(bool value);

    void Vibrate(int miliseconds);

protected:
    void Awake() override;

private:
    engine::Routine MusicRoutine();
    void StopMusicRoutine();
    engine::AudioSource* CloneOrigin();
    float MusicTarget() const;

    engine::RoutineId musicRoutine_ = 0;
};
