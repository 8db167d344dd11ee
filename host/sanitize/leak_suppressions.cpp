// Linked into the program only when it is built with the sanitizers.
// ncurses keeps what newterm read (the terminal's description, its
// pre-screen) when newterm refuses a terminal, and the program exits right
// after: that memory is ncurses' own, not a leak of ours to report.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libtinfo.so\n"; }
extern "C" const char* __lsan_default_options();
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
