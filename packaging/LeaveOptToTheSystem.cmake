# Run by CPack on each .deb it made (CPACK_POST_BUILD_SCRIPTS), or by hand with
# -DCPACK_PACKAGE_FILES=FILE.deb -P: takes the entry of /opt out of the package's files.
# CPack lists every parent folder of what it packs, and dpkg counts a folder listed as the
# package's own: purging it then removed /opt when nothing else was in it, or warned that
# /opt was not empty. Debian makes /opt at installation (base-files), so nothing is lost.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
    if(NOT deb MATCHES "\\.deb$")
        continue()
    endif()
    set(work ${deb}.repack)
    file(REMOVE_RECURSE ${work})
    file(MAKE_DIRECTORY ${work}/data)
    execute_process(COMMAND ar x ${deb} WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB data RELATIVE ${work} ${work}/data.tar.*)
    file(GLOB control RELATIVE ${work} ${work}/control.tar.*)
    if(NOT data MATCHES "^data\\.tar\\.gz$")
        message(FATAL_ERROR "${deb}: ${data}, not data.tar.gz")
    endif()
    execute_process(COMMAND tar -tzf ${data} WORKING_DIRECTORY ${work}
                    OUTPUT_VARIABLE members COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX REPLACE "(^|\n)\\./opt/\n" "\\1" members "${members}")
    file(WRITE ${work}/members "${members}")
    # Modes kept as packed (the settings file is 640), owners root as CPack made them.
    execute_process(COMMAND tar -xpzf ../${data} WORKING_DIRECTORY ${work}/data
                    COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND tar -czf ../${data} --no-recursion --owner=root:0 --group=root:0
                            -T ../members
                    WORKING_DIRECTORY ${work}/data COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE ${deb})
    execute_process(COMMAND ar rc ${deb} debian-binary ${control} ${data}
                    WORKING_DIRECTORY ${work} COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE ${work})
endforeach()
