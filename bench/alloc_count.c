// Counts heap allocations of a running program, for allocations per request.
// Preloaded, it counts every malloc, calloc, realloc and aligned allocation
// (operator new comes through malloc) and writes the running total, as decimal
// text, to the file named by ALLOC_COUNT_FILE about ten times a second:
//   cc -O2 -shared -fPIC -o /tmp/alloc_count.so bench/alloc_count.c -ldl -lpthread
//   ALLOC_COUNT_FILE=/tmp/allocs LD_PRELOAD=/tmp/alloc_count.so build/bin/lwwserv ...
// Read the file, send N requests, wait a moment, read it again: the difference
// over N is the count per request (less the server's own idle work, which a
// run without requests shows).
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static atomic_ulong allocations;

static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);

// dlsym may itself call calloc before the real one is known: it gets bytes
// from here, which are never freed.
static char early[4096];
static size_t early_used;

static void* early_alloc(size_t size) {
    size = (size + 15) & ~(size_t)15;
    if (early_used + size > sizeof early) return NULL;
    void* p = early + early_used;
    early_used += size;
    return p;
}

static int is_early(void* p) { return (char*)p >= early && (char*)p < early + sizeof early; }

static void resolve(void) {
    static int resolving;
    if (real_malloc || resolving) return;
    resolving = 1;
    real_calloc = dlsym(RTLD_NEXT, "calloc");
    real_realloc = dlsym(RTLD_NEXT, "realloc");
    real_posix_memalign = dlsym(RTLD_NEXT, "posix_memalign");
    real_aligned_alloc = dlsym(RTLD_NEXT, "aligned_alloc");
    real_malloc = dlsym(RTLD_NEXT, "malloc");
    resolving = 0;
}

void* malloc(size_t size) {
    resolve();
    if (!real_malloc) return early_alloc(size);
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return real_malloc(size);
}

void* calloc(size_t n, size_t size) {
    resolve();
    if (!real_calloc) return early_alloc(n * size);  // static bytes are zero
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return real_calloc(n, size);
}

void* realloc(void* p, size_t size) {
    resolve();
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    if (is_early(p)) {
        void* q = real_malloc(size);
        if (q) memcpy(q, p, size);
        return q;
    }
    return real_realloc(p, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    resolve();
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return real_posix_memalign(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) {
    resolve();
    atomic_fetch_add_explicit(&allocations, 1, memory_order_relaxed);
    return real_aligned_alloc(alignment, size);
}

void free(void* p) {
    static void (*real_free)(void*);
    if (!p || is_early(p)) return;
    if (!real_free) real_free = dlsym(RTLD_NEXT, "free");
    real_free(p);
}

static void* report(void* path) {
    const struct timespec pause = {0, 100 * 1000 * 1000};
    for (;;) {
        char text[32];
        const int n = snprintf(text, sizeof text, "%lu\n", atomic_load(&allocations));
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            if (write(fd, text, (size_t)n) < 0) {}
            close(fd);
        }
        nanosleep(&pause, NULL);
    }
    return NULL;
}

__attribute__((constructor)) static void start(void) {
    const char* path = getenv("ALLOC_COUNT_FILE");
    if (!path || !*path) return;
    // Only the program itself reports, not the children it starts.
    unsetenv("ALLOC_COUNT_FILE");
    pthread_t thread;
    pthread_create(&thread, NULL, report, strdup(path));
    pthread_detach(thread);
}
