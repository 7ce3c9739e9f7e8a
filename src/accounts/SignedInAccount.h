#pragma once

#include <QString>

#include <optional>

struct SignedInAccount
{
    std::optional<QString> emailAddress;
    QString accountId;
};
