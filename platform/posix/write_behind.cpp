#include "platform/posix/write_behind.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

namespace velmora {

namespace {

class Writer {
 public:
  ~Writer() { Stop(); }

  void Start(Env& env, FileHandle handle, uint64_t offset, const void* buf, uint32_t count) {
    // A child made by fork has no copy of the thread, and its copy of the lock may be held by
    // nobody: it starts afresh.
    if (owner_ != getpid()) Reset();
    pthread_mutex_lock(&mutex_);
    job_ = {&env, handle, offset, buf, count};
    pending_ = true;
    done_ = false;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&mutex_);
    if (!running_) {
      // The thread takes no signal: they all go to the program's own thread, whose handlers
      // know what it holds.
      sigset_t all, saved;
      sigfillset(&all);
      pthread_sigmask(SIG_SETMASK, &all, &saved);
      running_ = pthread_create(&thread_, nullptr, &Writer::Main, this) == 0;
      pthread_sigmask(SIG_SETMASK, &saved, nullptr);
      if (!running_) Work();  // no thread to be had: written at once
    }
  }

  int Wait(uint32_t* put) {
    if (owner_ != getpid()) Reset();
    pthread_mutex_lock(&mutex_);
    while (!done_) pthread_cond_wait(&changed_, &mutex_);
    *put = put_;
    const int rc = rc_;
    rc_ = 0;
    put_ = 0;
    pthread_mutex_unlock(&mutex_);
    return rc;
  }

 private:
  struct Job {
    Env* env = nullptr;
    FileHandle handle = 0;
    uint64_t offset = 0;
    const void* buf = nullptr;
    uint32_t count = 0;
  };

  static void* Main(void* self) {
    static_cast<Writer*>(self)->Run();
    return nullptr;
  }

  void Run() {
    pthread_mutex_lock(&mutex_);
    for (;;) {
      while (!pending_ && !stop_) pthread_cond_wait(&changed_, &mutex_);
      if (!pending_) break;
      pthread_mutex_unlock(&mutex_);
      Work();
      pthread_mutex_lock(&mutex_);
    }
    pthread_mutex_unlock(&mutex_);
  }

  // Makes the pending write and records its result.
  void Work() {
    pthread_mutex_lock(&mutex_);
    const Job job = job_;
    pending_ = false;
    pthread_mutex_unlock(&mutex_);
    uint32_t put = 0;
    const int rc = job.env->WriteAt(job.handle, job.offset, job.buf, job.count, &put);
    pthread_mutex_lock(&mutex_);
    rc_ = rc;
    put_ = put;
    done_ = true;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&mutex_);
  }

  void Reset() {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_cond_init(&changed_, nullptr);
    owner_ = getpid();
    running_ = false;
    pending_ = false;
    done_ = true;
    stop_ = false;
    rc_ = 0;
    put_ = 0;
  }

  // Lets the write under way end, then the thread.
  void Stop() {
    if (!running_ || owner_ != getpid()) return;
    pthread_mutex_lock(&mutex_);
    stop_ = true;
    pthread_cond_broadcast(&changed_);
    pthread_mutex_unlock(&mutex_);
    pthread_join(thread_, nullptr);
    running_ = false;
  }

  pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t changed_ = PTHREAD_COND_INITIALIZER;
  pthread_t thread_{};
  pid_t owner_ = getpid();
  bool running_ = false;
  Job job_;
  bool pending_ = false;
  bool done_ = true;
  bool stop_ = false;
  int rc_ = 0;
  uint32_t put_ = 0;
};

Writer& TheWriter() {
  static Writer writer;
  return writer;
}

}  // namespace

void StartWriteBehind(Env& env, FileHandle handle, uint64_t offset, const void* buf,
                      uint32_t count) {
  TheWriter().Start(env, handle, offset, buf, count);
}

int WaitWriteBehind(uint32_t* put) {
  return TheWriter().Wait(put);
}

}  // namespace velmora
