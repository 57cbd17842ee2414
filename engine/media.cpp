#include "engine/media.h"

#include <algorithm>
#include <cmath>

#include "engine/log.h"
#include "engine/object.h"
#include "engine/video_backend.h"

namespace engine {

// Testing in local space lets the rectangle follow the object's rotation and scale; points exactly
// on an edge count as inside.
bool HitArea2D::Contains(Vec2 world) const {
    const Vec2 local = GetObject().InverseTransformPoint(world) - offset;
    return local.x >= -size.x * 0.5f && local.x <= size.x * 0.5f && local.y >= -size.y * 0.5f &&
           local.y <= size.y * 0.5f;
}

// Restarts from the beginning even in mid-clip. Without a clip the source ends up not playing and
// the start is not counted.
void AudioSource::Play() {
    playing_ = clip != nullptr;
    delay_ = 0.f;
    time_ = 0.f;
    if (playing_) ++plays_;
}

void AudioSource::PlayDelayed(float seconds) {
    Play();
    // Set after Play, which zeroes the delay; a negative delay starts at once.
    if (playing_) delay_ = std::max(0.f, seconds);
}

void AudioSource::Stop() {
    playing_ = false;
    delay_ = 0.f;
    fading_ = false;
}

void AudioSource::FadeTo(float target, float perSecond) {
    // Requiring a positive rate here keeps the division in FadeRemaining away from zero.
    fading_ = volume != target && perSecond > 0.f;
    fadeVolume_ = volume;
    fadeTarget_ = target;
    fadePerSecond_ = perSecond;
}

// From volume 1 to target 0.25 at 0.5 per second this gives 1.5 seconds.
float AudioSource::FadeRemaining() const { return Fading() ? std::fabs(fadeTarget_ - volume) / fadePerSecond_ : 0.f; }

// A running fade ends if the copied volume differs from the one it last set.
void AudioSource::CopySettingsFrom(const AudioSource& other) {
    clip = other.clip;
    volume = other.volume;
    loop = other.loop;
    mute = other.mute;
    pitch = other.pitch;
}

void AudioSource::MediaTick(float gameDelta, float realDelta) {
    if (Fading()) {
        volume = MoveTowards(volume, fadeTarget_, fadePerSecond_ * gameDelta);
        // Fading() compares this with volume, so it must be updated with each step or the fade
        // would take its own change for one made by hand.
        fadeVolume_ = volume;
        fading_ = volume != fadeTarget_;
    } else {
        fading_ = false;
    }
    if (!playing_) return;
    if (delay_ > 0.f) {
        delay_ -= realDelta;
        if (delay_ > 0.f) return;
        // With 0.01 s of delay left and a 0.03 s frame, delay_ falls to -0.02 and the clip
        // advances by 0.02 s.
        realDelta = -delay_;  // the part of this frame after the delay ran out
        delay_ = 0.f;
    }
    time_ += realDelta * pitch;
    const float length = clip ? clip->length : 0.f;
    if (time_ >= length) {
        // The length check matters: subtracting a zero length would never end the loop. A 2 s clip
        // at 4.5 s wraps to 0.5 s.
        if (loop && length > 0.f) {
            while (time_ >= length) time_ -= length;
        } else {
            playing_ = false;
            time_ = 0.f;
        }
    }
}

namespace {
bool g_audioFadesRamped = false;  // frame loop only
}  // namespace

void SetAudioFadesRamped(bool ramped) { g_audioFadesRamped = ramped; }
bool AudioFadesRamped() { return g_audioFadesRamped; }

double AudioSource::MediaWake(bool gameClockHeld) const {
    // A fade the output does not ramp itself steps once a frame (it waits while the game
    // clock is held, as it does not move then).
    if (Fading() && !g_audioFadesRamped && !gameClockHeld) return 0.0;
    if (!playing_) return kNoWake;
    if (delay_ > 0.f) return delay_;
    const float length = clip ? clip->length : 0.f;
    if (loop && length > 0.f) return kNoWake;
    // A pitch of zero or below counts as 1 to keep the division valid. At 1 s into a 3 s clip with
    // pitch 2, the end is 1 s away.
    const float rate = pitch > 0.f ? pitch : 1.f;
    return std::max(0.0, static_cast<double>(length - time_) / rate);
}

namespace {
// Drawn playback only moves where it is seen.
bool Shown(const Component& c) { return c.Enabled() && c.GetObject().ActiveInHierarchy(); }
}  // namespace

void ParticleEffect::Play() {
    playing_ = true;
    elapsed_ = 0.f;
    ++plays_;
}

void ParticleEffect::Stop() { playing_ = false; }

void ParticleEffect::MediaTick(float gameDelta, float) {
    if (!playing_) return;
    elapsed_ += gameDelta;
    if (elapsed_ >= duration) playing_ = false;
}

double ParticleEffect::MediaWake(bool gameClockHeld) const {
    return playing_ && !gameClockHeld && Shown(*this) ? 0.0 : kNoWake;
}

namespace {
VideoBackend* g_videoBackend = nullptr;  // frame loop only
}  // namespace

void SetVideoBackend(VideoBackend* backend) { g_videoBackend = backend; }
VideoBackend* GetVideoBackend() { return g_videoBackend; }

VideoPlayer::VideoPlayer() = default;
// Defined here because the header only forward-declares VideoStream, and destroying stream_ needs
// the complete type.
VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::OpenStream() {
    VideoBackend* backend = GetVideoBackend();
    if (!backend) return;
    // The open stream is kept for an unchanged address; after a failure stream_ is null, so the
    // same address is tried again.
    if (stream_ && streamUrl_ == url) return;
    // A new address starts over: the old stream goes, and the player prepares again.
    if (stream_ || failed_) prepared_ = false;
    stream_.reset();
    failed_ = false;
    streamUrl_ = url;
    // None: the backend leaves this address to the stand-in clock (the browser's backend plays
    // only the files the game keeps; streamed videos are the page's own <video> overlay's).
    stream_ = backend->Open(url);
}

void VideoPlayer::Prepare() {
    if (url.empty()) {
        LogLine("VideoPlayer: no address to prepare");
        return;
    }
    OpenStream();
    // A player that is already prepared does not announce prepareCompleted again.
    if (!prepared_) preparing_ = true;
}

void VideoPlayer::Play() {
    if (!url.empty() && GetVideoBackend() && streamUrl_ != url) prepared_ = false;
    if (stream_ && stream_->Ended()) {
        // played to its end: a new Play starts it over
        stream_.reset();
        streamUrl_.clear();
        prepared_ = false;
    }
    if (prepared_) {
        playing_ = true;
        return;
    }
    playWhenPrepared_ = true;
    Prepare();
}

void VideoPlayer::Pause() {
    playing_ = false;
    if (stream_) stream_->Pause();
}

// Without a stream prepared_ survives, so the next Play starts at once from time 0.
void VideoPlayer::Stop() {
    playing_ = false;
    playWhenPrepared_ = false;
    time_ = 0.f;
    if (stream_) {
        // The next Play starts from the beginning, so it prepares again.
        stream_.reset();
        streamUrl_.clear();
        prepared_ = false;
        preparing_ = false;
    }
}

std::shared_ptr<const Texture> VideoPlayer::CurrentFrame() const { return stream_ ? stream_->Frame() : nullptr; }

void VideoPlayer::SetDrawSize(int width, int height) const {
    if (stream_) stream_->SetDrawSize(width, height);
}

void VideoPlayer::TickStream() {
    const VideoStream::Status status = stream_ ? stream_->Poll() : VideoStream::Status::kFailed;
    if (status == VideoStream::Status::kOpening) return;
    if (status == VideoStream::Status::kFailed) {
        // The backend has said why in the log; the player plays nothing.
        stream_.reset();
        failed_ = true;
        // Read before the flags are cleared, and they are cleared before the callback, so a
        // listener that calls Play again does not have its request wiped.
        const bool wanted = preparing_ || playing_ || playWhenPrepared_;
        preparing_ = playing_ = playWhenPrepared_ = false;
        prepared_ = false;
        if (wanted) errorReceived.Invoke();
        return;
    }
    if (preparing_) {
        preparing_ = false;
        // Set before the callback so that a listener calling Play takes the prepared path and
        // starts directly.
        prepared_ = true;
        if (const double d = stream_->Duration(); d > 0.0) length = static_cast<float>(d);
        prepareCompleted.Invoke();
        if (playWhenPrepared_) {
            playWhenPrepared_ = false;
            playing_ = true;
        }
        if (!stream_) return;  // a listener stopped it
    }
    // Passed on at each tick, so changes to the public fields reach a stream that is already open.
    stream_->SetMuted(muted);
    stream_->SetLoop(loop);
    if (!playing_ || !IsActiveAndEnabled()) {
        stream_->Pause();
        return;
    }
    stream_->Play();
    time_ = static_cast<float>(stream_->Time());
    // A listener may call Stop, which frees the stream, so stream_ is checked again before each
    // further callback.
    for (int n = stream_->TakeLoopPoints(); n > 0 && stream_; --n) loopPointReached.Invoke();
    if (stream_ && stream_->Ended() && !loop) {
        playing_ = false;
        stream_->Pause();
    }
}

void VideoPlayer::MediaTick(float, float realDelta) {
    if (stream_ || (failed_ && GetVideoBackend())) {
        if (stream_)
            TickStream();
        else
            preparing_ = playWhenPrepared_ = false;
        return;
    }
    if (preparing_) {
        preparing_ = false;
        prepared_ = true;
        prepareCompleted.Invoke();
        if (playWhenPrepared_) {
            playWhenPrepared_ = false;
            playing_ = true;
        }
        return;
    }
    if (!playing_) return;
    time_ += realDelta;
    if (time_ >= length) {
        // loop is read after the listeners run, so they can still change whether the video
        // repeats.
        loopPointReached.Invoke();
        if (loop)
            time_ = 0.f;
        else
            playing_ = false;
    }
}

double VideoPlayer::MediaWake(bool) const { return preparing_ || playing_ ? 0.0 : kNoWake; }

// Naming the current state again restarts its time.
void Animator::Play(std::string_view state) {
    current_ = state;
    time_ = 0.f;
}

void Animator::MediaTick(float gameDelta, float) { time_ += gameDelta; }

double Animator::MediaWake(bool gameClockHeld) const {
    return !current_.empty() && !gameClockHeld && Shown(*this) ? 0.0 : kNoWake;
}

}  // namespace engine
