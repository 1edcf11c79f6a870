// Read by ThreadSanitizer at start-up; unused in other builds.
//
// The task library is a prebuilt shared library without the checker's instrumentation. Its task
// record is written by the spawning thread inside the spawn call and read by the worker (and its
// memory reused for the next spawn) with synchronisation that happens inside the library, where
// the checker cannot see it; the same holds for the memory the library allocates and frees for
// its own threads. Races whose innermost frame lies in the library's task header, and allocations
// made by the library itself, are therefore left out; races in the code that tasks run are still
// reported.
extern "C" const char* __tsan_default_suppressions() {
    return "race_top:oneapi/tbb/task_group.h\n"
           "called_from_lib:libtbb.so\n";
}
