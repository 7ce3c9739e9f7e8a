// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What pkexec passes on from the caller and this run takes back as its own: limits,
// priority, scheduler, signal mask and dispositions, interval timers, working directory,
// and as root its CPUs, autogroup, OOM score and control group. A caller that owns any of
// them must not be able to stall or end a run that holds the lock everyone else waits for.
namespace RunContext {

// First thing in main. As root, limits are set outright, so that none set to fail the run
// part way (a file size cut between two bytes of a line, memory gone after the rename)
// reaches it, and the CPUs, autogroup nice and OOM score are reset too; without root, soft
// limits rise as far as the hard ones allow. The caller's interval timers are cancelled.
void takeOwnResources();

// Through pkexec, before any lock: moves this process into a control group of root's own,
// so that a caller who owns its control group (as systemd gives every user) can neither
// freeze nor limit a run that holds the lock. The group is "tarnwick-hosts-helper" at the
// top of the cgroup v2 hierarchy (/sys/fs/cgroup, or /sys/fs/cgroup/unified on a hybrid
// layout). Run by root itself, whose caller is no stranger, only when
// TARNWICK_HELPER_TEST_CGROUP names the hierarchy to use (tests). Without a cgroup v2
// hierarchy there is nothing to leave; any other failure is a warning.
void leaveCallerGroup(bool elevated);

// Once the lock is held, the caller's terminal cannot end the run: an end between the
// record and the file is what the order of saves guards against, not a reason to invite one.
void ignoreTerminalSignals();

} // namespace RunContext
