# Run by cpack after it has built the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack writes a postinst
# and a postrm that call ldconfig into every package with a shared library below /usr/lib, also when the
# libraries are private to a folder of their own, as /usr/lib/papyrant is (the programs find them
# through their RPATH $ORIGIN). Such scripts only cost time and lintian warns about them, so the package
# is built again without them. A script with anything else in it is kept.
set(ldconfig_script "^#!/bin/sh\n\nset -e\n\nif \\[ \"\\$1\" = \"(configure|remove)\" \\]; then\n\tldconfig\nfi\n$")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(NOT package MATCHES "\\.deb$")
        continue()
    endif()
    set(tree "${package}.tree")
    file(REMOVE_RECURSE "${tree}")
    execute_process(COMMAND dpkg-deb --raw-extract "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
    set(dropped FALSE)
    foreach(script postinst postrm)
        set(path "${tree}/DEBIAN/${script}")
        if(EXISTS "${path}")
            file(READ "${path}" text)
            if(text MATCHES "${ldconfig_script}")
                file(REMOVE "${path}")
                set(dropped TRUE)
            endif()
        endif()
    endforeach()
    if(dropped)
        execute_process(COMMAND dpkg-deb --root-owner-group --build "${tree}" "${package}"
                        OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
        message(STATUS "Built ${package} again without the ldconfig maintainer scripts")
    endif()
    file(REMOVE_RECURSE "${tree}")
endforeach()
