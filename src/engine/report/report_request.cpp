/*
 * Gathers from the install context what a report needs: report_facts collects the package's facts
 * and the secrets to mask, and report_request adds contact, message, mailers and log path.
 */
#include "engine/report/report_request.h"

#include "engine/run/install_context.h"
#include "transfer/encoders.h"

namespace tv {

ReportFacts report_facts(InstallContext& ctx) {
  ReportFacts facts;
  facts.package_name = ctx.package().package_name;
  facts.manufacturer_email = ctx.package().manufacturer_email;
  // Addresses carry the passwords escaped: both spellings are kept out.
  for (const std::string& secret :
       {ctx.settings().ftp_password, ctx.settings().http_password, ctx.settings().ssh_key_passphrase}) {
    // Unset passwords add nothing to the list.
    if (secret.empty()) continue;
    facts.secrets.push_back(secret);
    // The escaped form is added only when it differs, so a password that escaping leaves alone is
    // listed once.
    if (url_escape(secret) != secret) facts.secrets.push_back(url_escape(secret));
  }
  return facts;
}

ReportRequest report_request(InstallContext& ctx, const ContactDetails& contact, const std::string& message,
                             const MailerAddresses& mailers) {
  // The request holds its own strings, so the worker thread does not need the context.
  ReportRequest request;
  request.mailers = mailers;
  request.contact = trimmed(contact);
  request.message = message;
  request.log_path = ctx.log().path();
  request.facts = report_facts(ctx);
  return request;
}

}  // namespace tv
