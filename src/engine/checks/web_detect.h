#pragma once
// Finding the web address under which the FTP folder is served, and the web test's message
// for a web server that does not answer the ping.
#include <string>
#include <vector>

#include "engine/model/listeners.h"
#include "engine/run/task_control.h"
#include "state/install_settings.h"

namespace tv {

// "http://" + host, "http://www." + host, "http://ns." + host; the host is the FTP host with
// everything up to the first "ftp" and the character after it dropped.
std::vector<std::string> web_address_candidates(const std::string& ftp_host);

// The folders below a web address that may serve the FTP folder, deepest first: the FTP
// folder itself, then with its leading folders dropped one by one, down to "/". Each starts
// and ends with "/".
std::vector<std::string> web_folder_candidates(const std::string& ftp_dir);

// The address pinged for folder candidate `index` (the later ones carry one "/" more).
std::string detection_ping_url(const std::string& base, const std::vector<std::string>& folders,
                               std::size_t index, const SettingsSnapshot& s);

// OnCheckStep 84, then the candidates; on success the address found is the task's finding
// (http_url). Ends with OnWebResult, except when stopped before the first candidate.
void detect_web_address(TaskControl& control, CheckListener& listener);

// The text of OnError 7 for a ping that did not answer "pong", by HTTP response code
// (0: no answer at all). A 401 is reported as error::web_login, not by this text.
std::string web_test_message(long response_code, const InstallSettings& s);

}  // namespace tv
