// Preloaded into a program (LD_PRELOAD), makes the system refuse every new thread while the file
// that KEST_REFUSE_THREADS_WHILE names exists, as a system out of resources would (EAGAIN).
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

bool refusing() {
    static const char* const gate = std::getenv("KEST_REFUSE_THREADS_WHILE");
    return gate && access(gate, F_OK) == 0;
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refusing() || !real)
        return EAGAIN;
    return real(thread, attr, start, arg);
}
