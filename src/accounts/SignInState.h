// SPDX-FileCopyrightText: 2026 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Whether the user is signed in; only ever compared for equality.
namespace SignInState {
Q_NAMESPACE
QML_ELEMENT

enum Value { SignedIn, SignedOut };
Q_ENUM_NS(Value)

} // namespace SignInState
