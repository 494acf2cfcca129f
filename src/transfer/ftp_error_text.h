#pragma once
#include <string>

#include "transfer/transfer_result.h"

namespace tv {

// The user message for a transfer result code; empty when there is none, and the
// caller then shows the library's own text (CFTPClient::GetLastCurlError). `sftp`: the
// account is reached over SFTP, and the messages name that server.
std::string FTPErrorText(TransferResult result, bool sftp = false);

// The core's translation lookup (platform/translate.h) under the names this layer uses.
using TransferTranslator = std::string (*)(const std::string&);
void set_transfer_translator(TransferTranslator translate);
// One literal through the installed translation (unchanged without one).
std::string transfer_tr(const char* text);

}  // namespace tv
