#include "support/vsftpd_server.h"
#include "support/wait.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tvtest {

namespace {

const char* kProgram = "/usr/sbin/vsftpd";

}  // namespace

std::string VsftpdServer::unavailable_reason() {
    if (::access(kProgram, X_OK) != 0) return std::string(kProgram) + " is not installed";
    if (::geteuid() != 0) return "vsftpd must be started by root";
    if (!::getpwnam("ftp")) return "there is no user \"ftp\" for the anonymous login";
    return {};
}

VsftpdServer::VsftpdServer() : work_("tarvolo-vsftpd") {
    const std::string why = unavailable_reason();
    if (!why.empty()) throw std::runtime_error(why);
    const passwd* ftp = ::getpwnam("ftp");
    root_ = work_.file("root");
    const std::string www = root_ + "/www", empty = work_.file("empty");
    for (const std::string& d : {root_, www, empty}) ::mkdir(d.c_str(), 0755);
    ::chmod(work_.path().c_str(), 0755);
    ::chmod(root_.c_str(), 0755);
    if (::chown(www.c_str(), ftp->pw_uid, ftp->pw_gid) != 0)
        throw std::runtime_error("cannot hand " + www + " to the ftp user");
    // A port found free can be taken before vsftpd binds it: then it ends at once, and
    // another port is tried.
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const int port = free_port();
        std::ofstream(work_.file("vsftpd.conf"))
            << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port
            << "\nbackground=NO\n"
               "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
               "write_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
               "anon_other_write_enable=YES\nanon_world_readable_only=NO\nanon_umask=022\n"
               "anon_root=" << root_ << "\nsecure_chroot_dir=" << empty << "\n"
               "pasv_enable=YES\nmax_clients=64\nmax_per_ip=64\n"
               // Containers often forbid the namespaces and the syscall filter.
               "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\n"
               "vsftpd_log_file=" << work_.file("vsftpd.log") << "\nlog_ftp_protocol=YES\n"
               "xferlog_enable=YES\nxferlog_std_format=NO\ndual_log_enable=NO\n";
        ChildProcess::Options o;
        o.stderr_file = work_.file("stderr.txt");
        process_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{kProgram, work_.file("vsftpd.conf")}, o);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (process_->running() && std::chrono::steady_clock::now() < end) {
            if (port_open(port)) {
                port_ = port;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (port_ == 0) process_->stop();
    }
    if (port_ == 0) throw std::runtime_error("vsftpd did not start: " + work_.read("stderr.txt"));
}

VsftpdServer::~VsftpdServer() { stop(); }

void VsftpdServer::stop() {
    if (process_) process_->stop();
}

std::string VsftpdServer::log_text() const {
    std::ifstream in(work_.file("vsftpd.log"), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace tvtest
