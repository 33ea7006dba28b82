// Lock rules the compiler checks: Clang's thread-safety attributes behind short macros
// (nothing under other compilers), and a mutex with a scoped lock that carry them.
//
// A function whose comment once said "called with the lock held" says REQUIRES(lock)
// instead; Clang with -Wthread-safety then refuses a call made without that lock.
// The mutex is std::mutex underneath: condition variables wait on the scoped lock's
// unique(), which gives the lock back before the wait returns.
#pragma once

#include <mutex>

#if defined(__clang__)
#define KELVA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define KELVA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) KELVA_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY KELVA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) KELVA_THREAD_ATTRIBUTE(guarded_by(x))
#define REQUIRES(...) KELVA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) KELVA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) KELVA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) KELVA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))

// A std::mutex the analysis knows as a lock.
class CAPABILITY("mutex") Mutex
{
public:
    void lock() ACQUIRE() { m_.lock(); }
    void unlock() RELEASE() { m_.unlock(); }
    std::mutex &native() { return m_; }

private:
    std::mutex m_;
};

// Holds a Mutex from its making to its end; unlock and lock let it go and take it again
// in between.
class SCOPED_CAPABILITY MutexLock
{
public:
    explicit MutexLock(Mutex &m) ACQUIRE(m) : lock_(m.native()) {}
    ~MutexLock() RELEASE() {}
    MutexLock(const MutexLock &) = delete;
    MutexLock &operator=(const MutexLock &) = delete;
    void unlock() RELEASE() { lock_.unlock(); }
    void lock() ACQUIRE() { lock_.lock(); }
    // For a condition variable's wait, which holds the lock again when it returns.
    std::unique_lock<std::mutex> &unique() { return lock_; }

private:
    std::unique_lock<std::mutex> lock_;
};
