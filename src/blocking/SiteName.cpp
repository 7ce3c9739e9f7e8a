#include "SiteName.h"

namespace SiteName {

QString normalized(const QString &typed)
{
    QString site = typed;
    // Scanning left to right, occurrences cannot overlap; removing them all at once also
    // means a "www." formed by joining the parts around a removed one stays.
    site.remove(QStringLiteral("www."), Qt::CaseSensitive);
    return site;
}

} // namespace SiteName
