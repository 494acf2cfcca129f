#pragma once
// The question about an SFTP server's unknown host key, with its three answers on the buttons:
// wxID_YES trusts it always (remembered for this user), wxID_NO for this run only, wxID_CANCEL
// not at all, which is also the default.
#include <string>

class wxWindow;

int ask_host_key(wxWindow* parent, const std::string& text, const std::string& caption);
