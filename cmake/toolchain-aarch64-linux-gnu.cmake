# Cross build for aarch64 with Debian's g++-aarch64-linux-gnu; tests run under qemu-user
# (qemu-user-static), with the target's libraries from /usr/aarch64-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PELMORA_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/PelmoraCrossToolchain.cmake)
