/*
 * Starts detached POSIX threads from a plain function without parameters and hands out one shared
 * record of the process. Thread errors come back as errno-style codes, 0 meaning success.
 */
#include "platform/os2/os2.h"

#include <cerrno>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

namespace {

void *ThreadEntry(void *body) {
    reinterpret_cast<void (*)()>(body)();
    return nullptr;
}

} // namespace

int DosCreateThread(void (*body)(), uint32_t stackSize) {
    if (!body) return EINVAL;
    pthread_attr_t attributes;
    int rc = pthread_attr_init(&attributes);
    if (rc != 0) return rc;
    // Nobody joins a started thread: it ends on its own.
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    // Pthreads refuses a stack below this minimum, so a small request, even 0, is raised to it.
    size_t size = stackSize < PTHREAD_STACK_MIN ? PTHREAD_STACK_MIN : stackSize;
    rc = pthread_attr_setstacksize(&attributes, size);
    if (rc == 0) {
        pthread_t thread;
        rc = pthread_create(&thread, &attributes, ThreadEntry, reinterpret_cast<void *>(body));
    }
    pthread_attr_destroy(&attributes);
    return rc;
}

// Filled on the first call; later calls return the same record, so one caller's changes reach the
// others.
ProcessInfo *DosGetInfoBlocks() {
    // A text-mode process until the program says otherwise.
    static ProcessInfo info{static_cast<uint32_t>(getpid()), static_cast<uint32_t>(getppid()), 2};
    return &info;
}
