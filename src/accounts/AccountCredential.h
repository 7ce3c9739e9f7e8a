#pragma once

#include <QString>

// A Google identity to sign in to the account service with.
struct AccountCredential
{
    QString idToken;
    QString accessToken;
};
