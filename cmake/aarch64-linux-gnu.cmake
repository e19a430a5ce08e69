# Cross build for 64-bit ARM Linux with Debian's cross compiler against Debian's arm64
# packages installed beside the amd64 ones (multiarch: libraries in /usr/lib/aarch64-linux-gnu,
# shared headers in /usr/include). Programs of the build run here under qemu-aarch64-static.
# scripts/cross-arm64 uses it; scripts/bootstrap arm64 installs what it needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# Libraries and package configurations of the target only; programs (pkg-config) of the host.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# No fused multiply-adds the source does not write: AArch64 has them and x86-64's baseline has
# not, and contracting a*b+c changes the last bit of a result. The simulation (physics, the
# particles, the bots' aims) then computes the same numbers on both.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
# -Wno-psabi: GCC notes that pair<float, float> is passed as it was before GCC 10, which
# concerns no library the build mixes.
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off -Wno-psabi")
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
