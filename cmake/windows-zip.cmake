# Lays the Windows release out in STAGE from MANIFEST (one line a file: how, its name in the
# release, where it comes from), then packs STAGE's folder into ZIP with every date EPOCH (in
# seconds), so the same files make the same zip. Run by the build (windows-release.cmake):
# cmake -DMANIFEST=... -DSTAGE=... -DZIP=... -DSTRIP=... -DOBJDUMP=... -DZIP_PROGRAM=zip
#     -DEPOCH=SECONDS -P windows-zip.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/windows-imports.cmake)

file(REMOVE_RECURSE ${STAGE})
file(STRINGS ${MANIFEST} lines)
set(names "")
get_filename_component(top ${STAGE} NAME)
foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" line "${line}")
    list(GET line 0 how)
    list(GET line 1 name)
    list(GET line 2 from)
    set(to ${STAGE}/${name})
    get_filename_component(folder ${to} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    if(how STREQUAL "exe")
        # The build's own keeps its symbols for debugging; the player's copy is stripped, its
        # header's time the release's (strip takes it from SOURCE_DATE_EPOCH), so that the same
        # build packs the same zip.
        set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
        execute_process(COMMAND ${STRIP} --strip-all -o ${to} ${from} RESULT_VARIABLE status)
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "${STRIP} ${from} failed (${status})")
        endif()
        manafall_check_imports(${OBJDUMP} ${to})
    elseif(how STREQUAL "text")
        # Windows' line ends, which every Notepad shows as lines.
        file(READ ${from} text)
        string(REPLACE "\r\n" "\n" text "${text}")
        string(REPLACE "\n" "\r\n" text "${text}")
        file(WRITE ${to} "${text}")
    else()
        file(COPY_FILE ${from} ${to})
    endif()
    list(APPEND names ${top}/${name})
endforeach()

# The zip holds one folder of the release's name, so unpacking it spills nothing beside it.
# Info-ZIP's zip without its extra fields (-X), which would hold each file's access and change
# times and its owner, so that packs differ. The dates it stores are local times: UTC's here.
get_filename_component(parent ${STAGE} DIRECTORY)
set(ENV{TZ} UTC)
execute_process(COMMAND touch -d @${EPOCH} ${STAGE} ${STAGE}/licenses ${names}
    WORKING_DIRECTORY ${parent} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dating the files of ${STAGE} failed (${status})")
endif()
file(REMOVE ${ZIP}.part)
execute_process(COMMAND ${ZIP_PROGRAM} -q -X -9 ${ZIP}.part ${names}
    WORKING_DIRECTORY ${parent} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${ZIP}.part)
    message(FATAL_ERROR "packing ${ZIP} failed (zip's status ${status})")
endif()
file(RENAME ${ZIP}.part ${ZIP})
file(SIZE ${ZIP} size)
message(STATUS "${ZIP}: ${size} bytes")
