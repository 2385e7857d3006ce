// Writer threads: a detached thread with every signal blocked in it, for the
// blocking writes the report loop hands off (the screen's, standard error's).
#include "core/writer_thread.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <climits>

bool startWriterThread(void *(*body)(void *), std::size_t stackSize) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, std::max(stackSize, static_cast<std::size_t>(PTHREAD_STACK_MIN)));
  // The thread takes the mask it is created with: all blocked, then the
  // loop's own mask back.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_t writer;
  const bool started = pthread_create(&writer, &attributes, body, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attributes);
  return started;
}
