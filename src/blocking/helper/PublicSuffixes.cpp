// SPDX-FileCopyrightText: 2027 Tarnwick contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "PublicSuffixes.h"

#include <libpsl.h>

PublicSuffixes::PublicSuffixes() : latest_(psl_latest(nullptr)), list_(latest_)
{
    if (!list_)
        list_ = psl_builtin();
}

PublicSuffixes::~PublicSuffixes()
{
    psl_free(latest_);
}

bool PublicSuffixes::contains(const std::string &name) const
{
    // Without any list (a library built without its copy, the data removed) nothing is
    // known to be a suffix; the parent check still keeps the machine's own hosts.
    return list_ && psl_is_public_suffix2(list_, name.c_str(), PSL_TYPE_ANY) != 0;
}
