/*
 * Builds a security descriptor from the SID of the process's user and owns it until destruction.
 * The constructor puts the SID into an SDDL string and converts that; if either step fails,
 * descriptor_ stays null and attributes() returns nullptr.
 */
#include "platform/windows_access.h"

#include <sddl.h>

#include <string>
#include <vector>

namespace tv {

namespace {

std::wstring current_user_sid() {
  HANDLE token = nullptr;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The call above has no buffer and only reports the size needed. If it reports none, size stays
  // 0 and the check below skips the second call.
  std::vector<unsigned char> buffer(size);
  std::wstring sid;
  LPWSTR text = nullptr;
  if (size && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
    sid = text;
    ::LocalFree(text);
  }
  ::CloseHandle(token);
  return sid;
}

}  // namespace

PrivateAccess::PrivateAccess() {
  attributes_.nLength = sizeof attributes_;
  attributes_.bInheritHandle = FALSE;
  const std::wstring sid = current_user_sid();
  if (sid.empty()) return;
  // Protected (no entries inherited from above), full access for the user, passed on to what
  // is made inside a folder.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  if (::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                             nullptr))
    attributes_.lpSecurityDescriptor = descriptor_;
  else
    descriptor_ = nullptr;
}

PrivateAccess::~PrivateAccess() {
  // The conversion allocated the descriptor with LocalAlloc, so it must outlive every use of
  // attributes().
  if (descriptor_) ::LocalFree(descriptor_);
}

}  // namespace tv
