/*
 * Builds the texts shown to the user when a server check or the installation itself goes wrong. A
 * check reports through one string: plain text is displayed as it stands, while a text starting
 * with "CAPS:" is to be read together with the ServerCaps flags. The functions keep no state and
 * return plain English strings.
 */
#include "engine/installation_chain_messages.h"

namespace tv {

namespace {
constexpr const char* kCaps = "CAPS:";
constexpr int result_couldnt_connect = 7;
}  // namespace

// An exact match, so a longer text that merely starts this way does not count as a clash.
bool is_clash(const std::string& check_text) { return check_text == "CAPS:CLASH"; }

// Names the first step that failed, in the order create folder, upload, delete, remove folder. The
// order matters: once a folder cannot be created, the later flags say nothing useful.
std::string check_failure_message(const std::string& text, const ServerCaps& caps,
                                  int result_code) {
  if (text.rfind(kCaps, 0) != 0) return text;
  std::string m;
  if (!caps.mkdir_ok) {
    m = std::string("Unable to create a folder on the FTP server.\n") +
        "Please check the FTP user has write permissions in the target folder.";
  } else if (!caps.upload_ok && result_code == result_couldnt_connect) {
    // A connection problem: the server said nothing worth quoting.
    return std::string(
               "The connection failed while trying to transfer a file,\nalthough creation of a "
               "temporary folder was possible.\n\n") +
           "Please check connection settings.\n\n" +
           "It is possible a firewall is preventing the FTP connection.";
  } else if (!caps.upload_ok) {
    m = std::string(
            "This program was unable to upload a file to the FTP server,\nalthough creation of a "
            "temporary folder was possible.\n") +
        "Please check permissions on the target FTP server.";
  } else if (!caps.delete_ok) {
    m = std::string(
            "Unable to delete a temporary file on the FTP server,\nalthough creation of a "
            "temporary folder\nand uploading of a test file was possible.\n") +
        "Please check permissions on the target FTP server.";
  } else if (!caps.rmdir_ok) {
    m = std::string("Unable to delete a temporary folder on the FTP server.\n") +
        "Please check permissions on the target FTP server.";
  } else {
    // With all four steps fine, what follows the five characters of "CAPS:" is the message itself.
    return text.substr(5);
  }
  // "CAPS:550 Denied" ends up quoted as "550 Denied" below the explanation.
  return m + "\n\n" + "Last response from FTP server:\n" + text.substr(5);
}

std::string clash_question(const std::string& name) {
  if (!name.empty())
    return "The folder '" + name + "' already exists on the server.\n" +
           "Overwrite the previous installation?";
  return std::string("The upload folder is not empty.\n") +
         "Files in the upload folder may be overwritten during installation.\n" + "Continue?";
}

std::string removal_failed_message(const std::string& name) {
  return "It was not possible to delete some files or folders\nfrom the folder '" + name + "'." +
         "\n\n" + "You may need to delete these items manually." + "\n";
}

std::string install_problem_message() {
  return std::string("A problem occured during installation.") + "\n\n" +
         "You may run this installer again to complete the tasks." + "\n";
}

}  // namespace tv
