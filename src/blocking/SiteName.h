#pragma once

#include <QString>

namespace SiteName {

// Every "www." removed, wherever it stands; case-sensitive; nothing else changes.
QString normalized(const QString &typed);

} // namespace SiteName
