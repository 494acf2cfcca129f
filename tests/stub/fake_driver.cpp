// Stands in for tarvolo-driver behind the stub: writes its command line to $FAKE_LOG (one
// argument a line), releases the stub's semaphore when $FAKE_RELEASE is set, waits until the
// file $FAKE_WAIT_FOR exists (20 s at most), and exits with $FAKE_STATUS.
#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
  if (const char* log = std::getenv("FAKE_LOG")) {
    std::ofstream out(log);
    for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  }
  if (std::getenv("FAKE_RELEASE")) {
    sem_t* sem = ::sem_open("/tarvolo_semaphore", 0);
    if (sem != SEM_FAILED) {
      ::sem_post(sem);
      ::sem_close(sem);
    }
  }
  if (const char* file = std::getenv("FAKE_WAIT_FOR")) {
    struct stat st {};
    for (int i = 0; i < 2000 && ::stat(file, &st) != 0; ++i) ::usleep(10000);
  }
  const char* status = std::getenv("FAKE_STATUS");
  return status ? std::atoi(status) : 0;
}
