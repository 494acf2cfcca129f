// tarvolo-pack: build an installation executable from a folder and PACKAGE.json, or show what
// the driver reads from one.
#include "inspect.h"
#include "pack.h"

#include <cstring>
#include <iostream>

namespace {

// 64 keeps a wrong command line apart from 1, a failed build.
int usage() {
    std::cerr << "usage:\n"
                 "  tarvolo-pack build --from DIR --info PACKAGE.json --out FILE [--zip]\n"
                 "                     [--locale-files DIR] [--stub FILE] [--upload-as-archive]\n"
                 "  tarvolo-pack inspect FILE\n";
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string cmd = argv[1];
    if (cmd == "inspect") {
        if (argc != 3) return usage();
        return tvpack::inspect(argv[2], std::cout, std::cerr);
    }
    if (cmd != "build") return usage();
    tvpack::BuildOptions o;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument and advances the loop's own `i`, so the loop does not see it as
        // an option. False when the option stands last. The argument is taken as it is: "--out
        // --zip" sets the output name to "--zip".
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--from") ok = value(o.from_dir);
        else if (a == "--info") ok = value(o.info_json);
        else if (a == "--out") ok = value(o.out);
        else if (a == "--locale-files") ok = value(o.locale_files_dir);
        else if (a == "--stub") ok = value(o.stub_file);
        else if (a == "--zip") o.zip = true;
        else if (a == "--upload-as-archive") o.upload_as_archive = true;
        else ok = false;
        if (!ok) return usage();
    }
    // Checked after the loop because options come in any order. An empty argument counts as
    // missing, and of a repeated option the last value stands.
    if (o.from_dir.empty() || o.info_json.empty() || o.out.empty()) return usage();
    std::string error;
    if (!tvpack::build_package(o, error)) {
        std::cerr << "tarvolo-pack: " << error << "\n";
        return 1;
    }
    return 0;
}
