#pragma once

// Threads for work split into independent jobs: how many the process may run at once, running jobs on them, and
// helpers started before their jobs are known. Header only and free of Qt, so that the LZH library includes it
// as the launcher does.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

/// The CPUs this process may run on (not all of the machine's when it is pinned or confined); at least 1.
inline unsigned usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

/// The threads worth starting for this many independent jobs: no more than the jobs, the usable CPUs, or `most`;
/// at least 1.
inline unsigned threadsFor(size_t jobs, unsigned most = 8)
{
    return static_cast<unsigned>(std::min<size_t>({std::max<size_t>(jobs, 1), usableCpus(), std::max(most, 1u)}));
}

/// Runs job(0) to job(count - 1) on up to `threads` threads, this one among them, each job once; returns when
/// all have run. A thread the system will not start leaves its share to the others.
template <typename Job> void runJobs(size_t count, unsigned threads, const Job &job)
{
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t k; (k = next.fetch_add(1)) < count;)
            job(k);
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads && t < count; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();
}

/// Helper threads started before their jobs are known, so that their start (a fraction of a millisecond on a
/// busy machine) overlaps the work that plans the jobs. run() gives them the jobs once; a helper that starts
/// after all jobs are taken ends at once. Nothing waits for the helpers to end: they hold the state they share.
class Crew
{
public:
    /// Threads in all, this one among them.
    explicit Crew(unsigned threads)
        : m_shared(std::make_shared<Shared>())
    {
        for (unsigned t = 1; t < threads; ++t) {
            try {
                std::thread([shared = m_shared] { shared->help(); }).detach();
            } catch (const std::system_error &) {
                break; // fewer helpers: this thread runs what they do not
            }
        }
    }
    ~Crew() { m_shared->open(0, nullptr); } // a crew given no jobs lets its helpers go
    Crew(const Crew &) = delete;
    Crew &operator=(const Crew &) = delete;

    /// Runs job(0) to job(count - 1), each once, on this thread and the helpers; returns when all have run.
    template <typename Job> void run(size_t count, const Job &job)
    {
        const std::function<void(size_t)> call = [&job](size_t k) { job(k); };
        m_shared->open(count, &call);
        m_shared->work();
        m_shared->waitAll();
    }

private:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable changed;
        bool opened = false;
        size_t count = 0;
        const std::function<void(size_t)> *job = nullptr;
        std::atomic<size_t> next{0};
        size_t done = 0;

        void open(size_t jobs, const std::function<void(size_t)> *what)
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (opened)
                return;
            opened = true;
            count = jobs;
            job = what;
            changed.notify_all();
        }
        void help()
        {
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [this] { return opened; });
            }
            work();
        }
        void work()
        {
            size_t ran = 0;
            for (size_t k; (k = next.fetch_add(1)) < count; ++ran)
                (*job)(k);
            if (ran > 0) {
                const std::lock_guard<std::mutex> lock(mutex);
                done += ran;
                changed.notify_all();
            }
        }
        void waitAll()
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [this] { return done == count; });
        }
    };
    std::shared_ptr<Shared> m_shared;
};

} // namespace platform
