# SPDX-FileCopyrightText: 2026 Tarnwick contributors
# SPDX-License-Identifier: GPL-3.0-or-later

# The hosts helper runs as root through pkexec: it is hardened in every build, Debug
# included, so the programs tested are built as the package's are.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

set(tarnwick_hardening_compile_flags
    -fstack-protector-strong
    -fstack-clash-protection
    -fcf-protection
    -fPIE)
set(tarnwick_hardening_link_flags
    -pie
    -Wl,-z,relro
    -Wl,-z,now)

foreach(flag IN LISTS tarnwick_hardening_compile_flags)
    string(MAKE_C_IDENTIFIER "TARNWICK_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
        target_compile_options(tarnwick-hosts-helper PRIVATE ${flag})
        # The helper's share of the hosts-line library, built as the helper is.
        target_compile_options(tarnwick_hostsline PRIVATE ${flag})
    endif()
endforeach()
foreach(flag IN LISTS tarnwick_hardening_link_flags)
    string(MAKE_C_IDENTIFIER "TARNWICK_LINKS${flag}" var)
    check_linker_flag(CXX ${flag} ${var})
    if(${var})
        target_link_options(tarnwick-hosts-helper PRIVATE ${flag})
    endif()
endforeach()

# _FORTIFY_SOURCE does nothing without optimisation, and a Debug build has none. A
# value from the outside (dpkg-buildflags) is left alone.
foreach(target IN ITEMS tarnwick-hosts-helper tarnwick_hostsline)
    target_compile_options(${target} PRIVATE $<$<OR:$<CONFIG:Debug>,$<CONFIG:>>:-O2>)
    if(NOT CMAKE_CXX_FLAGS MATCHES "_FORTIFY_SOURCE")
        target_compile_definitions(${target} PRIVATE _FORTIFY_SOURCE=2)
    endif()
endforeach()

# No run path at all: an empty entry means the working directory, where anyone could
# put a library for a program that runs as root. Neither program needs one: the helper
# uses only the C and C++ libraries, the application and its window module only system
# libraries.
set_target_properties(tarnwick-hosts-helper PROPERTIES
    SKIP_BUILD_RPATH ON
    BUILD_WITH_INSTALL_RPATH OFF
    INSTALL_RPATH "")
set_target_properties(tarnwick tarnwick-window PROPERTIES INSTALL_RPATH "")

# The resolver module runs inside every process that resolves a name, root's included: the
# same protections, as a shared library (position-independent code, no -pie), on its C.
include(CheckCCompilerFlag)
foreach(flag IN ITEMS -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "TARNWICK_C_HAS${flag}" var)
    check_c_compiler_flag(${flag} ${var})
    if(${var})
        target_compile_options(nss_tarnwick PRIVATE ${flag})
    endif()
endforeach()
foreach(flag IN ITEMS -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
    string(MAKE_C_IDENTIFIER "TARNWICK_C_LINKS${flag}" var)
    check_linker_flag(C ${flag} ${var})
    if(${var})
        target_link_options(nss_tarnwick PRIVATE ${flag})
    endif()
endforeach()
target_compile_options(nss_tarnwick PRIVATE $<$<OR:$<CONFIG:Debug>,$<CONFIG:>>:-O2>)
if(NOT CMAKE_C_FLAGS MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(nss_tarnwick PRIVATE _FORTIFY_SOURCE=2)
endif()
