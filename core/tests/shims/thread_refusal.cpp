// Preloaded into a program (LD_PRELOAD), makes the system refuse every new thread while the file
// that KEST_REFUSE_THREADS_WHILE names exists, as a system out of resources would (EAGAIN). Each
// refusal adds a line to the file that KEST_REFUSED_THREADS_LOG names, so that a test can tell
// that the refusal it depends on really happened.
#include <dlfcn.h>
#include <fcntl.h>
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

void record_refusal() {
    static const char* const refusals_log = std::getenv("KEST_REFUSED_THREADS_LOG");
    if (!refusals_log)
        return;
    const int fd = open(refusals_log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    static constexpr char kLine[] = "refused\n";
    (void)!write(fd, kLine, sizeof kLine - 1);
    close(fd);
}

} // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    static const auto real = reinterpret_cast<Create>(dlsym(RTLD_NEXT, "pthread_create"));
    if (refusing() || !real) {
        const int saved = errno;
        record_refusal();
        errno = saved;
        return EAGAIN;
    }
    return real(thread, attr, start, arg);
}
