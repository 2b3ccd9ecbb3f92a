#pragma once

// Work handed to another thread through Qt (QThreadPool::start, a queued call) is synchronised by
// Qt's own locks. The distribution's Qt is not built with the thread sanitizer, so in a sanitized
// build those locks are invisible and everything handed over looks unsynchronised to it. The
// sending thread calls HandOverSent() after its last write to what it hands over and just before
// Qt takes it; the receiver calls HandOverReceived() first, before it touches any of it. So that
// no write of ours comes after the mark, a pool task is made into its std::function before the
// mark (the pool only moves it), and a queued call goes by name (Qt copies the arguments itself,
// see tests/sanitizers/tsan.supp) rather than as a functor that Qt's templates build in place.
// Both functions do nothing in other builds.

#if defined(__SANITIZE_THREAD__)
#define QUELVO_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUELVO_THREAD_SANITIZER 1
#endif
#endif

#ifdef QUELVO_THREAD_SANITIZER
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);

namespace HandOverDetail {
// One synchronisation point for every hand-over: a receiver is ordered after all earlier sends.
inline char Point;
} // namespace HandOverDetail

inline void HandOverSent()
{
    __tsan_release(&HandOverDetail::Point);
}
inline void HandOverReceived()
{
    __tsan_acquire(&HandOverDetail::Point);
}
#else
inline void HandOverSent() {}
inline void HandOverReceived() {}
#endif
