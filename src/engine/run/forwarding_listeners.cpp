/*
 * Passes the calls of three narrower listeners on to one EngineListener, filling in the arguments
 * their own calls lack. The forwarders hold a reference to the target pointer, not a copy, so a
 * target set after their construction is still used. That pointer must outlive them, and while it
 * is null calls are dropped.
 */
#include "engine/run/forwarding_listeners.h"

#include "engine/model/engine_codes.h"

namespace tv {

// The incoming code is ignored: whatever the local install reports, the target hears
// status::unpacking.
void LocalInstallForwarder::OnStatus(Status) {
  if (auto* l = target_) l->OnStatus(status::unpacking);
}

void LocalInstallForwarder::OnProgress(int64_t file_done, int64_t overall_done, int64_t file_size,
                                       int64_t overall_total, const std::string& file_name,
                                       int file_index, int file_count) {
  // overall_done is passed twice, as the third and the sixth argument.
  if (auto* l = target_)
    l->OnProgress(ProgressCategory::local, file_done, overall_done, file_size, overall_total, overall_done,
                  file_name, file_index, file_count);
}

void LocalInstallForwarder::OnDone() {
  if (auto* l = target_) l->OnDone(done::package_unpacked, "");
}

void LocalInstallForwarder::OnError(const std::string& text, bool is_question) {
  if (auto* l = target_) l->OnError(error::local_install, text, false, is_question, -1);
}

void LocalInstallForwarder::OnDamaged(const std::string& text) {
  // Damage has its own error code and is never put as a question, unlike OnError, which passes
  // is_question on.
  if (auto* l = target_) l->OnError(error::package_damaged, text, false, false, -1);
}

void RemovalProgressForwarder::OnStatus(Status code) {
  if (auto* l = target_) l->OnStatus(code);
}

void RemovalProgressForwarder::OnProgress(ProgressCategory category, int64_t done, int64_t total,
                                          const std::string& name, int index, int count) {
  // There are no figures for a single file here, so both of those places get 0.
  if (auto* l = target_) l->OnProgress(category, 0, done, 0, total, done, name, index, count);
}

void PermissionForwarder::OnStatus(Status code) {
  if (auto* l = target_) l->OnStatus(code);
}

void PermissionForwarder::OnProgress(ProgressCategory category, const std::string& name, int64_t done,
                                     int64_t total, int files_done, int file_count) {
  // The gauge follows every item; the file count, as on the upload, only the files.
  if (auto* l = target_)
    l->OnProgress(category, 0, done, 0, total, done, name, files_done, file_count);
}

}  // namespace tv
