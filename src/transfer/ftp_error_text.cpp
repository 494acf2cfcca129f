#include "transfer/ftp_error_text.h"

#include "platform/translate.h"

namespace tv {

void set_transfer_translator(TransferTranslator translate) { set_translator(translate); }

std::string transfer_tr(const char* text) { return tr(text); }

std::string FTPErrorText(int result) {
    switch (result) {
    case 28: return tr("Connection timed out.");
    case 6: return tr("Unable to resolve host.");
    case 56:
        return tr("A data transfer error occured.\n") +
               tr("Perhaps a firewall is blocking the connection?");
    case 7: return tr("Unable to connect to the FTP server.");
    case 10:
    // The library of today reports a refused login as 67 (login denied).
    case 67: return tr("FTP password incorrect.");
    case 12: return tr("Unknown FTP username.");
    case 9:
        return tr("FTP access denied to this folder.\n") +
               tr("Please check the folder exists and that you can access it.");
    default: return {};
    }
}

}  // namespace tv
