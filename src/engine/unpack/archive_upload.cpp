/*
 * Sends the package's files section to the server as one archive and has an uploaded PHP script
 * unpack it there, checking what the script reports against a walk of the local section. run()
 * takes the settings snapshot, lets steps() go through the stages in order and then calls
 * remove_ours() whatever the outcome. The stages share token_, from which the remote names are
 * built, walk_, the reference for the script's listings, and s_, used for URLs and journal paths.
 * Uploads are journaled before they start, and the entries and flags kept from that tell
 * remove_ours() what to delete.
 */
#include "engine/unpack/archive_upload.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/checks/helper_requests.h"
#include "engine/model/engine_codes.h"
#include "engine/run/task_control.h"
#include "engine/run/task_env.h"
#include "package/archive.h"
#include "package/section_table.h"
#include "platform/files.h"
#include "platform/translate.h"
#include "state/installer_log.h"
#include "transfer/encoders.h"

namespace tv {

namespace {

// The files section of the installation executable, read straight from it.
class SectionSource : public CUploadSource {
 public:
  SectionSource(const std::string& path, int64_t offset, int64_t length)
      : fd_(open_for_reading(path)), offset_(offset), length_(length) {}
  ~SectionSource() override {
    if (fd_ >= 0) close_file(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  int64_t BytesConsumed() const override { return done_; }
  // Returns 0 only once the whole range has been delivered; a file that ends early gives
  // kReadAbort instead, so a truncated section cannot pass as a finished upload. With length_ 100
  // and done_ 90, a request for 64 bytes is cut to 10, which keeps a part from running into the
  // next one.
  std::size_t Read(char* dest, std::size_t n) override {
    const int64_t left = length_ - done_;
    if (left <= 0) return 0;
    const long long got = read_at(fd_, dest, std::min<int64_t>(int64_t(n), left),
                                  static_cast<std::uint64_t>(offset_ + done_));
    if (got <= 0) return kReadAbort;  // the file ended early or cannot be read
    done_ += got;
    return static_cast<std::size_t>(got);
  }

 private:
  int fd_;
  int64_t offset_, length_, done_ = 0;
};

// The parts' progress as one transfer of the whole archive, handed on one call at a time (as
// the task's listener expects); once any part fails or the listener says stop, every part stops.
class PartsProgress {
 public:
  PartsProgress(CTransferListener* to, int64_t total, int parts) : to_(to), total_(total), sent_(parts) {
    for (int i = 0; i < parts; ++i) parts_.push_back(std::make_unique<One>(*this, i));
  }
  CTransferListener& of(int part) { return *parts_[part]; }
  void stop() { stop_ = true; }

 private:
  struct One : CTransferListener {
    One(PartsProgress& all, int index) : all(all), index(index) {}
    bool OnProgress(double, double, double, double uploaded, const std::string& label, int, int) override {
      return all.report(index, int64_t(uploaded), label);
    }
    PartsProgress& all;
    int index;
  };
  // uploaded is the part's running count, not an increment, so it replaces the old value: parts at
  // 3, 5 and 2 bytes report 10, and the first moving to 4 reports 11. The lock covers the call to
  // to_ as well as the sum, so two parts never enter the listener at once.
  bool report(int index, int64_t uploaded, const std::string& label) {
    if (stop_) return true;
    std::lock_guard<std::mutex> hold(mutex_);
    sent_[index] = uploaded;
    int64_t sum = 0;
    for (int64_t n : sent_) sum += n;
    if (to_ && to_->OnProgress(0, 0, double(total_), double(sum), label, 0, 1)) stop_ = true;
    return stop_;
  }

  CTransferListener* to_;
  int64_t total_;
  std::vector<int64_t> sent_;
  std::vector<std::unique_ptr<One>> parts_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
};

}  // namespace

// Size limits the count as well as the connections do: 8 MiB over 6 connections gives min(6, 4) =
// 4 parts, over 3 connections it gives 3. Dividing by kArchivePartMin is what keeps each part of a
// split archive at or above that size.
int archive_parts(int64_t length, int connections) {
  if (length < kSplitArchiveAt || connections < 2) return 1;
  return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(connections, length / kArchivePartMin)));
}

int ArchiveUpload::file_count() const {
  return static_cast<int>(std::count_if(walk_.entries.begin(), walk_.entries.end(),
                                        [](const UnpackEntry& e) { return !e.folder; }));
}

ArchiveUpload::Outcome ArchiveUpload::run(archive& reader) {
  s_ = setup_.control->settings();
  const Outcome outcome = steps(reader);
  remove_ours();
  return outcome;
}

ArchiveUpload::Outcome ArchiveUpload::fail(const std::string& why) {
  why_ = why;
  return Outcome::failed;
}

// Nothing is written to the server before put_script(), so the earlier returns leave nothing to
// remove. The owner test precedes the archive, so a host that fails it costs only the script's
// upload, and the listing precedes unpacking, so a damaged archive is found while falling back is
// still possible.
ArchiveUpload::Outcome ArchiveUpload::steps(archive& reader) {
  if (!setup_.chmod_works)
    return fall_back("the server refuses SITE CHMOD, so whether files PHP writes belong to the "
                     "FTP account cannot be tested");
  std::string why;
  if (!walk_files_section(reader, walk_, why))
    return fall_back("the package files cannot be unpacked by the script: " + why);
  token_ = new_unpack_token();
  if (token_.empty()) return fall_back("no random token for the script's name");
  if (!setup_.control->keep_going()) return Outcome::stopped;
  if (!put_script()) return fall_back("the unpacking script could not be uploaded");
  if (!owner_test()) return why_.empty() ? Outcome::stopped : Outcome::fall_back;
  if (!setup_.control->keep_going()) return Outcome::stopped;
  status(status::archive_upload);
  // put_archive() gives false both for a failed transfer and for one the listener stopped. Asking
  // keep_going() tells them apart, so a Cancel does not turn into a file-by-file upload.
  if (!put_archive())
    return setup_.control->keep_going() ? fall_back("the archive could not be uploaded")
                                        : Outcome::stopped;
  if (!setup_.control->keep_going()) return Outcome::stopped;
  if (!list_matches()) return Outcome::fall_back;
  return unpack();
}

std::string ArchiveUpload::work_folder_url() const {
  std::string account = ftp_login_dir_url(s_);
  if (account.back() != '/') account += '/';
  return account + url_path_escape(s_.work_path) + "/";
}

std::string ArchiveUpload::work_url(const std::string& name) const {
  return work_folder_url() + url_path_escape(name);
}

std::string ArchiveUpload::shown_url(const std::string& name) const {
  std::string shown = ftp_url(s_);
  if (shown.back() != '/') shown += '/';
  return shown + s_.work_path + "/" + name;
}

void ArchiveUpload::status(Status code) {
  if (setup_.listener) setup_.listener->OnStatus(code);
}

bool ArchiveUpload::put_script() {
  const std::string text = unpack_script_text(token_, setup_.zip);
  const std::string name = unpack_script_name(token_);
  CreationJournal& journal = setup_.env->log().journal();
  script_entry_ = journal.add(kKindFtp, true, s_.work_path + "/" + name, s_, int64_t(text.size()));
  setup_.control->log("Uploading the unpacking script to " + shown_url(name) + "\n");
  script_up_ = client_.PutData(work_url(name), text.data(), text.size(), true, false).ok();
  if (script_up_) journal.mark_done(script_entry_);
  return script_up_;
}

// The body is parsed even when the request failed, because it may still hold an error line or
// entries already written. The response code becomes the error only when no closing line was
// found, so a reason given by the script is kept. Both callers go by reply.end, not by the
// returned value.
bool ArchiveUpload::get(const std::string& url, UnpackReply& reply) {
  std::string body;
  const bool ok = client_.Get(url, body, false).ok();
  reply = parse_unpack_reply(body);
  if (!ok && reply.end == UnpackReply::End::missing)
    reply.error = "no answer (" + std::to_string(client_.GetLastResponseCode()) + ")";
  return ok;
}

// A file PHP writes must be one the FTP account can change and delete: on a host where PHP
// runs as another user the unpacked files would be out of the user's reach for good.
bool ArchiveUpload::owner_test() {
  std::string reply;
  // The body must be exactly "OK" and a newline. A successful request alone proves little: a
  // server that does not run PHP may send the script's source as text, which fails the comparison.
  const bool ok = client_.Get(unpack_request_url(s_, token_, "probe"), reply, false).ok();
  if (!ok || reply != "OK\n") {
    why_ = "the unpacking script does not run or cannot write (" +
           (ok ? loggable_reply(reply.substr(0, reply.find('\n'))) : client_.GetLastCurlError()) + ")";
    return false;
  }
  // From here the probe file exists. The flag is cleared only after FTP has deleted it, so if the
  // account is refused, remove_ours() asks the script, which wrote the file, to remove it.
  probe_left_ = true;
  const std::string folder = work_folder_url();
  const std::string probe = unpack_probe_name(token_);
  if (!client_.FTPSetPermission(folder, probe, "644", false).ok() ||
      !client_.FTPDelete(folder, probe, false).ok()) {
    // SFTP has no reply text: the transfer library's error says what went wrong.
    std::string said = loggable_reply(client_.GetLastResponse());
    if (said.empty()) said = client_.GetLastCurlError();
    why_ = "files written by PHP do not belong to the FTP account (the server refused to change "
           "or delete one: " + said + ")";
    return false;
  }
  probe_left_ = false;
  return true;
}

bool ArchiveUpload::put_archive() {
  const SectionTable& t = setup_.env->sections();
  const std::string name = unpack_archive_name(token_, setup_.zip);
  CreationJournal& journal = setup_.env->log().journal();
  // Entered for a split upload too, because the script's join creates this file on the server. The
  // entry is marked done only after the upload, and the join where there is one, has succeeded.
  archive_entry_ = journal.add(kKindFtp, true, s_.work_path + "/" + name, s_, t.files_length);
  archive_journaled_ = true;
  const int parts = archive_parts(t.files_length, setup_.connections);
  if (parts > 1) {
    archive_up_ = put_parts(parts) && join_parts(parts);
  } else {
    SectionSource source(t.path, t.files_offset, t.files_length);
    if (!source.ok()) return false;
    setup_.control->log("Uploading the package archive to " + shown_url(name) + "\n");
    client_.progress_label = name;
    archive_up_ = client_.PutFile(work_url(name), &source, setup_.upload_progress, t.files_length,
                                  false).ok();
  }
  if (archive_up_) journal.mark_done(archive_entry_);
  return archive_up_;
}

// All parts are journaled on this thread before the first upload starts; the workers write only to
// their own slots of up and errors, and the journal is updated after they are joined. True means
// that every part is up, not that the archive exists yet: join_parts() must follow.
bool ArchiveUpload::put_parts(int parts) {
  const SectionTable& t = setup_.env->sections();
  const std::string name = unpack_archive_name(token_, setup_.zip);
  CreationJournal& journal = setup_.env->log().journal();
  setup_.control->log("Uploading the package archive in " + std::to_string(parts) +
                      " parts, one per connection, to " + shown_url(name) + ".part*\n");
  std::vector<int64_t> from(parts + 1);
  // Neighbouring parts share a boundary and the last one ends exactly at the length, so no byte is
  // lost or sent twice: 10 bytes in 3 parts give 0, 3, 6, 10, hence sizes 3, 3 and 4.
  for (int i = 0; i <= parts; ++i) from[i] = t.files_length * i / parts;
  parts_.assign(parts, Part{});
  for (int i = 0; i < parts; ++i) {
    parts_[i].entry = journal.add(kKindFtp, true, s_.work_path + "/" + unpack_part_name(token_, setup_.zip, i),
                                  s_, from[i + 1] - from[i]);
    parts_[i].journaled = true;
  }
  PartsProgress progress(setup_.upload_progress, t.files_length, parts);
  // char and not bool, because std::vector<bool> packs its elements into shared storage, and
  // workers setting neighbouring flags would race.
  std::vector<char> up(parts, 0);
  std::vector<std::string> errors(parts);
  std::vector<std::thread> threads;
  // i is captured by value because the loop moves on while the thread runs. The locals captured by
  // reference stay valid because the threads are joined below, before the function returns.
  for (int i = 0; i < parts; ++i)
    threads.emplace_back([&, i] {
      CFTPClient client;
      client.progress_label = name;
      SectionSource source(t.path, t.files_offset + from[i], from[i + 1] - from[i]);
      up[i] = source.ok() && client.PutFile(work_url(unpack_part_name(token_, setup_.zip, i)), &source,
                                            &progress.of(i), from[i + 1] - from[i], false)
                                 .ok();
      if (!up[i]) {
        errors[i] = client.GetLastCurlError();
        // Makes the next progress call of the other parts return true, so they end early: the
        // archive cannot be joined with one part absent.
        progress.stop();
      }
    });
  for (std::thread& th : threads) th.join();
  bool all = true;
  for (int i = 0; i < parts; ++i) {
    if (up[i]) journal.mark_done(parts_[i].entry);
    else if (all) {
      all = false;
      setup_.control->log("Part " + std::to_string(i) + " of the archive did not go up: " + errors[i] + "\n");
    }
  }
  return all;
}

// The script joins the parts into the archive and removes them; what it answers must be the
// archive's length (the list that follows checks every byte of it through the entries' CRCs).
bool ArchiveUpload::join_parts(int parts) {
  std::string body;
  const bool ok = client_.Get(unpack_request_url(s_, token_, "join") + "&parts=" + std::to_string(parts), body,
                              false).ok();
  CreationJournal& journal = setup_.env->log().journal();
  // For a section of 9000000 bytes the body must be "OK 9000000" and a newline. With any other
  // answer the parts stay flagged as journaled, and remove_ours() tries to delete them.
  const bool joined = ok && body == "OK " + std::to_string(setup_.env->sections().files_length) + "\n";
  if (joined) {
    for (Part& part : parts_) {
      journal.withdraw(part.entry);
      part.journaled = false;
    }
  } else {
    setup_.control->log("The script did not join the archive's parts: " +
                        (ok ? loggable_reply(body.substr(0, body.find('\n'))) : client_.GetLastCurlError()) + "\n");
  }
  return joined;
}

bool ArchiveUpload::list_matches() {
  UnpackReply reply;
  get(unpack_request_url(s_, token_, "list"), reply);
  if (reply.end != UnpackReply::End::end) {
    why_ = "the script could not read the archive on the server (" +
           (reply.end == UnpackReply::End::error ? reply.error : std::string("no answer")) + ")";
    return false;
  }
  std::string difference = first_difference(walk_.entries, 0, reply.entries);
  // first_difference() finds nothing wrong with a list that is merely shorter, hence the size
  // check. The number on the END line is held against archive_entries, which also counts the top
  // folder's own entry that the walk leaves out of entries.
  if (difference.empty() && (reply.entries.size() != walk_.entries.size() ||
                             reply.next != walk_.archive_entries))
    difference = "the server lists " + std::to_string(reply.entries.size()) + " entries, the package " +
                 std::to_string(walk_.entries.size());
  if (!difference.empty()) {
    why_ = "the archive on the server differs from the package: " + difference;
    return false;
  }
  return true;
}

// Entries are marked done as they are added, since the script reports what it has already written.
// With package folder "shop", the folder "img" is entered as "shop/img/" and the file "a.txt" as
// "shop/a.txt".
void ArchiveUpload::journal(const UnpackReply& reply) {
  CreationJournal& journal = setup_.env->log().journal();
  const std::string base = s_.package_folder_name.empty() ? "" : s_.package_folder_name + "/";
  for (const std::string& folder : reply.parents)
    journal.mark_done(journal.add(kKindFtp, false, base + folder + "/", s_, 0));
  for (const UnpackEntry& e : reply.entries) {
    // A folder that was there before is not ours to remove; a file is, as with FTP.
    if (e.folder && !e.created) continue;
    journal.mark_done(journal.add(kKindFtp, !e.folder, base + e.path + (e.folder ? "/" : ""), s_,
                                  e.folder ? 0 : e.size));
  }
}

// from and at are the position the script gave in its last NEXT line and are handed back
// unchanged, while seen indexes walk_.entries. The two counts differ when the archive holds an
// entry for the top folder.
ArchiveUpload::Outcome ArchiveUpload::unpack() {
  status(status::server_unpacking);
  const int total = static_cast<int>(walk_.entries.size());
  // 800 entries give 50 per request; 10 entries give 0, raised to 1; 20000 give 1250, cut to 500.
  const int batch = setup_.batch > 0 ? setup_.batch : std::clamp(total / 16, 1, 500);
  int64_t from = 0, at = 0;
  std::size_t seen = 0;  // entries of our walk the script has reported
  for (;;) {
    if (!setup_.control->keep_going()) return Outcome::stopped;
    UnpackReply reply;
    get(unpack_batch_url(s_, token_, from, at, batch, setup_.server_perms), reply);
    // Done before the reply is checked, so that entries it reports are on record for removal even
    // if it proves wrong or incomplete.
    journal(reply);
    const bool wrote = !reply.entries.empty() || !reply.parents.empty();
    std::string difference = first_difference(walk_.entries, seen, reply.entries);
    seen += reply.entries.size();
    if (wrote) unpacked_ += int64_t(reply.entries.size());
    if (setup_.listener && !reply.entries.empty())
      setup_.listener->OnProgress(ProgressCategory::server_unpack, 0, int64_t(seen), 0, total, 0,
                                  reply.entries.back().path, static_cast<int>(seen), total);
    if (reply.end == UnpackReply::End::end && difference.empty() && seen != walk_.entries.size())
      difference = "the server unpacked " + std::to_string(seen) + " entries, the package has " +
                   std::to_string(walk_.entries.size());
    // walk_.index[seen] is the archive position of the next entry still owed. If positions 1, 2
    // and 3 are ours and two have been reported, that is index[2] = 3, and a NEXT of 4 would pass
    // over it.
    if (reply.end == UnpackReply::End::next && difference.empty() &&
        (reply.next <= from || (seen < walk_.index.size() && walk_.index[seen] < reply.next)))
      difference = "the script skipped entries";
    std::string problem;
    if (!difference.empty())
      problem = "what the server unpacked differs from the package: " + difference;
    else if (reply.end == UnpackReply::End::error)
      problem = "the unpacking script stopped: " + reply.error;
    else if (reply.end == UnpackReply::End::missing)
      problem = "the unpacking script gave no complete answer" +
                (reply.error.empty() ? std::string() : " (" + reply.error + ")");
    if (!problem.empty()) {
      if (unpacked_ == 0) return fall_back(problem);
      return fail(problem);
    }
    if (reply.end == UnpackReply::End::end) return Outcome::done;
    from = reply.next;
    at = reply.next_at;
  }
}

void ArchiveUpload::remove_ours() {
  if (token_.empty()) return;
  CreationJournal& journal = setup_.env->log().journal();
  // A broken upload may have left part of the archive.
  if (archive_journaled_ && client_.FTPDelete(work_folder_url(), unpack_archive_name(token_, setup_.zip), false).ok())
    journal.withdraw(archive_entry_);
  for (std::size_t i = 0; i < parts_.size(); ++i)
    if (parts_[i].journaled &&
        client_.FTPDelete(work_folder_url(), unpack_part_name(token_, setup_.zip, int(i)), false).ok())
      journal.withdraw(parts_[i].entry);
  // The script is deleted last because the unprobe request needs it in place.
  if (script_up_) {
    if (probe_left_) {
      std::string reply;
      client_.Get(unpack_request_url(s_, token_, "unprobe"), reply, false);
    }
    // Here, as above, an entry is withdrawn only after the delete succeeded; a file that could not
    // be deleted stays in the journal.
    if (client_.FTPDelete(work_folder_url(), unpack_script_name(token_), false).ok())
      journal.withdraw(script_entry_);
  }
}

}  // namespace tv
