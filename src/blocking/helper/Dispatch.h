// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Arguments.h"

// One run of the helper for parsed arguments, in its order: the input, the state
// directories, the checks that need no lock, the locks, the verb (see Verbs), and after the
// locks the cache flush and the end of old connections. Returns the exit status; failures
// throw Failure.
namespace Dispatch {

int run(const Arguments::Options &options);

} // namespace Dispatch
