#pragma once
// The desktop's image decoding service: one worker thread that decodes with
// DecodePromotionImage, in the order asked. The worker only fills in a job's result and then
// raises its flag (release); the frame loop reads the flag (acquire) and takes the result.
// A job its caller has dropped is skipped if it has not started yet, and its result thrown
// away if it has.
#include <memory>
#include <string>
#include <thread>

#include "ports/image_decoder.h"

namespace platform::desktop {

class ThreadedImageDecoder final : public KorvanMobileAds::ImageDecoder {
public:
    ThreadedImageDecoder();
    // Lets the worker finish the picture in hand (decoding is bounded by the limits, so
    // that is short) and stops it; jobs still queued are dropped.
    ~ThreadedImageDecoder() override;
    ThreadedImageDecoder(const ThreadedImageDecoder&) = delete;
    ThreadedImageDecoder& operator=(const ThreadedImageDecoder&) = delete;

    std::shared_ptr<KorvanMobileAds::ImageDecodeJob> Decode(std::string bytes,
                                                            const KorvanMobileAds::ImageLimits& limits) override;

private:
    struct Queue;
    std::shared_ptr<Queue> queue_;
    std::thread worker_;
};

}  // namespace platform::desktop
