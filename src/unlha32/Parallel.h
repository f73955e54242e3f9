#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <sched.h>
#include <system_error>
#include <thread>
#include <vector>

namespace unlha32 {

/// The threads worth starting for this many independent jobs: no more than the jobs, the CPUs this process may
/// run on (not all of the machine's when it is pinned or confined), or eight.
inline unsigned threadsFor(size_t jobs)
{
    constexpr unsigned kMaxThreads = 8;
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned cpus = sched_getaffinity(0, sizeof set, &set) == 0
                              ? static_cast<unsigned>(std::max(1, CPU_COUNT(&set)))
                              : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<unsigned>(std::min<size_t>({std::max<size_t>(jobs, 1), cpus, kMaxThreads}));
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

} // namespace unlha32
