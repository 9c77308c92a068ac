/*
 * Replaces the global operator new and wraps SQLite's allocator so that each call adds one to a
 * relaxed atomic counter before the real allocation; frees are not counted.
 */
#include "allocation_count.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace vl::bench {
namespace {

std::atomic<uint64_t> g_new_calls{0};
std::atomic<uint64_t> g_sqlite_mallocs{0};
sqlite3_mem_methods g_sqlite_default{};

void* CountedMalloc(int n) {
  g_sqlite_mallocs.fetch_add(1, std::memory_order_relaxed);
  return g_sqlite_default.xMalloc(n);
}

void* CountedRealloc(void* p, int n) {
  g_sqlite_mallocs.fetch_add(1, std::memory_order_relaxed);
  return g_sqlite_default.xRealloc(p, n);
}

}  // namespace

uint64_t NewCalls() {
  return g_new_calls.load(std::memory_order_relaxed);
}

uint64_t SqliteMallocs() {
  return g_sqlite_mallocs.load(std::memory_order_relaxed);
}

// Call once only: a second call would save the counting wrappers as the defaults, and they would
// then call themselves without end.
void CountSqliteMallocs() {
  sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_sqlite_default);
  sqlite3_mem_methods counted = g_sqlite_default;
  counted.xMalloc = CountedMalloc;
  counted.xRealloc = CountedRealloc;
  sqlite3_config(SQLITE_CONFIG_MALLOC, &counted);
}

}  // namespace vl::bench

void* operator new(size_t n) {
  vl::bench::g_new_calls.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like failure here, so a zero size asks for 1 byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  // Counted once, by the scalar form.
  return operator new(n);
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, size_t) noexcept {
  std::free(p);
}
