/*
 * Passes image bytes to a background thread and the decoded picture back through a shared job.
 * Decode queues a Task under the mutex and returns its job; the worker pops it, decodes with the
 * lock released and calls Finish. Take moves the result out, so call it once, after Done() turns
 * true.
 */
#include "platform/desktop/threaded_image_decoder.h"
#include "engine/engine.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/desktop/promotion_image_decoder.h"

namespace platform::desktop {

using KorvanMobileAds::DecodedImage;
using KorvanMobileAds::ImageDecodeJob;
using KorvanMobileAds::ImageLimits;

namespace {

class WorkerJob final : public ImageDecodeJob {
public:
    bool Done() const override { return done_.load(std::memory_order_acquire); }
    DecodedImage Take() override { return std::move(result_); }

    // On the worker, once.
    void Finish(DecodedImage result) {
        result_ = std::move(result);
        // Must follow the write to result_: a reader that sees true through the acquire in Done()
        // then also sees the whole result.
        done_.store(true, std::memory_order_release);
    }

private:
    std::atomic<bool> done_{false};
    DecodedImage result_;
};

struct Task {
    std::weak_ptr<WorkerJob> job;  // the caller owns the job; a dropped one is skipped
    std::string bytes;
    ImageLimits limits;
};

}  // namespace

struct ThreadedImageDecoder::Queue {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Task> tasks;
    bool stopping = false;
};

ThreadedImageDecoder::ThreadedImageDecoder() : queue_(std::make_shared<Queue>()) {
    worker_ = std::thread([queue = queue_] {
        for (;;) {
            Task task;
            {
                std::unique_lock<std::mutex> lock(queue->mutex);
                queue->wake.wait(lock, [&] { return queue->stopping || !queue->tasks.empty(); });
                if (queue->stopping) return;
                task = std::move(queue->tasks.front());
                queue->tasks.pop_front();
            }
            if (task.job.expired()) continue;
            DecodedImage result;
            try {
                result = DecodePromotionImage(task.bytes, task.limits);
            } catch (const std::exception& e) {
                // An exception leaving the thread function would end the process, so it becomes
                // the job's reason.
                result.reason = e.what();
            }
            // Locked afresh, as the caller may have dropped the job during the decode.
            if (std::shared_ptr<WorkerJob> job = task.job.lock()) job->Finish(std::move(result));
            // Comes after Finish, so a loop woken by it finds the job done.
            engine::RequestWake();
        }
    });
}

ThreadedImageDecoder::~ThreadedImageDecoder() {
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        // Set under the mutex; otherwise it could fall between the worker's test and its sleep,
        // losing the wake-up and hanging the join.
        queue_->stopping = true;
        queue_->tasks.clear();
    }
    queue_->wake.notify_all();
    // Joined with the mutex released, since the worker must retake it to see stopping.
    if (worker_.joinable()) worker_.join();
}

std::shared_ptr<ImageDecodeJob> ThreadedImageDecoder::Decode(std::string bytes, const ImageLimits& limits) {
    // Refused at once, without a trip to the worker: wrong format or too large.
    std::string refusal = KorvanMobileAds::RefuseBeforeDecoding(bytes, limits);
    if (!refusal.empty())
        return std::make_shared<KorvanMobileAds::FinishedImageJob>(DecodedImage{nullptr, std::move(refusal)});
    auto job = std::make_shared<WorkerJob>();
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->tasks.push_back(Task{job, std::move(bytes), limits});
    }
    queue_->wake.notify_one();
    return job;
}

}  // namespace platform::desktop
