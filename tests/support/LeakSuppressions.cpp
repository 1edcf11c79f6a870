// Leaks of libraries the distribution ships, which LeakSanitizer would otherwise report in every
// test program that reaches them (LeakSanitizer reads this function when a program starts).
//
// libsndfile 1.2.0 leaves the Vorbis header it set up behind when an Ogg stream fails to open
// (a file cut inside its headers): the failed open has no handle that keel could close.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
