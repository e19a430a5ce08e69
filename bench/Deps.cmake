# Modules each benchmark measures (bench_<name> links BENCH_DEPS_<name>); the engine by default.
set(BENCH_DEPS_audio hearth_audio hearth)
