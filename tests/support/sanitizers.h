// SPDX-License-Identifier: GPL-3.0-or-later
// Whether this test was built under a sanitizer, for the few checks that
// cannot hold there (address-space limits, resident memory).
#pragma once

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#else
    false;
#endif
