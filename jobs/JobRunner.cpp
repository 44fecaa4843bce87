#include "jobs/JobRunner.h"

#include <algorithm>

namespace korv::jobs {
namespace {

using namespace std::chrono_literals;

// How often an open that failed is tried again.
constexpr auto kOpenRetryPeriod = 500ms;

}  // namespace

JobRunner::JobRunner(JobsSetup setup, std::function<void()> onInterrupt)
    : setup_(std::move(setup)),
      onInterrupt_(std::move(onInterrupt))
{
    setup_.interrupts.watch([this] { interruptAll(); });
    if (setup_.interrupts.interrupted())
        interruptAll();
}

JobRunner::~JobRunner()
{
    // The watcher must not reach the jobs once they are gone.
    setup_.interrupts.watch({});
    interruptAll();
    for (Job& job : jobs_) {
        if (job.thread.joinable())
            job.thread.join();
    }
}

void JobRunner::interruptAll()
{
    if (onInterrupt_)
        onInterrupt_();
    std::lock_guard lock(mutex_);
    interrupted_ = true;
    for (Job& job : jobs_)
        job.job->interrupt();
    ended_.notify_all();
}

int JobRunner::start(const PortTarget& target, std::unique_ptr<PortJobObserver> observer,
                     std::chrono::milliseconds retryOpenFor)
{
    auto portJob = std::make_unique<PortJob>(target, setup_.image, setup_.settings);
    Job* job = nullptr;
    {
        // The interrupt watcher's thread goes through the list.
        std::lock_guard lock(mutex_);
        if (interrupted_)
            portJob->interrupt();
        job = &jobs_.emplace_back(Job{nextId_++, target, std::move(portJob), std::move(observer), {}, {}});
    }
    job->thread = std::thread([this, job, retryOpenFor] {
        Summary summary = job->job->run(*job->observer);
        for (const auto until = Clock::now() + retryOpenFor;
             summary.outcome == Outcome::OpenFailed && Clock::now() < until;) {
            {
                std::unique_lock lock(mutex_);
                ended_.wait_for(lock, kOpenRetryPeriod, [this] { return interrupted_; });
            }
            // Interrupted, the job ends as such at once, without opening the
            // port: its open was still being tried, not given up.
            summary = job->job->run(*job->observer);
        }
        summary.imageSha256 = setup_.imageSha256;
        if (setup_.ended)
            setup_.ended(summary);
        job->observer->ended(summary);
        std::lock_guard lock(mutex_);
        job->summary = std::move(summary);
        endedOrder_.push_back(job->id);
        ended_.notify_all();
    });
    return job->id;
}

std::vector<JobRunner::Ended> JobRunner::collect(Clock::time_point until)
{
    std::vector<int> order;
    {
        std::unique_lock lock(mutex_);
        ended_.wait_until(lock, until, [this] { return !endedOrder_.empty(); });
        order.swap(endedOrder_);
    }
    std::vector<Ended> ended;
    for (const int id : order) {
        const auto job = std::find_if(jobs_.begin(), jobs_.end(), [id](const Job& j) { return j.id == id; });
        job->thread.join();
        ended.push_back({id, std::move(*job->summary)});
        std::lock_guard lock(mutex_);
        jobs_.erase(job);
    }
    return ended;
}

bool JobRunner::runsOn(int portNumber) const
{
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [&](const Job& job) { return job.target.choice.number() == portNumber; });
}

}  // namespace korv::jobs
