/*
 * Makes one raw deflate stream out of pieces compressed separately, from a buffer or from a file
 * descriptor. Both public functions derive the piece bounds from the size alone and end in
 * deflateRange, which sets up its own zlib stream for each piece, so pieces can be deflated in any
 * order. The buffer version joins its parts at the end; the file version has helper threads fill a
 * ring of slots, which the calling thread empties in order into the sink.
 */
#include "Deflate.h"

#include "platform/FileDescriptor.h"
#include "platform/Threads.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace archive::zip {

namespace {

constexpr size_t kWindow = 32 * 1024;
constexpr unsigned kMostThreads = 8;

// Deflates data[0, size) into `out`, with the `dictionarySize` bytes before it as the dictionary; the last
// piece ends the stream, the others end on a byte boundary.
bool deflateRange(const uint8_t *data, size_t dictionarySize, size_t size, bool last, std::vector<uint8_t> &out)
{
    z_stream z = {};
    if (deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    bool ok = true;
    if (dictionarySize > 0)
        ok = deflateSetDictionary(&z, data - dictionarySize, static_cast<uInt>(dictionarySize)) == Z_OK;
    // Room for the worst case plus the sync marker.
    out.resize(deflateBound(&z, static_cast<uLong>(size)) + 16);
    z.next_in = const_cast<Bytef *>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (ok) {
        const int code = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        // Only one call is made, so it has to finish the piece. A sync flush that fills the buffer
        // to the last byte may still hold output back, which is why spare room must remain.
        ok = last ? code == Z_STREAM_END : (code == Z_OK && z.avail_in == 0 && z.avail_out > 0);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return ok;
}

// Deflates in[from, to) into `out`, with the window before `from` as the dictionary.
bool deflatePiece(const std::vector<uint8_t> &in, size_t from, size_t to, std::vector<uint8_t> &out)
{
    const size_t window = std::min(from, kWindow);
    return deflateRange(in.data() + from, window, to - from, to == in.size(), out);
}

// One piece of a file: read with the window before it, its CRC-32 taken, deflated.
struct FilePiece
{
    std::vector<uint8_t> out;
    uint32_t crc = 0;
    size_t size = 0;
    bool ok = false;
    bool ready = false;
};

void deflateFilePiece(int fd, uint64_t fileSize, size_t index, std::vector<uint8_t> &buffer, FilePiece &piece)
{
    // For a 200000-byte file, index 1 gives from 131072, to 200000 and window 32768, so 101696
    // bytes are read at offset 98304.
    const uint64_t from = static_cast<uint64_t>(index) * kDeflatePiece;
    const uint64_t to = std::min<uint64_t>(fileSize, from + kDeflatePiece);
    const size_t window = static_cast<size_t>(std::min<uint64_t>(from, kWindow));
    piece.size = static_cast<size_t>(to - from);
    buffer.resize(window + piece.size);
    piece.ok = platform::readFullAt(fd, buffer.data(), buffer.size(), from - window) &&
               deflateRange(buffer.data() + window, window, piece.size, to == fileSize, piece.out);
    // The window is left out: its bytes belong to the piece before and would be counted twice.
    piece.crc = static_cast<uint32_t>(crc32(0, buffer.data() + window, static_cast<uInt>(piece.size)));
}

unsigned threadsFor(unsigned threads)
{
    return threads != 0 ? threads : platform::threadsFor(kMostThreads, kMostThreads);
}

} // namespace

bool deflateBest(const std::vector<uint8_t> &in, std::vector<uint8_t> &out, unsigned threads)
{
    // Rounds up, so 300000 bytes make 3 pieces; empty input still makes one, since even an empty
    // stream needs its final block.
    const size_t pieces = std::max<size_t>(1, (in.size() + kDeflatePiece - 1) / kDeflatePiece);
    if (pieces == 1)
        return deflatePiece(in, 0, in.size(), out);

    std::vector<std::vector<uint8_t>> parts(pieces);
    // char and not bool: jobs write neighbouring elements at the same time, and a vector of bool
    // would pack them into shared bytes.
    std::vector<char> done(pieces, 0);
    platform::runJobs(pieces, threadsFor(threads), [&](size_t i) {
        done[i] = deflatePiece(in, i * kDeflatePiece, std::min(in.size(), (i + 1) * kDeflatePiece), parts[i]);
    });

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

namespace archive::zip {

bool deflateBestFromFile(int fd, uint64_t size, const DeflateSink &sink, uint32_t &crc, unsigned threads)
{
    const size_t pieces = std::max<size_t>(1, static_cast<size_t>((size + kDeflatePiece - 1) / kDeflatePiece));
    threads = static_cast<unsigned>(std::min<size_t>(threadsFor(threads), pieces));
    // Pieces are made at most this far ahead of the one the sink takes next.
    const size_t window = 2 * static_cast<size_t>(threads);
    std::vector<FilePiece> slots(window);
    std::mutex mutex;
    std::condition_variable changed;
    // Both counters are guarded by the mutex. Handing out a piece only while next is below taken +
    // window keeps two pieces out of one slot: with 2 threads window is 4, so piece 4, which
    // shares slot 0 with piece 0, waits until taken is 1.
    size_t next = 0;
    size_t taken = 0;
    bool stopped = false;

    auto work = [&] {
        std::vector<uint8_t> buffer;
        for (;;) {
            size_t index = 0;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return stopped || next >= pieces || next < taken + window; });
                if (stopped || next >= pieces)
                    return;
                index = next++;
            }
            FilePiece piece;
            deflateFilePiece(fd, size, index, buffer, piece);
            piece.ready = true;
            const std::lock_guard lock(mutex);
            slots[index % window] = std::move(piece);
            changed.notify_all();
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 0; t < threads && pieces > 1; ++t) {
        // A thread that cannot be started is no failure: those already running do the work, and
        // with none the loop below deflates on the calling thread.
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error &) {
            break;
        }
    }

    uLong total = crc32(0, nullptr, 0);
    bool ok = true;
    std::vector<uint8_t> buffer;
    for (size_t index = 0; ok && index < pieces; ++index) {
        FilePiece piece;
        if (helpers.empty()) {
            deflateFilePiece(fd, size, index, buffer, piece);
        } else {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return slots[index % window].ready; });
            piece = std::move(slots[index % window]);
            // Moving leaves ready set, so without this reset the slot's next piece would seem
            // finished before it is.
            slots[index % window] = FilePiece{};
            taken = index + 1;
            changed.notify_all();
        }
        ok = piece.ok && sink(piece.out.data(), piece.out.size());
        total = crc32_combine(total, piece.crc, static_cast<z_off_t>(piece.size));
    }
    {
        // Helpers use this function's locals by reference, so they must be joined before it
        // returns. One waiting for room wakes on stopped; one in the middle of a piece finishes it
        // first.
        const std::lock_guard lock(mutex);
        stopped = true;
        changed.notify_all();
    }
    for (std::thread &helper : helpers)
        helper.join();
    crc = static_cast<uint32_t>(total);
    return ok;
}

} // namespace archive::zip
