#pragma once
// Small doubles for the transfer tests: an in-memory upload source and a
// listener that records every progress report.

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "support/file_access.h"
#include "transfer/ftp_client.h"

namespace tvtest {

class MemorySource : public tv::CUploadSource {
public:
    explicit MemorySource(std::string data) : data_(std::move(data)) {}
    std::int64_t BytesConsumed() const override { return static_cast<std::int64_t>(pos_); }
    std::size_t Read(char* dest, std::size_t n) override {
        n = std::min(n, data_.size() - pos_);
        std::memcpy(dest, data_.data() + pos_, n);
        pos_ += n;
        return n;
    }

private:
    std::string data_;
    std::size_t pos_ = 0;
};

struct Report {
    std::array<double, 4> amounts;
    std::string label;
    int index;
    int count;
};

class RecordingListener : public tv::CTransferListener {
public:
    double abort_after_bytes = -1;  // >= 0: cancel once more bytes than this went up
    std::vector<Report> reports;
    bool OnProgress(double dt, double dn, double ut, double un, const std::string& label, int index,
                    int count) override {
        reports.push_back({{dt, dn, ut, un}, label, index, count});
        return abort_after_bytes >= 0 && un > abort_after_bytes;
    }
};

inline int file_mode(const std::string& path) { return server_file_mode(path); }

}  // namespace tvtest
