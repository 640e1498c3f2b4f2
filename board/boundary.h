// SPDX-License-Identifier: LGPL-2.1-or-later
// The one place where the library's C entry points stop what the code behind
// them throws, so that nothing unwinds into a caller written in C. What the
// standard library throws here is its want of a resource: memory above all
// (std::bad_alloc), rarely a thread or a lock (std::system_error).
#pragma once

#include <exception>

// The body's result, or `failed` if it threw.
template <typename Result, typename Body>
Result Guard(Result failed, Body &&body) noexcept
{
    try {
        return body();
    } catch (const std::exception &) {
        return failed;
    }
}

// For an entry point with nothing to return: one that threw has done nothing more.
template <typename Body>
void Guard(Body &&body) noexcept
{
    try {
        body();
    } catch (const std::exception &) {
    }
}
