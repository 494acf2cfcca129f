#include <windows.h>
#include <aclapi.h>

#include <vector>

#include "platform/files.h"
#include "platform/windows_support.h"
#include "support/file_access.h"
#include "support/temp_dir.h"

namespace tvtest {

namespace {

std::optional<bool> only_this_user(const std::string& path) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (::GetNamedSecurityInfoW(tv::wide_path(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &sd) != ERROR_SUCCESS)
        return std::nullopt;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(sd, &control, &revision);
    HANDLE token = nullptr;
    ::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    ::GetTokenInformation(token, TokenUser, user.data(), size, &size);
    ::CloseHandle(token);
    bool ok = dacl && (control & SE_DACL_PROTECTED) && dacl->AceCount == 1;
    void* ace = nullptr;
    if (ok && ::GetAce(dacl, 0, &ace)) {
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        ok = allowed->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
             ::EqualSid(reinterpret_cast<PSID>(&allowed->SidStart),
                        reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    }
    ::LocalFree(sd);
    return ok;
}

// Whether this system keeps the access list a folder is made with, asked once.
bool keeps_access_lists() {
    static const bool keeps = [] {
        TempDir dir;
        return tv::make_private_folder(dir.path() + "\\reference") &&
               only_this_user(dir.path() + "\\reference") == true;
    }();
    return keeps;
}

}  // namespace

std::optional<bool> private_to_user(const std::string& path) {
    if (!keeps_access_lists()) return std::nullopt;
    return only_this_user(path);
}

}  // namespace tvtest
