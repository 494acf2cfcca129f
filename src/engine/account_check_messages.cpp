// The account page's reading of a failed check_account.
#include "engine/account_check.h"

namespace tv {

CheckFailureMessage check_failure_message(const std::string& text, int result_code,
                                          const ServerCaps& caps,
                                          const std::string& package_folder) {
  static const std::string kCaps = "CAPS:";
  static const std::string kCheckSettings = "\n\nPlease check settings then click Next to try again.";
  CheckFailureMessage out;
  if (text.rfind(kCaps, 0) != 0) {
    out.text = text + kCheckSettings;
    return out;
  }
  const std::string reply = text.substr(kCaps.size());
  if (reply == "CLASH") {
    out.clash_question = true;
    out.text = package_folder.empty()
                   ? std::string("The upload folder is not empty.\n") +
                         "Files in the upload folder may be overwritten during installation.\n" +
                         "Continue?"
                   : "The folder '" + package_folder + "' already exists on the server.\n" +
                         "Overwrite the previous installation?";
    return out;
  }
  std::string message;
  bool with_reply = true;
  if (!caps.mkdir_ok) {
    message = std::string("Unable to create a folder on the FTP server.\n") +
              "Please check the FTP user has write permissions in the target folder.";
  } else if (!caps.upload_ok && result_code == 7) {
    message = std::string("The connection failed while trying to transfer a file,\nalthough "
                          "creation of a temporary folder was possible.\n\n") +
              "Please check connection settings.\n\n" +
              "It is possible a firewall is preventing the FTP connection.";
    with_reply = false;
  } else if (!caps.upload_ok) {
    message = std::string("This program was unable to upload a file to the FTP server,\nalthough "
                          "creation of a temporary folder was possible.\n") +
              "Please check permissions on the target FTP server.";
  } else if (!caps.delete_ok) {
    message = std::string("Unable to delete a temporary file on the FTP server,\nalthough "
                          "creation of a temporary folder\nand uploading of a test file was "
                          "possible.\n") +
              "Please check permissions on the target FTP server.";
  } else if (!caps.rmdir_ok) {
    message = std::string("Unable to delete a temporary folder on the FTP server.\n") +
              "Please check permissions on the target FTP server.";
  } else {
    message = reply;
    with_reply = false;
  }
  if (with_reply) message += "\n\nLast response from FTP server:\n" + reply;
  out.text = message + kCheckSettings;
  return out;
}

}  // namespace tv
