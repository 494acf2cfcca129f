// The download from the vendor's host and the two routes that use it: unpacking into the local
// folder, and uploading the entries by FTP.

#include <algorithm>
#include "platform/files.h"

#include "engine/model/entry_path.h"
#include "engine/loaders/loader_install.h"
#include "engine/loaders/loader_requests.h"
#include "engine/cleanup/removal.h"
#include "engine/run/worker_thread.h"
#include "package/safe_path.h"
#include "platform/translate.h"
#include "transfer/encoders.h"
#include "transfer/ftp_client.h"

namespace tv {

namespace {

// Size of the local write buffer and upper bound for one read of an upload, whatever amount the
// caller asks for.
constexpr int kChunk = 8192;
constexpr const char* kDownloadError = "Error downloading Loaders from:\n";
constexpr const char* kWriteError = "Unable to write Loader to disk.\n\n";

// Feeds the loader progress and stops a download that grows past its announced size, so that
// a lying host cannot fill the memory.
class LoaderProgressAdapter : public CTransferListener {
 public:
  // A negative limit switches the size check off; the upload uses -1 because its source is already
  // on disk.
  LoaderProgressAdapter(TransferProgress& progress, long long limit)
      : progress_(progress), limit_(limit) {}
  bool OnProgress(double dl_total, double dl_now, double ul_total, double ul_now,
                  const std::string& label, int index, int count) override {
    if (limit_ >= 0 && dl_now > static_cast<double>(limit_)) {
      // Returning true stops the transfer, just as a cancel does. The flag lets download() tell
      // the two apart.
      oversized = true;
      return true;
    }
    return progress_.OnTransfer(static_cast<int64_t>(dl_total), static_cast<int64_t>(dl_now),
                                static_cast<int64_t>(ul_total), static_cast<int64_t>(ul_now),
                                label, index, count);
  }
  bool oversized = false;

