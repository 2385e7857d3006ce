# Cross build for 32-bit ARM with hardware floating point
# (arm-linux-gnueabihf); see debian-cross.cmake.
set(CROSS_TRIPLET arm-linux-gnueabihf)
set(CROSS_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
