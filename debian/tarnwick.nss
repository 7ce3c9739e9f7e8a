# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later
# dh_installnss's directive: the package's maintainer scripts put
# "tarnwick" on the hosts: line before the first service that asks the network, and take
# exactly that word out again on removal. After dns the module would come too late, and
# Chromium ignores what follows dns.
hosts before=dns,resolve tarnwick
