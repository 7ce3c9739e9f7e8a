// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace CacheFlush {

// Tells the DNS caches that are installed (nscd, systemd-resolved) to forget what they
// learnt from the hosts file. Each runs without a shell and may fail or take at most a
// moment: the hosts file is already written, so nothing here is an error.
void run();

} // namespace CacheFlush
