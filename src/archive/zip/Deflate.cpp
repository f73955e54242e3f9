#include "Deflate.h"

#include <zlib.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace archive::zip {

unsigned usableCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

constexpr size_t kWindow = 32 * 1024;
constexpr unsigned kMostThreads = 8;

// Deflates in[from, to) into `out`, with the window before `from` as the dictionary; the last piece ends
// the stream, the others end on a byte boundary.
bool deflatePiece(const std::vector<uint8_t> &in, size_t from, size_t to, std::vector<uint8_t> &out)
{
    z_stream z = {};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (from > 0) {
        const size_t window = std::min(from, kWindow);
        ok = deflateSetDictionary(&z, in.data() + from - window, static_cast<uInt>(window)) == Z_OK;
    }
    const bool last = to == in.size();
    // Room for the worst case plus the sync marker.
    out.resize(deflateBound(&z, static_cast<uLong>(to - from)) + 16);
    z.next_in = const_cast<Bytef *>(in.data() + from);
    z.avail_in = static_cast<uInt>(to - from);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (ok) {
        const int code = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = last ? code == Z_STREAM_END : (code == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

} // namespace

bool deflateBest(const std::vector<uint8_t> &in, std::vector<uint8_t> &out, unsigned threads)
{
    const size_t pieces = std::max<size_t>(1, (in.size() + kDeflatePiece - 1) / kDeflatePiece);
    if (pieces == 1)
        return deflatePiece(in, 0, in.size(), out);

    std::vector<std::vector<uint8_t>> parts(pieces);
    std::vector<char> done(pieces, 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < pieces;)
            done[i] = deflatePiece(in, i * kDeflatePiece, std::min(in.size(), (i + 1) * kDeflatePiece), parts[i]);
    };
    if (threads == 0)
        threads = std::max(1u, std::min(kMostThreads, usableCpus()));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < std::min<size_t>(threads, pieces); ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break; // the threads there are (and this one) do the rest
        }
    }
    work();
    for (std::thread &helper : helpers)
        helper.join();

    if (std::find(done.begin(), done.end(), 0) != done.end())
        return false;
    size_t total = 0;
    for (const auto &part : parts)
        total += part.size();
    out.clear();
    out.reserve(total);
    for (const auto &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return true;
}

} // namespace archive::zip
