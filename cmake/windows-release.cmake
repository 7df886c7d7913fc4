# The Windows release, made by `make windows` in a cross build (cmake/mingw-w64.cmake): the game's
# icon and version in both programs, then manafall-VERSION-windows-x64.zip (the programs stripped,
# the data files, the player's README, the licences) and the installer made from the same files.
# Included by CMakeLists.txt after the programs and the icon's sizes are defined.
enable_language(RC)

set(MANAFALL_RELEASE_DIR ${CMAKE_BINARY_DIR} CACHE PATH
    "Where the Windows zip and installer go (make windows: build-windows/)")
set(MANAFALL_RELEASE_NAME manafall-${PROJECT_VERSION}-windows-x64)
set(MANAFALL_ZIP ${MANAFALL_RELEASE_DIR}/${MANAFALL_RELEASE_NAME}.zip)
set(MANAFALL_SETUP ${MANAFALL_RELEASE_DIR}/${MANAFALL_RELEASE_NAME}-setup.exe)
if(NOT DEFINED MANAFALL_WINDOWS_LIBS)
    set(MANAFALL_WINDOWS_LIBS ${CMAKE_SOURCE_DIR}/build-windows/libs)
endif()
find_program(MANAFALL_STRIP x86_64-w64-mingw32-strip REQUIRED)
find_program(MANAFALL_OBJDUMP x86_64-w64-mingw32-objdump REQUIRED)
find_program(MANAFALL_ZIP_PROGRAM zip REQUIRED)
find_program(MANAFALL_MAKENSIS makensis)

# The icon file: every size icon_scale makes, each entry a PNG as it is.
set(MANAFALL_ICO ${CMAKE_BINARY_DIR}/icons/manafall.ico)
add_custom_command(OUTPUT ${MANAFALL_ICO}
    COMMAND manafall-icon-pack ${MANAFALL_ICO} ${icon_16} ${icon_32} ${icon_48} ${icon_64}
        ${icon_128} ${icon_256}
    DEPENDS manafall-icon-pack ${icons} ${icon_64}
    COMMENT "Packing the icon's sizes into manafall.ico"
    VERBATIM)
add_custom_target(manafall_ico DEPENDS ${MANAFALL_ICO})

# A resource for each program: the icon that Explorer shows, and the version in its Properties.
foreach(program IN ITEMS "manafall|Manafall" "manafall-data|Manafall data tool")
    string(REPLACE "|" ";" program "${program}")
    list(GET program 0 MANAFALL_RC_NAME)
    list(GET program 1 MANAFALL_RC_DESCRIPTION)
    set(MANAFALL_RC_FILE ${MANAFALL_RC_NAME}.exe)
    set(rc ${CMAKE_BINARY_DIR}/windows/${MANAFALL_RC_NAME}.rc)
    configure_file(assets/windows/manafall.rc.in ${rc} @ONLY)
    target_sources(${MANAFALL_RC_NAME} PRIVATE ${rc})
    set_source_files_properties(${rc} TARGET_DIRECTORY ${MANAFALL_RC_NAME}
        PROPERTIES OBJECT_DEPENDS ${MANAFALL_ICO})
    add_dependencies(${MANAFALL_RC_NAME} manafall_ico)
endforeach()

# What the zip holds, one line each: its name there, what it is made from, and how (exe:
# stripped, its imports checked; text: CRLF line ends, for Notepad; copy: as it is).
set(MANAFALL_LICENSES SDL2 libpng zlib giflib CLI11 nlohmann-json mingw-w64 gcc-runtime)
configure_file(assets/windows/README.txt.in ${CMAKE_BINARY_DIR}/windows/README.txt @ONLY)
set(manifest
    "exe\tmanafall.exe\t$<TARGET_FILE:manafall>"
    "exe\tmanafall-data.exe\t$<TARGET_FILE:manafall-data>"
    "copy\tmenu.dat\t${CMAKE_BINARY_DIR}/menu.dat"
    "copy\ttile.dat\t${CMAKE_BINARY_DIR}/tile.dat"
    "copy\tmaps.dat\t${CMAKE_BINARY_DIR}/maps.dat"
    "text\tREADME.txt\t${CMAKE_BINARY_DIR}/windows/README.txt"
    "text\tLICENSE\t${CMAKE_SOURCE_DIR}/LICENSE")
