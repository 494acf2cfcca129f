#pragma once
// Taking away what the engine made on the target: the names the setup script is to delete,
// and the created files and folders, each from the place recorded in its own snapshot.
#include <string>
#include <vector>

#include "engine/model/created_items.h"
#include "state/install_settings.h"
#include "engine/pool/upload_pool_item.h"  // account_folder_url

namespace tv {

class CFTPClient;
class TaskControl;

// "?cmd=delete-files&paths=" + the names joined by ":" on the setup script of `settings`;
// true with nothing to delete, else whether the request went through. Sent names are
// dropped from the list.
bool delete_server_paths(ServerPaths& server_paths, const SettingsSnapshot& settings);

// Files newest first, then folders newest first; only temporary items unless `all`. Remote
// items go through `client` (kept open by the caller), local ones are removed below their
// snapshot's local folder. Deleted items leave the lists; true when every attempt succeeded.
bool delete_created_items(CreatedItems& files, CreatedItems& folders, bool all, CFTPClient& client,
                          TaskControl& control);

}  // namespace tv
