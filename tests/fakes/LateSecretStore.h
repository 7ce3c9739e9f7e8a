// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "Gate.h"
#include "InMemorySecretStore.h"

#include <QCoroSignal>
#include <memory>

// A keyring that answers reads only once `answer()` is called, as a locked login keyring
// answers only after its own unlock prompt; writes and removals answer at once.
class LateSecretStore : public InMemorySecretStore
{
public:
    QCoro::Task<Result> read(QString key) override
    {
        ++m_waiting;
        if (!m_gate->isOpen())
            co_await qCoro(m_gate.get(), &Gate::opened);
        --m_waiting;
        const Result result = co_await InMemorySecretStore::read(key);
        co_return result;
    }

    void answer() { m_gate->open(); }
    // Reads asked for and not answered yet.
    int waitingReads() const { return m_waiting; }

private:
    std::unique_ptr<Gate> m_gate = std::make_unique<Gate>();
    int m_waiting = 0;
};
