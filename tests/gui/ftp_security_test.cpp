// The FTP account page's connection security: the choice, the question about a certificate
// that does not verify (against the loopback FTP server with TLS), what a Yes remembers, and a
// server without TLS when TLS is required.
#include <gtest/gtest.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/run/install_context.h"
#include "gui/target_rig.h"
#include "state/trusted_certificates.h"
#include "support/test_support.h"
#include "transfer/ftp_security.h"
#include "ui/wizard/ftp_account_page.h"

namespace guitest {
namespace {

using tv::PageId;

// security is the index in the choice: 0 encrypts when the server offers it, 1 requires TLS, 2
// never encrypts. SetSelection sends no event, so the page has to read the choice itself when Next
// is pressed.
void fill(Wizard_Panel_FTP_Account* p, const tvtest::FtpServer& ftp, const std::string& folder,
          int security) {
  p->host->SetValue("127.0.0.1");
  p->port->SetValue(std::to_string(ftp.port()));
  p->user->SetValue(ftp.user());
  p->password->SetValue(ftp.password());
  p->folder->SetValue(folder);
  p->security->SetSelection(security);
}

// True once the page can be used again: Next enabled, the fields open for changes and no busy
// cursor left. Callers wait for it, since the page may still be finishing its check when the
// message has already been answered.
bool page_normal(TargetRig& t, Wizard_Panel_FTP_Account* p) {
  return t.shown() == PageId::ftp_account && t.wizard().next_button()->IsEnabled() &&
         p->host->IsEditable() && p->security->IsEnabled() && BusyCursor::depth() == 0;
}

// Made at the first call and kept until the program ends. The server's certificate and the
// fingerprint compared with it must come from the same set, so callers must not build one of their
// own.
const tvtest::TestCertificates& certs() {
  static tvtest::TestCertificates c;
  return c;
}

}  // namespace

TEST(FtpSecurityPage, ChoiceOffersTheThreeModesAndIsStored) {
  // The security state lives outside the rig, so it is cleared before the test and again at its
  // end; otherwise a server remembered elsewhere could change the result.
  tv::reset_ftp_security_state();
  TargetRig t;
  tvtest::ScopedCaFile ca(certs().ca_file());
  tvtest::FtpServer ftp(tvtest::TestCertificates::server_switches(certs().trusted()));
  // An ASSERT that fails inside go_to_target only returns from that function. The wrapper ends
  // this test as well, before it uses a page that is not there.
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  ASSERT_EQ(p->security->GetCount(), 3u);
  EXPECT_EQ(text(p->security->GetString(0)), "Encrypt (TLS) when the server offers it");
  EXPECT_EQ(text(p->security->GetString(1)), "Always encrypt (TLS required)");
  EXPECT_EQ(text(p->security->GetString(2)), "Never encrypt (plain FTP)");
  EXPECT_EQ(p->security->GetSelection(), 0) << "encryption when offered is the default";
  EXPECT_EQ(text(p->security->GetName()), "Connection security:");
  EXPECT_TRUE(p->security->IsEnabled());
  fill(p, ftp, "", 1);
  EXPECT_TRUE(screenshot(&t.wizard(), "51a-ftpaccount-security"));
  for (const std::string& c : clipped_controls(&t.wizard())) ADD_FAILURE() << c;
  t.next();
  // Next only starts the check. The http page appears when it has succeeded, so the settings and
  // the log are read after this wait.
  ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000))
      << text(p->status->GetLabel());
  EXPECT_EQ(t.ctx().settings().ftp_security, tv::FtpSecurity::tls_required);
  EXPECT_TRUE(tv::tls_server_seen(tv::ftp_server_key("127.0.0.1", ftp.port())));
  // PROT sets the protection of the data connections, so its count shows that the session used TLS
  // beyond the login.
  EXPECT_GT(ftp.count("PROT"), 0) << ftp.log_text();
  EXPECT_NE(t.log().find("FTP security: tls-required\n"), std::string::npos);
  tv::reset_ftp_security_state();
}

