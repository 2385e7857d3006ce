# Cross build with Debian's cross compiler for CROSS_TRIPLET
# (g++-<triplet>), set by the toolchain file that includes this one with
# CMAKE_SYSTEM_PROCESSOR and CROSS_QEMU. The tests run under qemu-user,
# called directly with the target's library root, so no binfmt_misc
# registration is needed; the golden and process tests start the program
# through the same emulator. The target's C library comes from the cross
# root (/lib in the emulator), libmosquitto and the libraries it needs
# from Debian's multiarch packages of the target (libmosquitto1:arm64) in
# /usr/lib/TRIPLET, outside it: LD_LIBRARY_PATH names both, in that order,
# so that the emulated loader never pairs with another build's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CROSS_QEMU} -L /usr/${CROSS_TRIPLET} -E LD_LIBRARY_PATH=/lib:/usr/lib/${CROSS_TRIPLET})
