# Debian's hardening flags for every program, as dpkg-buildflags gives them to a package built
# with "hardening=+all": position-independent executables, a strong stack protector with
# stack-clash protection, checked buffer functions of the C library (_FORTIFY_SOURCE, which
# needs optimisation, so not in Debug builds, nor under the sanitizers, whose interceptors
# do not see the checked functions), format-string warnings, and full RELRO with immediate
# binding; and control-flow protection (below). tests/install checks the built programs for
# each of them.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong -fstack-clash-protection -Wformat
                    -Werror=format-security)
if(NOT TRACEMAP_SANITIZERS)
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>
                        $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro -Wl,-z,now)

# Control-flow protection where the compiler has it (x86: indirect branch tracking and the
# shadow stack, marked as IBT and SHSTK in each object's GNU property note; the linked
# program carries the mark when every object linked in does, the C library's start files
# among them).
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-fcf-protection=full TRACEMAP_HAVE_CF_PROTECTION)
if(TRACEMAP_HAVE_CF_PROTECTION)
    add_compile_options(-fcf-protection=full)
endif()
