# Cross-builds for 32-bit Windows with mingw-w64. Doubles are computed in SSE2 registers, as the
# host platform's own compilers do, not in the x87 unit's wider ones, so a truncated figure (a
# size of 12.34 MB) comes out as on 64-bit; functions realign the stack, since a host's threads
# may call in with only 4-byte alignment.
set(FILESPANEL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
