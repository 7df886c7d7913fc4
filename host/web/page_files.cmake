# cmake -DPAGE_DIR=DIR -DPAGE_VERSION=X.Y.Z -DPAGE_FILES=a,b,... -P page_files.cmake
# Writes DIR/files.json, each page file's size and SHA-256 with the build's version, which the
# page checks its files against before the game starts, and DIR/sw.js, the service worker with
# that version and those checksums in it: any changed file makes another worker, which the
# browser installs in place of the old one, with a fresh offline copy.
foreach(var PAGE_DIR PAGE_VERSION PAGE_FILES)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "page_files.cmake: ${var} is not given")
    endif()
endforeach()

string(REPLACE "," ";" PAGE_FILES "${PAGE_FILES}")
set(sums "")
set(entries "")
set(table "")
foreach(name ${PAGE_FILES})
    set(file ${PAGE_DIR}/${name})
    if(NOT EXISTS ${file})
        message(FATAL_ERROR "page_files.cmake: no ${file}")
    endif()
    file(SIZE ${file} size)
    file(SHA256 ${file} sum)
    string(APPEND sums "${sum} ${size} ${name}\n")
    list(APPEND entries "    \"${name}\": { \"size\": ${size}, \"sha256\": \"${sum}\" }")
    list(APPEND table "  \"${name}\": \"${sum}\"")
endforeach()
string(SHA256 content "${sums}")
string(SUBSTRING ${content} 0 16 content)
set(version ${PAGE_VERSION}-${content})

list(JOIN entries ",\n" entries)
file(WRITE ${PAGE_DIR}/files.json
    "{\n  \"version\": \"${version}\",\n  \"files\": {\n${entries}\n  }\n}\n")

# The worker holds files.json's checksum too, so it keeps no damaged copy of that either.
file(SHA256 ${PAGE_DIR}/files.json sum)
list(APPEND table "  \"files.json\": \"${sum}\"")
list(JOIN table ",\n" table)
set(PAGE_VERSION_STRING ${version})
set(PAGE_FILE_TABLE "{\n${table},\n}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/sw.js.in ${PAGE_DIR}/sw.js @ONLY)