 private:
  TransferProgress& progress_;
  long long limit_;
};

// One archive entry as an upload source.
class EntryUpload : public CUploadSource {
 public:
  explicit EntryUpload(ArchiveStream* stream) : stream_(stream) {}
  std::int64_t BytesConsumed() const override { return consumed_; }
  std::size_t Read(char* dest, std::size_t n) override {
    // Without a stream the source is empty: 0 means the end of the data.
    if (!stream_) return 0;
    const int got = stream_->Read(dest, static_cast<int>(std::min<std::size_t>(n, kChunk)));
    // A read error must not look like the end, or a cut-off file would count as a complete upload.
    if (got < 0) return kReadAbort;
    consumed_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  ArchiveStream* stream_;
  std::int64_t consumed_ = 0;
};

// Uses the worker's running upload progress when there is one, else a progress of the loader
// step's own. Both phases of the client route come through here, so each resets the counters
// before it starts.
TransferProgress& loader_progress(InstallerWorkerThread& worker) {
  return worker.upload_progress ? *worker.upload_progress
                                 : worker.own_progress(ProgressCategory::loader,
                                                       status::loader_install, done::loader_ready,
                                                       true, true);
}

}  // namespace

std::string LoaderInstaller::no_loader_text() const {
  return tr("Unable to locate Loaders compatible with the \n") +
         std::string(caps_.operating_system) + tr(" server configuration.\n");
}

// Asks the controller for the size first, then fetches the archive and saves it. Every failure
// sets the reason through fail() before returning, so the callers just return false.
LoaderInstaller::Download LoaderInstaller::download(LoaderArchive& archive) {
  status(status::loader_download);
  const std::string query = loader_query(caps_);
  const std::string info_url = controller_url(host_, "info", query);
  CFTPClient client;
  std::string reply;
  const TransferResult info_result = client.Get(info_url, reply, true);
  // A failed request and a malformed reply both become -1 and share the error branch below.
  const long long size = info_result.ok() ? info_reply_size(reply) : -1;
  if (size < 0 || size > kMaxLoaderArchive) {
    // The controller says in plain text when it has nothing for this platform; that gets its own
    // message, while other replies are quoted for the user.
    if (reply.find("LOADERS NOT AVAILABLE") != std::string::npos)
      fail(no_loader_text());
    else
      fail(tr(kDownloadError) + info_url + "\n" + tr("Response:\n\n") + reply + "\n\n");
    return Download::failed;
  }

  const std::string dl_url = controller_url(host_, "dl", query);
  TransferProgress& progress = loader_progress(worker_);
  progress.SetDownload(true);
  progress.overall_total = size;
  progress.current = progress.done_before = progress.sent_this_run_before = 0;
  // The announced size is the limit: with 5000 announced, the download is stopped once 5001 bytes
  // have arrived.
  LoaderProgressAdapter adapter(progress, size);
  client.progress_label = "Loader Package";
  std::string bytes;
  client.Open();
  const TransferResult result = client.GetWithProgress(dl_url, &adapter, bytes, true);
  client.Close();
  // Only a stop that did not come from the size limit is a cancel; an oversized download goes on
  // to the error below.
  if (result.aborted() && !adapter.oversized) {
    fail(LoaderFailure::cancelled);
    return Download::cancelled;
  }
  // A download that ends early can still report success, so the length must match exactly before
  // anything is saved.
  if (!result.ok() || bytes.size() != static_cast<size_t>(size)) {
    const std::string why =
        !result.ok() && !adapter.oversized
            ? client.GetLastCurlError()
            : tr("The archive does not have the announced size of ") + std::to_string(size) +
                  tr(" bytes.");
    fail(tr(kDownloadError) + dl_url + "\n" + why + "\n");
    return Download::failed;
  }
  if (!archive.save(bytes)) {
    fail(tr("Unable to create temporary file for Loaders.\n"));
    return Download::failed;
  }
  return Download::ok;
}

// Unpacks into the local target folder. The whole archive is checked before the first write, so a
// bad entry near the end leaves nothing half installed.
bool LoaderInstaller::local_route() {
  LoaderArchive archive;
  const Download d = download(archive);
  if (d != Download::ok) return false;
  std::string reason;
  // check() closes the reader when it is done, so the archive is opened again for the writing
  // pass.
  if (!archive.check(reason) || !archive.open()) {
    log("Refusing the Loader archive: " + reason + "\n");
    return fail(tr("Unable to open the Loader archive."));
  }
  std::string base = target_folder(settings_.local_dir);
  if (!settings_.package_folder_name.empty()) base += settings_.package_folder_name;
  // Disk writes start from base, while the rollback records need the path with the package folder
  // in front: "shop/" plus "veltrax/a.php".
  const std::string prefix =
      settings_.package_folder_name.empty() ? std::string() : settings_.package_folder_name + "/";
  ArchiveEntry e;
  char buf[kChunk];
  while (archive.next(e)) {
    // What is written is recorded, so that a rollback leaves no loader behind.
    if (e.is_folder()) {
      const std::string name = e.name;
      // The loader folder itself is neither made nor recorded here, just as in client_route().
      if (name == std::string(kLoaderFolder) + "/") continue;
      if (!make_folders_below(base, name)) return fail(tr(kWriteError));
      // The closing slash is cut off: "veltrax/lib/" is recorded as "veltrax/lib".
      env_.created_folders.add({settings_, prefix + name.substr(0, name.size() - 1), false, true});
      continue;
    }
    if (e.size <= 0) continue;
    const int fd = open_file_below(base, e.name);
    if (fd < 0) return fail(tr(kWriteError));
    bool ok = true;
    ArchiveStream* stream = archive.stream();
    // Read() gives 0 at the end and a negative number on an error, so short reads simply go round
    // again.
    for (int n; stream && (n = stream->Read(buf, kChunk)) != 0;) {
      if (n < 0 || !write_all(fd, buf, static_cast<size_t>(n))) {
        ok = false;
        break;
      }
    }
    // Recorded before the result is looked at, so that a file written only in part is rolled back
    // too.
    env_.created_files.add({settings_, prefix + e.name, false, true});
    // close_file() stands first so that the descriptor is closed even when writing has already
    // failed.
    if (!close_file(fd) || !ok) return fail(tr(kWriteError));
  }
  return true;
}

// Downloads the archive to this machine, checks it, and uploads it entry by entry straight from
// the archive stream, without unpacking to disk.
bool LoaderInstaller::client_route() {
  TaskState& state = worker_.state();
  // The flag means that a server transfer went wrong earlier and may have left files, so the setup
  // script is asked to empty the loader folder. The reply is only logged; the upload goes ahead
  // either way.
  if (state.flags().loader_client_route) {
    CFTPClient web;
    std::string reply;
    web.Get(setup_request_url(settings_, "empty-loaders-dir"), reply, true);
    log("Deleting old loaders... response:" + loggable_reply(reply) + "\n");
    // Cleared so that the emptying is not repeated by a later run.
    state.found_loader_client_route(false);
  }
  LoaderArchive archive;
  if (download(archive) != Download::ok) return false;

  status(status::loader_upload);
  TransferProgress& progress = loader_progress(worker_);
  progress.SetDownload(false);
  int64_t total = 0;
  std::string reason;
  if (!archive.check(reason, &total) || !archive.open()) {
    log("Refusing the Loader archive: " + reason + "\n");
    return fail(tr("Unable to open Loaders temporary file for reading.\n"));
  }
  // The sum from check() is the full amount, which the per-entry steps of done_before add up to.
  progress.overall_total = total;
  progress.current = progress.done_before = progress.sent_this_run_before = 0;

  const std::string folder_url = account_folder_url(settings_);
  const std::string prefix =
      settings_.package_folder_name.empty() ? std::string() : settings_.package_folder_name + "/";
  LoaderProgressAdapter adapter(progress, -1);
  CFTPClient ftp;
  ftp.Open();
  ftp.progress_label = "Loader Package";
  bool ok = true;
  ArchiveEntry e;
  while (ok && archive.next(e)) {
    const std::string path = prefix + e.name;
    if (e.is_folder()) {
      // The loader folder itself was made before; deeper folders are made here.
      std::string name = e.name;
      if (name == std::string(kLoaderFolder) + "/") continue;
      // A failure here does not end the route, since the folder may exist already. Only a folder
      // made by this call is recorded, so a rollback leaves older ones alone.
      if (ftp.FTPMkDir(folder_url, path, true).ok())
        env_.created_folders.add({settings_, path.substr(0, path.size() - 1), false, true});
      continue;
    }
    // Clears an old file of the same name; the result is ignored because usually there is none.
    ftp.FTPDelete(folder_url, path, true);
    // The stream belongs to the current entry, so the upload must finish before next() is called
    // again.
    EntryUpload source(archive.stream());
    const TransferResult r = ftp.PutFile(folder_url + url_path_escape(path), &source, &adapter, e.size, true);
    // A stopped upload may have left part of the file on the server, so it is recorded like a
    // complete one.
    if (r.ok() || r.aborted()) env_.created_files.add({settings_, path, false, true});
    if (r.aborted()) {
      fail(LoaderFailure::cancelled);
      ok = false;
    } else if (!r.ok()) {
      ok = fail(tr("An error occured while uploading the Loaders to the server:\n") +
                ftp.GetLastCurlError());
    }
    // With entries of 3000 and 5000 bytes the second one starts at 3000 and the total ends at
    // 8000.
    progress.done_before += e.size;
  }
  ftp.Close();
  archive.close();
  return ok;
}

}  // namespace tv
