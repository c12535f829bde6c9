// The program keeps its scratch in the run's buffers, so a whole run needs
// only a small stack: the largest maze runs on a thread whose stack is 16 KB
// and prints what it prints on the main thread. A frame that overflows the
// stack hits its guard page and ends the test with SIGSEGV. A thread stack,
// unlike a process's, has no random offset and no loader below it, so the
// test measures the run itself, the same way every time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/internal.h"
#include "tests/testkit.h"

// AddressSanitizer's red zones make every frame larger: its builds skip this.
#if defined(__SANITIZE_ADDRESS__)
#define SIXMAZE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SIXMAZE_ASAN 1
#endif
#endif

// Under qemu-user a guest thread's stack is the emulator's business (a
// small one hangs qemu-i386): emulated targets skip this too.
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__) && !defined(SIXMAZE_ASAN) && \
    !defined(SIXMAZE_EMULATOR)
#include <limits.h>
#include <pthread.h>
#define SIXMAZE_THREAD_STACKS 1
#endif

namespace sixmaze::driver {
namespace {

#ifdef SIXMAZE_THREAD_STACKS

constexpr size_t SMALL_STACK = 16 * 1024;

// One run of the program, prepared in full before the thread starts, so that
// the thread's stack holds driver::run and what it calls, nothing else.
struct Job {
  RunState state;
  std::vector<char*> argv;
  int status = -1;
};

void* run_job(void* arg) {
  Job* job = static_cast<Job*>(arg);
  job->status = run(job->state, static_cast<int>(job->argv.size()) - 1, job->argv.data());
  return nullptr;
}

// The output of `sixmaze WIDTH HEIGHT SEED` run on a thread with a stack of
// `stack_bytes` (0: the default), and its status.
std::string run_on_thread(std::vector<std::string> args, size_t stack_bytes, int& status) {
  args.insert(args.begin(), "sixmaze");
  Job job;
  for (std::string& word : args) job.argv.push_back(word.data());
  job.argv.push_back(nullptr);
  std::FILE* out = std::tmpfile();
  if (out == nullptr) std::abort();
  job.state.out = out;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // Targets whose smallest thread stack is larger check that size instead.
  const size_t smallest = PTHREAD_STACK_MIN;
  if (stack_bytes != 0) pthread_attr_setstacksize(&attributes, std::max(stack_bytes, smallest));
  pthread_t thread;
  if (pthread_create(&thread, &attributes, run_job, &job) != 0) std::abort();
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  release_buffers(job.state);
  std::string text(static_cast<size_t>(std::ftell(out)), '\0');
  std::rewind(out);
  const size_t read = std::fread(text.data(), 1, text.size(), out);
  std::fclose(out);
  status = read == text.size() ? job.status : -1;
  return text;
}

#endif

TEST(SmallStack, LargestMazeRunsOnASixteenKilobyteStack) {
#ifndef SIXMAZE_THREAD_STACKS
  GTEST_SKIP()
      << "needs native POSIX threads with a stack of its choosing, without AddressSanitizer";
#else
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"2047", "2047", "1"}, {"36", "2047", "6"}, {"80", "24", "2"}}) {
    int usual_status = -1;
    const std::string usual = run_on_thread(args, 0, usual_status);
    int small_status = -1;
    const std::string small = run_on_thread(args, SMALL_STACK, small_status);
    EXPECT_EQ(usual_status, 0) << args[0] << "x" << args[1];
    EXPECT_EQ(small_status, 0) << args[0] << "x" << args[1];
    EXPECT_TRUE(small == usual) << args[0] << "x" << args[1] << ": the outputs differ";
  }
#endif
}

}  // namespace
}  // namespace sixmaze::driver
