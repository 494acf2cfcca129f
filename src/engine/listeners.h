#pragma once
// Interfaces through which tasks report. Page implementations only post an event and return.
#include <cstdint>
#include <string>

namespace tv {

class EngineListener {
 public:
  virtual ~EngineListener() = default;
  virtual void OnStatus(int code) = 0;
  virtual void OnProgress(int category, int64_t file_done, int64_t overall_done, int64_t file_size,
                          int64_t overall_total, int64_t bytes_this_run, const std::string& file_name,
                          int file_index, int file_count) = 0;
  virtual void OnDone(int code, const std::string& text) = 0;
  // link != -1 asks the page to open the loader helper page afterwards.
  virtual void OnError(int code, const std::string& text, bool offer_report, bool is_question,
                       int link) = 0;
};

class CheckListener {
 public:
  virtual ~CheckListener() = default;
  virtual void OnCheckStep(int code) = 0;
  virtual void OnWebResult(bool ok) = 0;
  // text may start with "CAPS:".
  virtual void OnCheckFailed(long response_code, int result_code, const std::string& text) = 0;
  virtual void OnPrepared() = 0;
};

// What install_local reports; the context forwards it to the current EngineListener.
class LocalInstallListener {
 public:
  virtual ~LocalInstallListener() = default;
  virtual void OnStatus(int code) = 0;
  virtual void OnProgress(int64_t file_done, int64_t overall_done, int64_t file_size,
                          int64_t overall_total, const std::string& file_name, int file_index,
                          int file_count) = 0;
  virtual void OnDone() = 0;
  virtual void OnError(const std::string& text, bool is_question) = 0;
  // The package files are damaged: no retry can help.
  virtual void OnDamaged(const std::string& text) { OnError(text, false); }
};

// The wizard's one-operation listener for remove_installation.
class RemovalListener {
 public:
  virtual ~RemovalListener() = default;
  virtual void OnRemovalResult(bool result) = 0;
};

class RemovalProgressListener {
 public:
  virtual ~RemovalProgressListener() = default;
  virtual void OnStatus(int code) = 0;
  virtual void OnProgress(int code, int64_t done, int64_t total, const std::string& name,
                          int index, int count) = 0;
};

class PermissionListener {
 public:
  virtual ~PermissionListener() = default;
  virtual void OnStatus(int code) = 0;
  virtual void OnProgress(int code, const std::string& name, int64_t done, int64_t total) = 0;
};

}  // namespace tv
