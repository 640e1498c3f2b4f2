// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel_pieces.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "waveform_reader.h"

namespace {

// Shares numbered tasks between the calling thread and helpers through one atomic counter: each
// takes the next number until none is left or a task has returned false. The thread count and
// piece size are settings for the whole process. RunPieces joins its helpers before it returns, so
// work may refer to the caller's locals.
constexpr int64_t kPieceBytes = 1 << 20;

std::atomic<unsigned> g_threads{0};
std::atomic<int64_t> g_pieceBytes{kPieceBytes};

}  // namespace

void SetPieceParallelism(unsigned threads, int64_t pieceBytes)
{
    g_threads = threads;
    g_pieceBytes = pieceBytes > 0 ? pieceBytes : kPieceBytes;
}

unsigned PieceThreads()
{
    unsigned threads = g_threads;
    return threads ? threads : WaveformReader::Threads();
}

int64_t PieceBytes()
{
    return g_pieceBytes;
}

bool RunPieces(size_t tasks, const std::function<bool(size_t task, unsigned thread)> &work)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> sound{true};
    auto run = [&](unsigned thread) {
        for (size_t task; sound && (task = next++) < tasks;)
            if (!work(task, thread))
                sound = false;
    };
    // With 8 threads and 3 tasks, 2 helpers start; the inner max keeps 0 tasks from wrapping below
    // zero.
    size_t helpers = std::min<size_t>(PieceThreads(), std::max<size_t>(tasks, 1)) - 1;
    std::vector<std::thread> pool;
    pool.reserve(helpers);
    for (size_t i = 0; i < helpers; ++i) {
        try {
            pool.emplace_back(run, unsigned(i + 1));
        } catch (const std::system_error &) {
            break;
        }
    }
    run(0);
    for (std::thread &thread : pool)
        thread.join();
    return sound && next >= tasks;
}
