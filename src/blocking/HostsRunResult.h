#pragma once

#include <QString>

// The outcome of one privileged hosts-file run.
struct HostsRunResult
{
    bool ok = false;
    // One line that says why the run failed; empty on success.
    QString error;
    // The run never started: a newer opposite decision for the whole list replaced it.
    bool superseded = false;
};
