#pragma once
// One connection of the upload pool: a thread with its own kept client that runs one
// job kind (upload, delete or permissions) until the pool's work list is empty.
#include <atomic>
#include <cstdint>
#include "platform/counting_semaphore.h"
#include <string>
#include <thread>
#include <vector>

#include "engine/model/server_caps.h"
#include "transfer/ftp_client.h"
#include "engine/pool/upload_pool_item.h"

namespace tv {

class UploadPool;

class CFTPThread : public CTransferListener {
 public:
  CFTPThread(UploadPool& pool, int number, int kind, bool delete_first);
  ~CFTPThread() override;

  void start();
  void join();

  // Opened by the previous thread of the ring (or the start, or the end of the job).
  void open_wake() { wake_.release(); }
  void open_read() { read_.release(); }
  void wait_read() { read_.acquire(); }
  bool finished();
  void set_turn(bool holds) { turn_holder_ = holds; }
  int number() const { return number_; }

  bool OnProgress(double download_total, double downloaded, double upload_total,
                  double uploaded, const std::string& label, int index, int count) override;
  // The current file's figures once all of its bytes are read, before it is counted done.
  void report_whole_file(int64_t size);

 private:
  void entry();
  void run_upload();
  void run_delete();
  void run_permissions();
  // Keeps the ring turning for the threads still at work once the list is empty.
  void keep_ring_turning();
  // Creates the item's missing parent folders, each by exactly one thread of the pool.
  bool make_parents(const std::string& url, const std::string& path);
  bool upload_file(const std::string& url, const WorkItem& item, int index);
  // What the client said about its last call, kept when another command follows it.
  struct FailedCall {
    TransferResult result;
    long code = 0;
    std::string curl_error;
    std::string response;
  };
  FailedCall failed_call() const;
  void fail(const char* operation, const std::string& what, bool with_code,
            const std::string& handed_text);
  void fail(const char* operation, const std::string& what, bool with_code,
            const std::string& handed_text, const FailedCall& call);
  // The log entry of a failed command: what failed, the library's text, the server's reply.
  void log_failure(const std::string& first_line, bool with_code, const FailedCall& call);

  UploadPool& pool_;
  const int number_;
  const int kind_;
  const bool delete_first_;
  const ServerCaps caps_;
  tv::counting_semaphore<> wake_{0};
  tv::counting_semaphore<> read_{0};
  tv::counting_semaphore<1> finished_lock_{1};
  bool finished_ = false;
  std::atomic<bool> turn_holder_{false};
  CFTPClient client_;
  std::thread thread_;
};

}  // namespace tv
