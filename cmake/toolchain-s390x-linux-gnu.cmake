# Cross build for s390x with Debian's g++-s390x-linux-gnu; tests run under qemu-user
# (qemu-user-static), with the target's libraries from /usr/s390x-linux-gnu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(PELMORA_TRIPLE s390x-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/PelmoraCrossToolchain.cmake)
