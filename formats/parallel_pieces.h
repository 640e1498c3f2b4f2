// SPDX-License-Identifier: GPL-3.0-or-later
// How the readers of binary samples and of CSV share a file out: in pieces
// of about a set size, on up to one thread a core that the process may run
// on (as the console's text loader does), the calling thread one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

// How many threads and how large a piece, for benchmarks and tests; 0 for
// the default (the text loader's thread count, and 1 MiB).
void SetPieceParallelism(unsigned threads, int64_t pieceBytes);
unsigned PieceThreads();
int64_t PieceBytes();

// Runs work(task, thread) for every task in [0, tasks), side by side, in no
// set order; thread tells which of the PieceThreads() threads runs it, for
// what each keeps of its own. Stops handing out tasks once one returns
// false, and returns whether all were done and true. A thread that cannot
// be started leaves its share to the others; with one task, none is.
bool RunPieces(size_t tasks, const std::function<bool(size_t task, unsigned thread)> &work);
