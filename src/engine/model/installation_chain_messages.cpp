/*
 * Composes the finished texts from translated pieces and the data of one case. Fixed wording goes
 * through tr, while server names, key types, fingerprints and server replies are mostly joined on
 * outside it, so the text looked up does not change with the data. The functions keep no state and
 * show nothing themselves; the caller displays the result and deals with any answer.
 */
#include "engine/model/installation_chain_messages.h"

#include "platform/translate.h"

namespace tv {

namespace {
constexpr const char* kCheckPermissions = "Please check permissions on the target FTP server.";
}  // namespace

std::string check_failure_message(CheckFailure kind, const std::string& text,
                                  const ServerCaps& caps, TransferResult result) {
  // Only a missing capability needs explaining from caps; the other kinds return their text
  // unchanged.
  if (kind != CheckFailure::capability) return text;
  std::string m;
  if (!caps.mkdir_ok) {
    m = tr("Unable to create a folder on the FTP server.\n") +
        tr("Please check the FTP user has write permissions in the target folder.");
  } else if (!caps.upload_ok && result.cannot_connect()) {
    // A connection problem: the server said nothing worth quoting.
    return tr("The connection failed while trying to transfer a file,\nalthough creation of a "
              "temporary folder was possible.\n\n") +
           tr("Please check connection settings.\n\n") +
           tr("It is possible a firewall is preventing the FTP connection.");
  } else if (!caps.upload_ok) {
    // Reached when the server could be connected to, so its last reply is worth adding at the end.
    m = tr("This program was unable to upload a file to the FTP server,\nalthough creation of a "
           "temporary folder was possible.\n") +
        tr(kCheckPermissions);
  } else if (!caps.delete_ok) {
    // The order of the tests makes this wording true: delete_ok is looked at only once mkdir_ok
    // and upload_ok have both held.
    m = tr("Unable to delete a temporary file on the FTP server,\nalthough creation of a "
           "temporary folder\nand uploading of a test file was possible.\n") +
        tr(kCheckPermissions);
  } else if (!caps.rmdir_ok) {
    m = tr("Unable to delete a temporary folder on the FTP server.\n") + tr(kCheckPermissions);
  } else {
    return text;
  }
  // The reply is added as the server sent it, untranslated. If all four flags are true, the branch
  // above has already returned the text alone.
  return m + "\n\n" + tr("Last response from FTP server:\n") + text;
}

std::string certificate_question(const CertificateInfo& info) {
  return tr("The FTP server's certificate could not be verified.\n") +
         tr("Someone may be listening in on the connection, or the server uses a certificate "
            "of its own.\n\n") +
         tr("Server: ") + info.server + "\n" + certificate_description(info) + "\n" +
         tr("Trust this certificate for this server?");
}

std::string host_key_question(const HostKeyInfo& info) {
  return tr("The SFTP server's host key is not known yet.\n") +
         tr("Compare its fingerprint with the one your hosting provider gives before you trust "
            "it.\n\n") +
         tr("Server: ") + info.server + "\n" + tr("Key type: ") + info.type + "\n" + tr("Fingerprint: ") +
         info.fingerprint + "\n\n" + tr("Trust this key for this server?");
}

HostKeyAnswerLabels host_key_answer_labels() {
  // The values fill always, once and refuse by position. All three are strings, so a swapped pair
  // would still compile and put the wrong words on a button.
  return {tr("Always trust"), tr("Trust this time"), tr("Cancel")};
}

// Shows the key offered now, from info, next to the trusted fingerprint so the two can be
// compared. It ends in advice and not in a question, as there is nothing to answer.
std::string host_key_changed_message(const HostKeyInfo& info, const std::string& trusted) {
  return tr("WARNING: the SFTP server's host key has changed!\n") +
         tr("Someone may be intercepting the connection, or the server's key was replaced. The "
            "connection was refused before the login: no password was sent.\n\n") +
         tr("Server: ") + info.server + "\n" + tr("Key type: ") + info.type + "\n" + tr("Fingerprint: ") +
         info.fingerprint + "\n" + tr("Trusted fingerprint: ") + trusted + "\n\n" +
         tr("Ask your hosting provider whether the key was changed.");
}

std::string unencrypted_notice() {
  return tr("The connection to the FTP server is not encrypted: the server does not offer TLS.");
}

std::string clash_question(const std::string& name) {
  // The name stands between two separately translated halves, and the quotation marks around it
  // belong to those halves, so a translation has to keep both. An empty name means the package
  // goes straight into the upload folder, so the question is about that folder's content.
  if (!name.empty())
    return tr("The folder '") + name + tr("' already exists on the server.\n") +
           tr("Overwrite the previous installation?");
  return tr("The upload folder is not empty.\n") +
         tr("Files in the upload folder may be overwritten during installation.\n") +
         tr("Continue?");
}

std::string removal_failed_message(const std::string& name) {
  // Here the name goes in through %s, which lets a translation place it anywhere in the sentence.
  return tr_fill("It was not possible to delete some files or folders\nfrom the folder '%s'.",
                 name) +
         "\n\n" + tr("You may need to delete these items manually.") + "\n";
}

std::string package_damaged_message() {
  // Advises a new copy and not another try, because reading the same damaged section again would
  // fail in the same way.
  return tr("The installation file is damaged: the application's files in it cannot be read "
            "completely, so nothing has been installed.") +
         "\n\n" + tr("Please obtain a new copy of this installer.") + "\n";
}

std::string install_problem_message() {
  // Running again can carry on from earlier work: install_local passes over files and folders that
  // the journal lists as created.
  return tr("A problem occured during installation.") + "\n\n" +
         tr("You may run this installer again to complete the tasks.") + "\n";
}

}  // namespace tv
