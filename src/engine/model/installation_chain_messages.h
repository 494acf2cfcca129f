#pragma once
// Texts the pages around the installation chain compose from the engine's reports, shared by
// the wizard and tarvolo-install.
#include <string>

#include "engine/model/listeners.h"
#include "engine/model/server_caps.h"
#include "transfer/ftp_security.h"
#include "transfer/ssh_host_keys.h"

namespace tv {

// The account check's failure text as the FTP account page shows it: a connection problem is
// shown as it is; a missing capability becomes the message of the first failed capability
// followed by the server's last response. Not for a clash (that is a question).
std::string check_failure_message(CheckFailure kind, const std::string& text,
                                  const ServerCaps& caps, TransferResult result);
// The question asked when the target folder is already in use.
std::string clash_question(const std::string& package_folder_name);
// The question asked when the FTP server's certificate does not verify.
std::string certificate_question(const CertificateInfo& info);
// An SFTP server's key that is not trusted yet: whether to trust it.
std::string host_key_question(const HostKeyInfo& info);
// The host key question's three answers, as its Yes, No and Cancel buttons say them.
struct HostKeyAnswerLabels {
  std::string always, once, refuse;
};
HostKeyAnswerLabels host_key_answer_labels();
// A key other than the trusted one: the connection is refused, with no offer to go on.
std::string host_key_changed_message(const HostKeyInfo& info, const std::string& trusted);
// The line the review page and the console show when the FTP login went out unencrypted.
std::string unencrypted_notice();

// After a rollback that could not delete everything.
std::string removal_failed_message(const std::string& package_folder_name);

// What the user reads when the package files turn out to be damaged.
std::string package_damaged_message();

// The done page's messages.
std::string install_problem_message();

}  // namespace tv
