/*
 * Copies the X.509 certificates of the Windows "ROOT" store into strings; a store that cannot be
 * opened gives an empty list.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

#include "platform/system_roots.h"

namespace tv {

std::vector<std::string> system_root_certificates() {
  std::vector<std::string> roots;
  HCERTSTORE store = ::CertOpenSystemStoreW(0, L"ROOT");
  if (!store) return roots;
  // Null asks for the first certificate, and the loop ends on null, so no context remains to be
  // freed.
  PCCERT_CONTEXT cert = nullptr;
  // Each call frees the context it is given.
  while ((cert = ::CertEnumCertificatesInStore(store, cert)) != nullptr)
    if (cert->dwCertEncodingType & X509_ASN_ENCODING)
      roots.emplace_back(reinterpret_cast<const char*>(cert->pbCertEncoded), cert->cbCertEncoded);
  ::CertCloseStore(store, 0);
  return roots;
}

}  // namespace tv
