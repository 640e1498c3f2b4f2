// SPDX-License-Identifier: GPL-3.0-or-later
// Qt wants a private runtime folder (XDG_RUNTIME_DIR) and warns on standard
// error at every start without one, as on a machine reached without a login
// session. This gives it one of the user's own before Qt starts.
#pragma once

// Keeps XDG_RUNTIME_DIR where it names a folder of the user's own that only
// the user may enter (mode 0700, not a link); else sets it to
// ${TMPDIR:-/tmp}/tandrel-runtime-UID, made so, or, where that name is taken
// by anything else, to a new folder of mkdtemp's. Sets nothing when none can
// be had, and Qt then says so itself.
void EnsurePrivateRuntimeFolder();
