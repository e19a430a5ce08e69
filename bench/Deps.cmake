# Modules each benchmark measures (bench_<name> links BENCH_DEPS_<name>); the engine by default.
set(BENCH_DEPS_audio hearth_audio hearth)
set(BENCH_DEPS_tween hearth_tween hearth)
set(BENCH_DEPS_levelflow chimney_level chimney_ads chimney_persistence chimney_core chimney_platform hearth_tween hearth)
set(BENCH_DEPS_records chimney_level chimney_persistence chimney_core hearth)
set(BENCH_DEPS_pools chimney_core hearth)
set(BENCH_DEPS_toolbox chimney_toolbox hearth)
set(BENCH_DEPS_services chimney_services_load chimney_services)
set(BENCH_DEPS_physics hearth_physics hearth)
