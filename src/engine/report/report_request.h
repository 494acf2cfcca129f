#pragma once
// The error report of this run: the package's facts, the log, and the passwords of the
// settings, which the report masks wherever they would appear.
#include <string>

#include "engine/report/error_report.h"
#include "engine/report/report_mailer.h"

namespace tv {

class InstallContext;

ReportFacts report_facts(InstallContext& ctx);
ReportRequest report_request(InstallContext& ctx, const ContactDetails& contact, const std::string& message,
                             const MailerAddresses& mailers = configured_mailers());

}  // namespace tv
