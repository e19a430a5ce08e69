# The downloader's tests answer from a loopback HTTP server (cpp-httplib).
pkg_check_modules(CPP_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
set(TEST_DEPS chimney_toolbox chimney_toolbox_cli PkgConfig::CPP_HTTPLIB)
list(APPEND TEST_DEPS chimney_terrain2d)
