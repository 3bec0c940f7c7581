# Cross build for Windows x86_64 with Debian's mingw-w64 (posix threads). Libraries are searched in
# the folders given by CMAKE_PREFIX_PATH; Qt's tools (moc, rcc, uic) come from the host's Qt.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