set(release_inputs ${CMAKE_BINARY_DIR}/windows/README.txt ${CMAKE_SOURCE_DIR}/LICENSE
    ${CMAKE_BINARY_DIR}/menu.dat ${CMAKE_BINARY_DIR}/tile.dat ${CMAKE_BINARY_DIR}/maps.dat)
foreach(name IN LISTS MANAFALL_LICENSES)
    set(licence ${MANAFALL_WINDOWS_LIBS}/licenses/${name}.txt)
    if(NOT EXISTS ${licence})
        message(FATAL_ERROR "${licence} is missing: make windows-libs copies it")
    endif()
    list(APPEND manifest "text\tlicenses/${name}.txt\t${licence}")
    list(APPEND release_inputs ${licence})
endforeach()
# The installer puts each of them, and its uninstaller takes each away again by name: nothing
# else of the folder (a file a player put there) is removed with it.
set(MANAFALL_NSIS_INSTALL "")
set(MANAFALL_NSIS_UNINSTALL "")
foreach(line IN LISTS manifest)
    string(REPLACE "\t" ";" line "${line}")
    list(GET line 1 name)
    string(REPLACE "/" "\\" name "${name}")
    string(APPEND MANAFALL_NSIS_INSTALL "    File \"/oname=${name}\" \"${name}\"\n")
    string(APPEND MANAFALL_NSIS_UNINSTALL "    Delete \"$INSTDIR\\${name}\"\n")
endforeach()
list(JOIN manifest "\n" manifest)
set(MANAFALL_RELEASE_MANIFEST ${CMAKE_BINARY_DIR}/windows/release-files.txt)
file(GENERATE OUTPUT ${MANAFALL_RELEASE_MANIFEST} CONTENT "${manifest}\n")

set(MANAFALL_STAGE ${CMAKE_BINARY_DIR}/windows/${MANAFALL_RELEASE_NAME})
# Every date in the release is the release's own.
execute_process(COMMAND date -u -d ${MANAFALL_RELEASE_DATE} +%s
    OUTPUT_VARIABLE release_epoch OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
add_custom_command(OUTPUT ${MANAFALL_ZIP}
    COMMAND ${CMAKE_COMMAND} -DMANIFEST=${MANAFALL_RELEASE_MANIFEST} -DSTAGE=${MANAFALL_STAGE}
        -DZIP=${MANAFALL_ZIP} -DSTRIP=${MANAFALL_STRIP} -DOBJDUMP=${MANAFALL_OBJDUMP}
        -DZIP_PROGRAM=${MANAFALL_ZIP_PROGRAM} -DEPOCH=${release_epoch}
        -P ${CMAKE_SOURCE_DIR}/cmake/windows-zip.cmake
    DEPENDS manafall manafall-data manafall_data_files ${release_inputs}
        ${MANAFALL_RELEASE_MANIFEST} ${CMAKE_SOURCE_DIR}/cmake/windows-zip.cmake
        ${CMAKE_SOURCE_DIR}/cmake/windows-imports.cmake
    COMMENT "Packing ${MANAFALL_RELEASE_NAME}.zip"
    VERBATIM)
add_custom_target(manafall_zip ALL DEPENDS ${MANAFALL_ZIP})

# The installer, from the files the zip holds (the staged folder): NSIS's 64-bit Unicode stub,
# since its 32-bit default installs nothing under a 64-bit Wine.
if(MANAFALL_MAKENSIS)
    set(MANAFALL_NSIS ${CMAKE_BINARY_DIR}/windows/manafall.nsi)
    configure_file(assets/windows/manafall.nsi.in ${MANAFALL_NSIS} @ONLY)
    add_custom_command(OUTPUT ${MANAFALL_SETUP}
        COMMAND ${MANAFALL_MAKENSIS} -V2 -NOCD ${MANAFALL_NSIS}
        WORKING_DIRECTORY ${MANAFALL_STAGE}
        DEPENDS ${MANAFALL_ZIP} ${MANAFALL_NSIS} ${MANAFALL_ICO}
        COMMENT "Making ${MANAFALL_RELEASE_NAME}-setup.exe"
        VERBATIM)
    add_custom_target(manafall_setup ALL DEPENDS ${MANAFALL_SETUP})
else()
    message(STATUS "No makensis: the installer is left out (scripts/install-deps.sh windows)")
endif()
