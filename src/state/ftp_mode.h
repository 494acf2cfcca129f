#pragma once
// Process-wide FTP data-connection mode: passive (default) or active.
// Set by the GUI thread before transfers start; read by every transfer.
namespace tv {
void set_active_mode(bool active);
bool active_mode();
}  // namespace tv
