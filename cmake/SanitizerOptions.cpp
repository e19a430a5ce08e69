// Linked into every executable of the sanitizer build (cmake/Modules.cmake).
//
// AddressSanitizer's tracking of dynamically allocated thread-local storage (its hook on
// __tls_get_addr) keeps entries of libraries that were loaded and unloaded again (SDL loads
// and drops D-Bus, Mesa its driver). At exit the leak check then walks a stale entry and the
// checker itself crashes ("Tracer caught signal 11", "LeakSanitizer has encountered a fatal
// error"), failing a test that passed; whether it happens depends on the process's memory
// layout, so the same test passes or fails with the length of its environment. Without the
// hook the leak check still scans every thread's stack, static TLS and registers.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
