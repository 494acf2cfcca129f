#pragma once
// The record of this package's installations on this machine, kept in the record
// store under "Veltrax" / "Tarvolo" / <package_id> / <package_name> / <MD5 of target>.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/record_store.h"
#include "state/install_settings.h"

namespace tv {

// 0 package uploaded, 1 reserved, 2 product verified, 3 post-install script run,
// 4 product configured.
using ProgressSteps = std::array<bool, 5>;

// What the record needs to know about the package.
struct RecordPackage {
    long long package_id = 0;
    std::string package_name;
    std::string packager_version;
    std::string product_version;
};

// Location text of an installation target and its key (32 upper-case hex digits of MD5).
std::string installation_location(const InstallSettings& s);
std::string installation_key(const InstallSettings& s);
std::string md5_hex_upper(const std::string& bytes);

// "configured", "installed", "incomplete", "uploaded" or "not uploaded", translated.
std::string stage_word(const ProgressSteps& steps);

class InstallRecord {
public:
    // `settings` and `steps` are the install context's; the steps are copied now
    // and that copy is what save() writes.
    InstallRecord(InstallSettings& settings, ProgressSteps& steps, const RecordPackage& package,
                  RecordRoots roots = RecordRoots::from_environment());

    bool list_installations(std::vector<std::string>& out) const;
    void select(const std::string& key);
    bool read_settings(const std::string& key, SettingsSnapshot& out);
    std::string read_product_version(const std::string& key);
    void read_steps(const std::string& key, ProgressSteps& steps);
    // Applies a saved installation to the context; passive_mode() then tells the FTP mode it
    // was made with, for the caller to switch the transfer layer to.
    bool load(const std::string& key);
    bool passive_mode() const { return passive_mode_; }
    // What save() records as the FTP mode (passive unless set).
    void set_passive_mode(bool passive) { passive_mode_ = passive; }
    bool remove(const std::string& key);
    bool save();

    RecordStore& store() { return *store_; }

private:
    InstallSettings& settings_;
    ProgressSteps& context_steps_;
    ProgressSteps steps_copy_;
    RecordPackage package_;
    std::unique_ptr<RecordStore> store_;
    bool passive_mode_ = true;
};

}  // namespace tv
