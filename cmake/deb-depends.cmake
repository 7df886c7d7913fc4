# Run by cpack once it has made the Debian package (CPACK_POST_BUILD_SCRIPTS). CPack has
# dpkg-shlibdeps leave out, without a word, every library it finds no package for: a cross
# build whose sysroot has no dpkg database of its packages got a package with no dependencies at
# all. Here every library that the package's binaries link must come from a package, and the
# package must depend on just what dpkg-shlibdeps makes of them; otherwise the package is taken
# away, with the one an earlier run left where cpack puts it, and cpack fails.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    get_filename_component(name "${package}" NAME)
    set(earlier "${CPACK_PACKAGE_DIRECTORY}/${name}")
    set(check "${package}.check")
    file(REMOVE_RECURSE "${check}")
    # dpkg-shlibdeps wants a debian/control, as it would have in a source package.
    file(WRITE "${check}/debian/control" "")
    execute_process(COMMAND dpkg-deb -x "${package}" "${check}/root" COMMAND_ERROR_IS_FATAL ANY)
    file(GLOB_RECURSE files LIST_DIRECTORIES false "${check}/root/*")
    set(binaries "")
    foreach(file IN LISTS files)
        if(NOT IS_SYMLINK "${file}")
            file(READ "${file}" magic LIMIT 4 HEX)
            if(magic STREQUAL "7f454c46")
                list(APPEND binaries "${file}")
            endif()
        endif()
    endforeach()
    set(search "")
    foreach(dir IN LISTS CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS)
        list(APPEND search "-l${dir}")
    endforeach()
    set(found "")
    if(binaries)
        execute_process(COMMAND dpkg-shlibdeps ${search} -O ${binaries}
            WORKING_DIRECTORY "${check}" OUTPUT_VARIABLE found ERROR_VARIABLE error
            RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${check}" "${package}" "${earlier}")
            message(FATAL_ERROR "${package}: a library its binaries link comes from no package "
                "that dpkg knows of, so the package was taken away:\n${error}")
        endif()
        string(REGEX REPLACE "^shlibs:Depends=" "" found "${found}")
    endif()
    execute_process(COMMAND dpkg-deb -f "${package}" Depends OUTPUT_VARIABLE depends
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${check}")
    if(NOT depends STREQUAL found)
        file(REMOVE "${package}" "${earlier}")
        message(FATAL_ERROR "${package} depends on '${depends}', but its libraries come from "
            "'${found}', so the package was taken away")
    endif()
endforeach()
