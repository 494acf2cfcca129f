/*
 * Turns a transfer result into the text a user reads, testing one condition after another and
 * returning at the first that yields a message. For key logins, SSH setup failures and refused
 * certificates the result alone is not enough, so the detail comes from what other modules last
 * noted.
 */
#include "transfer/ftp_error_text.h"

#include "platform/translate.h"
#include "transfer/ftp_security.h"
#include "transfer/ssh_host_keys.h"
#include "transfer/ssh_login_key.h"

namespace tv {

void set_transfer_translator(TransferTranslator translate) { set_translator(translate); }

std::string transfer_tr(const char* text) { return tr(text); }

std::string FTPErrorText(TransferResult result, bool sftp) {
    if (result.timed_out()) return tr("Connection timed out.");
    if (result.host_unknown()) return tr("Unable to resolve host.");
    if (result.data_connection_failed())
        return tr("A data transfer error occured.\n") +
               tr("Perhaps a firewall is blocking the connection?");
    if (result.cannot_connect())
        return sftp ? tr("Unable to connect to the SFTP server.") : tr("Unable to connect to the FTP server.");
    if (result.login_refused()) {
        // A noted problem with the login key takes precedence over the password message.
        if (const auto key = last_key_login_problem()) return key_login_message(*key);
        return sftp ? tr("SFTP password incorrect.") : tr("FTP password incorrect.");
    }
    if (result.unknown_user()) return sftp ? tr("Unknown SFTP username.") : tr("Unknown FTP username.");
    if (result.access_denied())
        return tr("FTP access denied to this folder.\n") +
               tr("Please check the folder exists and that you can access it.");
    if (result.tls_unavailable())
        return tr("The FTP server does not offer encryption (TLS), and this installation "
                  "requires it.\n") +
               tr("Choose another connection security setting, or ask your hosting provider "
                  "to enable FTP over TLS.");
    // Without a noted reason this branch returns nothing, and control runs on to the empty string
    // at the end.
    if (result.session_setup_failed())
        if (const auto why = last_ssh_setup_failure()) return ssh_setup_failure_message(*why);
    if (result.certificate_refused()) {
        std::string text = tr("The FTP server's certificate could not be verified.\n");
        // No server name is passed in, so this is the last certificate refused for whichever
        // server; without one the headline stands alone.
        if (auto info = last_rejected_certificate()) text += certificate_description(*info);
        return text;
    }
    return {};
}

}  // namespace tv
