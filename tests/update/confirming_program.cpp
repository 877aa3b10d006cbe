// A small program that stands in for the new release: it starts the way the editor does,
// writes what it saw into "ran.txt" of its working folder, then acts as its first argument
// says: "confirm V" confirms a start of version V, "silent" ends without a word, "hang"
// waits to be killed.
#include <unistd.h>

#include <fstream>
#include <string>

#include "update/install.h"

int main(int argc, char** argv) {
    kubra::update::NoteStartup(argc, argv);
    const auto& s = kubra::update::Startup();
    {
        std::ofstream out("ran.txt", std::ios::app);
        out << "ready=" << s.ready << " pipe=" << s.readyPipe << " stdin=" << (::isatty(0) ? "tty" : "other") << "\n";
    }
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "confirm" && argc > 2) {
        kubra::update::ConfirmStartup(argv[2]);
        kubra::update::ConfirmStartup(argv[2]);  // a second frame confirms nothing more
    }
    if (mode == "hang") ::pause();
    return 0;
}
