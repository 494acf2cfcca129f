/*
 * Saves and reloads a package's installations, one record per target, filed under the MD5 of the
 * target's location text. The store has a single current path that the methods move: reading and
 * saving select a key and leave the store there, while listing and removing go up to the package
 * level and then restore the path. load() writes into the caller's settings and steps, but save()
 * takes its steps from the copy made at construction.
 */
#include "state/install_record.h"

#include <openssl/evp.h>

#include "platform/translate.h"

namespace tv {
namespace {

constexpr const char* kVendor = "Veltrax";
// Slot 1 has no name, so it is neither written nor read. These texts are the stored value names,
// and changing one makes existing records read as false for that step.
constexpr const char* kStepNames[5] = {"step: package_uploaded", nullptr, "step: product_verified",
                                       "step: post_install_script", "step: product_configured"};

}  // namespace

std::string md5_hex_upper(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

// The MD5 of this text names the record, so any change to its format leaves saved installations
// under keys that are no longer computed.
std::string installation_location(const InstallSettings& s) {
    if (s.remote) return "ftp://" + s.ftp_user + "@" + s.ftp_host + "/" + s.ftp_dir + "/" + s.package_folder_name;
    return s.local_dir + "/" + s.package_folder_name;
}

std::string installation_key(const InstallSettings& s) { return md5_hex_upper(installation_location(s)); }

// Later steps count only on top of verification: uploaded and configured without verified is still
// "uploaded", and verified and configured without the post-install script is "incomplete".
std::string stage_word(const ProgressSteps& st) {
    bool u = st[0], v = st[2], p = st[3], c = st[4];
    if (c && v && p) return tr("configured");
    if (v) return tr(p ? "installed" : "incomplete");
    return tr(u ? "uploaded" : "not uploaded");
}

InstallRecord::InstallRecord(InstallSettings& settings, ProgressSteps& steps, const RecordPackage& package,
                             RecordRoots roots)
    : settings_(settings), context_steps_(steps), steps_copy_(steps), package_(package) {
    // Each name is one key component, whatever characters it holds.
    store_ = std::make_unique<RecordStore>(
        kVendor, KeyPath{"Tarvolo", std::to_string(package_.package_id), package_.package_name}, std::move(roots));
}

bool InstallRecord::list_installations(std::vector<std::string>& out) const {
    RecordStore& store = *store_;
    // The caller may have a record selected, so its path is put back after the listing.
    KeyPath saved = store.path();
    store.set_path({});
    std::vector<std::string> keys = store.sub_keys();
    store.set_path(saved);
    out.insert(out.end(), keys.begin(), keys.end());
    return !keys.empty();
}

void InstallRecord::select(const std::string& key) { store_->set_path({key}); }

bool InstallRecord::read_settings(const std::string& key, SettingsSnapshot& out) {
    select(key);
    out = load_settings(*store_);
    return true;
}

std::string InstallRecord::read_product_version(const std::string& key) {
    select(key);
    return store_->read_text("product_version", "");
}

void InstallRecord::read_steps(const std::string& key, ProgressSteps& steps) {
    select(key);
    for (int i = 0; i < 5; ++i)
        if (kStepNames[i]) steps[i] = store_->read_bool(kStepNames[i], false);
}

bool InstallRecord::load(const std::string& key) {
    SettingsSnapshot loaded;
    if (!read_settings(key, loaded)) return false;
    apply_settings(settings_, loaded);
    // Cleared first because read_steps() leaves slot 1 as it finds it.
    context_steps_ = ProgressSteps{};
    read_steps(key, context_steps_);
    passive_mode_ = store_->read_bool("FTP passive mode", true);
    return true;
}

bool InstallRecord::remove(const std::string& key) {
    KeyPath saved = store_->path();
    store_->set_path({});
    bool removed = store_->delete_sub_key(key);
    store_->set_path(saved);
    return removed && store_->flush();
}

bool InstallRecord::save() {
    InstallSettings snap = settings_;
    select(installation_key(snap));
    store_->write_text("tarvolo_version", package_.packager_version);
    store_->write_text("product_version", package_.product_version);
    store_->write_bool("FTP passive mode", passive_mode_);
    for (int i = 0; i < 5; ++i)
        if (kStepNames[i]) store_->write_bool(kStepNames[i], steps_copy_[i]);
    return save_settings(*store_, snap);
}

}  // namespace tv
