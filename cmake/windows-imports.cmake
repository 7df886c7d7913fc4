# Fails unless a Windows program imports only DLLs that every Windows has: one that needs a DLL
# of its own beside it (zlib1.dll, libstdc++-6.dll, SDL2.dll) would not start from the zip. Wine
# ships its own copies of such DLLs, so running the program under Wine cannot tell.
# Usage: cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DEXE=PROGRAM.exe -P windows-imports.cmake
# or include() it and call manafall_check_imports(OBJDUMP EXE).
cmake_minimum_required(VERSION 3.20)

# Windows' own DLLs that the game, SDL2 and MinGW's runtime may import (lower case).
set(MANAFALL_SYSTEM_DLLS
    advapi32.dll bcrypt.dll cfgmgr32.dll comctl32.dll comdlg32.dll dinput8.dll dwmapi.dll
    gdi32.dll hid.dll imm32.dll kernel32.dll msvcrt.dll ntdll.dll ole32.dll oleaut32.dll
    setupapi.dll shell32.dll shlwapi.dll user32.dll uxtheme.dll version.dll winmm.dll ws2_32.dll)

function(manafall_check_imports objdump exe)
    execute_process(COMMAND ${objdump} -p ${exe} OUTPUT_VARIABLE headers RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${objdump} -p ${exe} failed (${status})")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${headers}")
    if(NOT names)
        message(FATAL_ERROR "${exe}: objdump lists no imported DLL, so its table was not read")
    endif()
    set(imports "")
    set(foreign "")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "^DLL Name: " "" name "${name}")
        list(APPEND imports ${name})
        string(TOLOWER "${name}" lower)
        if(NOT lower IN_LIST MANAFALL_SYSTEM_DLLS)
            list(APPEND foreign ${name})
        endif()
    endforeach()
    get_filename_component(file ${exe} NAME)
    list(JOIN imports " " imports)
    if(foreign)
        list(JOIN foreign " " foreign)
        message(FATAL_ERROR "${file} imports ${foreign}, which Windows does not have: it must be "
            "linked statically (-static); all of its imports: ${imports}")
    endif()
    message(STATUS "${file} imports only Windows' own DLLs: ${imports}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    manafall_check_imports(${OBJDUMP} ${EXE})
endif()