// A self-signed certificate: the question shows what the certificate is; No leaves the page
// usable with nothing trusted, Yes trusts it for this server (remembered) and the check goes
// on over TLS. A fingerprint stored earlier for another certificate does not let it through.
TEST(FtpSecurityPage, UnverifiedCertificateIsAskedAboutNoStaysYesIsRemembered) {
  tv::reset_ftp_security_state();
  TargetRig t;
  tvtest::ScopedCaFile ca(certs().ca_file());
  tvtest::FtpServer ftp(tvtest::TestCertificates::server_switches(certs().self_signed()));
  const std::string server = tv::ftp_server_key("127.0.0.1", ftp.port());
  const std::string fp = tvtest::TestCertificates::fingerprint(certs().self_signed());
  const std::string other = tvtest::TestCertificates::fingerprint(certs().expired());
  // The server starts out with a stored fingerprint, but of a different certificate. The question
  // must still come, which shows that the fingerprint is compared and not just the server's name.
  ASSERT_TRUE(tv::save_trusted_certificate(server, other));
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  fill(p, ftp, "", 0);
  // No has to come first: it must leave the stored fingerprint as it was, so that the second round
  // asks again. After a Yes there would be nothing left to ask.
  for (int answer : {wxID_NO, wxID_YES}) {
    // A new script for each round, so shown[0] is this round's question and not the one from
    // before.
    DialogScript script;
    script.answer(answer);
    t.next();
    ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 60000)) << text(p->status->GetLabel());
    const DialogScript::Shown& q = script.shown[0];
    // rfind with position 0 can match only at the start, so this checks that the message begins
    // with the sentence.
    EXPECT_EQ(q.message.rfind("The FTP server's certificate could not be verified.\n", 0), 0u)
        << q.message;
    // The explicit std::string is needed because the elements of the list must have one type, and
    // some are built from fp and server. Of the two dates only the labels are checked.
    for (const std::string& part :
         {"SHA-256 fingerprint: " + fp + "\n", std::string("Subject: CN=127.0.0.1\n"),
          std::string("Issuer: CN=127.0.0.1\n"), std::string("Valid from: "),
          std::string("Valid until: "), std::string("Problem: self-signed certificate"),
          "Server: " + server + "\n", std::string("Trust this certificate for this server?")})
      EXPECT_NE(q.message.find(part), std::string::npos) << part << "\n" << q.message;
    EXPECT_TRUE(q.style & wxYES_NO);
    EXPECT_TRUE(q.style & wxNO_DEFAULT) << "trusting is never the default";
    EXPECT_EQ(ftp.count("PASS"), 0) << "no password before the certificate is trusted";
    if (answer == wxID_NO) {
      ASSERT_TRUE(wait_for([&] { return page_normal(t, p); }, 10000));
      EXPECT_EQ(tv::load_trusted_certificate(server), other) << "nothing trusted on No";
      EXPECT_EQ(tv::trusted_certificate(server), other);
    } else {
      ASSERT_TRUE(wait_for([&] { return t.shown() == PageId::http; }, 60000))
          << text(p->status->GetLabel());
      // One Yes has to cover the rest of the check. A second question would also find the script
      // without an answer.
      EXPECT_EQ(script.shown.size(), 1u) << "asked once";
      // The new fingerprint has taken the place of the other certificate's.
      EXPECT_EQ(tv::load_trusted_certificate(server), fp);
      EXPECT_TRUE(tv::tls_server_seen(server));
      EXPECT_GT(ftp.count("PASS"), 0);
      EXPECT_GT(ftp.count("PROT"), 0);
    }
  }
  tv::reset_ftp_security_state();
}

TEST(FtpSecurityPage, PlainServerWithTlsRequiredFailsClearly) {
  tv::reset_ftp_security_state();
  TargetRig t;
  tvtest::FtpServer ftp;
  ASSERT_NO_FATAL_FAILURE(t.go_to_target(true));
  Wizard_Panel_FTP_Account* p = t.ftp_account()->panel();
  fill(p, ftp, "", 1);
  DialogScript script;
  script.answer(wxID_OK);
  t.next();
  ASSERT_TRUE(wait_for([&] { return !script.shown.empty(); }, 60000)) << text(p->status->GetLabel());
  EXPECT_NE(script.shown[0].message.find(
                "The FTP server does not offer encryption (TLS), and this installation requires it."),
            std::string::npos)
      << script.shown[0].message;
  // The check must stop before the login: not even the user name may go over the unencrypted
  // connection.
  EXPECT_EQ(ftp.count("USER"), 0);
  ASSERT_TRUE(wait_for([&] { return page_normal(t, p); }, 10000));
  tv::reset_ftp_security_state();
}

}  // namespace guitest
