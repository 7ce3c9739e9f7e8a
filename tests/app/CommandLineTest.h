// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "AppHarness.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// A test of the real program (TARNWICK_BINARY) run from a command line: test paths, the
// in-process services' own runtime folder and the emulators for the whole test, and a new
// command-line sandbox for each test function.
class CommandLineTest : public QObject
{
    Q_OBJECT

protected:
    // What a test sets up in each new sandbox, and takes down before it goes.
    virtual void prepare() {}
    virtual void finish() {}

    std::unique_ptr<CommandLineSandbox> m_cli;

private Q_SLOTS:
    void initTestCase() { TARNWICK_START_COMMAND_TESTS(m_processRuntime); }

    void init()
    {
        m_cli = std::make_unique<CommandLineSandbox>(QStringLiteral(TARNWICK_BINARY));
        QVERIFY(m_cli->isValid());
        prepare();
    }

    void cleanup()
    {
        finish();
        m_cli.reset();
    }

private:
    QTemporaryDir m_processRuntime;
};
