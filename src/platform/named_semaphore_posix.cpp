#include "platform/named_semaphore.h"

#include <fcntl.h>
#include <semaphore.h>

namespace tv {

bool release_semaphore(const std::string& name) {
    // POSIX names start with one slash; the stub uses the bare name.
    std::string posix = name.empty() || name[0] != '/' ? "/" + name : name;
    sem_t* sem = ::sem_open(posix.c_str(), 0);  // no O_CREAT: only the stub creates it
    if (sem == SEM_FAILED) return true;
    ::sem_post(sem);
    ::sem_close(sem);
    return true;
}

}  // namespace tv
