// Preloaded by scripts/tsan.sh only, never part of a build of Quelvo.
//
// QProcess starts a child with clone(CLONE_VM | CLONE_VFORK): the child shares the parent's
// memory until it execs. The thread sanitizer intercepts clone and, in the child, marks the
// process as forked while multi-threaded; with shared memory that mark lands in the parent. From
// then on the parent reports no race at all and dies at its next thread start ("starting new
// threads after multi-threaded fork is not supported"). Dropping CLONE_VM turns the start into a
// plain vfork-style fork (the parent still waits for the exec), so the sanitizer keeps working.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <sched.h>
#include <stdarg.h>
#include <sys/types.h>

typedef int (*TCloneFn)(int (*)(void *), void *, int, void *, ...);

int clone(int (*fn)(void *), void *stack, int flags, void *arg, ...)
{
    va_list ap;
    va_start(ap, arg);
    pid_t *parentTid = va_arg(ap, pid_t *);
    void *tls = va_arg(ap, void *);
    pid_t *childTid = va_arg(ap, pid_t *);
    va_end(ap);
    static TCloneFn next;
    if (!next)
        next = (TCloneFn)dlsym(RTLD_NEXT, "clone");
    // Only a process start (CLONE_VFORK); threads are made by pthread_create and keep CLONE_VM.
    if (flags & CLONE_VFORK)
        flags &= ~CLONE_VM;
    return next(fn, stack, flags, arg, parentTid, tls, childTid);
}
