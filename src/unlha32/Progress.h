#pragma once

#include <cstdint>

namespace unlha32 {

/// Who hears how far a command of the calling thread has come (UnlhaSetProgress): the bytes done and the
/// bytes the whole comes to. Each thread has its own; nobody by default.
struct Progress
{
    using Function = void (*)(uint64_t done, uint64_t total, void *context);
    Function function = nullptr;
    void *context = nullptr;

    void operator()(uint64_t done, uint64_t total) const
    {
        if (function)
            function(done, total, context);
    }

    /// The listener of the calling thread's commands.
    static Progress &ofThisThread();
};

} // namespace unlha32
