#pragma once
// Test fixtures shared by every test folder. Each one owns what it starts and
// stops it in its destructor, so a failing test never leaves a server behind.
//
//   tvtest::TempDir dir;                      // removed with everything in it
//   tvtest::FtpServer ftp(std::vector<std::string>{"--delay-ms", "10"});
//   ftp.url("sub/")                           // "ftp://tester:secret@127.0.0.1:PORT/sub/"
//   ftp.commands()                            // every command the server received
//   tvtest::PhpServer web(ftp.root());        // serves the FTP root over HTTP
//   tvtest::wait_until([&]{ ... }, 5s);       // bounded wait on a condition
#include "support/child_process.h"
#include "support/file_access.h"
#include "support/ftp_server.h"
#include "support/php_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/wait.h"
