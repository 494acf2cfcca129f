#pragma once
// Security attributes that give the current user alone full access (and nobody else any),
// for files and folders that hold the log, certificates or a run's unpacked files. Handles
// made with them are not inherited by child processes. Only the Windows side includes it.
#include <windows.h>

namespace tv {

class PrivateAccess {
 public:
  PrivateAccess();
  ~PrivateAccess();
  PrivateAccess(const PrivateAccess&) = delete;
  PrivateAccess& operator=(const PrivateAccess&) = delete;
  // nullptr when the user's identity could not be read: the caller then gets the folder's
  // inherited access, which under the user's profile is the user's own.
  SECURITY_ATTRIBUTES* attributes() { return descriptor_ ? &attributes_ : nullptr; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace tv
