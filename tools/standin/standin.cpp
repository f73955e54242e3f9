// A stand-in for fMSX-DOS, fMSX-AT and the DOS extender GO32, installed under their names
// (FMSX-DOS.EXE, FMSXAT.EXE, GO32.EXE) in a test or demo folder.
//
// Every start appends a record to "standin.log" beside the program: the program file, the name it was
// started as, its arguments, its current directory, the disk option values and a copy of FMSX.CFG.
// "standin.ctl" beside the program, when present, asks for more, one request a line:
//
//     show                        print what was received to standard output
//     poke a|b OFFSET TEXT        write TEXT at OFFSET of the disk in drive A or B; a disk given as
//                                 ";"-separated pieces counts as the pieces one after the other
//     wait MILLISECONDS           stay running that long
//     exit CODE                   end with that exit code
//
// The log record:
//
//     == start
//     program: GO32.EXE
//     argv0: GO32
//     arg: FMSXAT.EXE
//     cwd: /the/current/directory
//     diska: /tmp/0BIG.DSK;/tmp/1BIG.DSK
//     cfg: 57                     (the byte count, then that many bytes of FMSX.CFG and a line end;
//     <bytes of FMSX.CFG>          "cfg: none" when there is no FMSX.CFG)
//     poke: a 100 ok              (one line per request, "failed" when the disk could not be written)
//     == end
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Poke
{
    char drive = 'a';
    unsigned long long offset = 0;
    std::string text;
};

struct Requests
{
    bool show = false;
    long waitMs = 0;
    int exitCode = 0;
    std::vector<Poke> pokes;
};

fs::path ownPath(const char *argv0)
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec)
        return self;
    return fs::absolute(argv0, ec);
}

std::optional<std::string> readFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Requests readRequests(const fs::path &controlFile)
{
    Requests r;
    const auto text = readFile(controlFile);
    if (!text)
        return r;
    std::istringstream lines(*text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "show") {
            r.show = true;
        } else if (word == "wait") {
            words >> r.waitMs;
        } else if (word == "exit") {
            words >> r.exitCode;
        } else if (word == "poke") {
            Poke p;
            words >> p.drive >> p.offset >> p.text;
            r.pokes.push_back(p);
        }
    }
    return r;
}

// The value after "-diska" or "-diskb" in the option text, split at ";".
std::vector<std::string> diskPieces(const std::string &options, const std::string &option)
{
    std::istringstream words(options);
    std::string word;
    while (words >> word) {
        if (word == option && words >> word) {
            std::vector<std::string> pieces;
            std::string piece;
            std::istringstream parts(word);
            while (std::getline(parts, piece, ';'))
                pieces.push_back(piece);
            return pieces;
        }
    }
    return {};
}

std::string joined(const std::vector<std::string> &pieces)
{
    std::string s;
    for (const std::string &p : pieces)
        s += (s.empty() ? "" : ";") + p;
    return s;
}

// Writes the text at an offset of the disk that the pieces make up together.
bool poke(const std::vector<std::string> &pieces, unsigned long long offset, const std::string &text)
{
    if (pieces.empty() || text.empty())
        return false;
    size_t done = 0;
    unsigned long long start = 0;
    for (const std::string &piece : pieces) {
        std::error_code ec;
        const unsigned long long size = fs::file_size(piece, ec);
        if (ec)
            return false;
        const unsigned long long at = offset + done;
        if (at < start + size) {
            std::fstream f(piece, std::ios::binary | std::ios::in | std::ios::out);
            if (!f)
                return false;
            f.seekp(static_cast<std::streamoff>(at - start));
            const size_t n = static_cast<size_t>(std::min<unsigned long long>(text.size() - done, start + size - at));
            f.write(text.data() + done, static_cast<std::streamsize>(n));
            if (!f)
                return false;
            done += n;
            if (done == text.size())
                return true;
        }
        start += size;
    }
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    const fs::path self = ownPath(argv[0]);
    const fs::path home = self.parent_path();
    const Requests requests = readRequests(home / "standin.ctl");

    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    fs::path cfgFile = "FMSX.CFG";
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '@')
            cfgFile = argv[i] + 1;
    }
    const auto cfg = readFile(cfgFile);
    const std::string options = cfg.value_or(std::string());
    const std::vector<std::string> diska = diskPieces(options, "-diska");
    const std::vector<std::string> diskb = diskPieces(options, "-diskb");

    std::ostringstream record;
    record << "== start\n";
    record << "program: " << self.filename().string() << "\n";
    record << "argv0: " << argv[0] << "\n";
    for (int i = 1; i < argc; ++i)
        record << "arg: " << argv[i] << "\n";
    record << "cwd: " << cwd.string() << "\n";
    if (!diska.empty())
        record << "diska: " << joined(diska) << "\n";
    if (!diskb.empty())
        record << "diskb: " << joined(diskb) << "\n";
    if (cfg)
        record << "cfg: " << cfg->size() << "\n" << *cfg << "\n";
    else
        record << "cfg: none\n";
    for (const Poke &p : requests.pokes) {
        const bool ok = poke(p.drive == 'b' ? diskb : diska, p.offset, p.text);
        record << "poke: " << p.drive << " " << p.offset << " " << (ok ? "ok" : "failed") << "\n";
    }
    record << "== end\n";

    if (std::FILE *log = std::fopen((home / "standin.log").c_str(), "ab")) {
        const std::string bytes = record.str();
        std::fwrite(bytes.data(), 1, bytes.size(), log);
        std::fclose(log);
    }

    if (requests.show) {
        std::cout << "\n[stand-in " << self.filename().string() << "] This is not a real emulator.\n";
        std::cout << "  started as:";
        for (int i = 0; i < argc; ++i)
            std::cout << " " << argv[i];
        std::cout << "\n  in: " << cwd.string() << "\n";
        std::cout << "  " << cfgFile.string() << ": " << (cfg ? options : std::string("(none)\n"));
        for (const auto &[drive, pieces] : {std::pair{'A', diska}, std::pair{'B', diskb}}) {
            for (const std::string &piece : pieces) {
                std::error_code sizeError;
                const auto size = fs::file_size(piece, sizeError);
                std::cout << "  disk " << drive << ": " << piece;
                if (!sizeError)
                    std::cout << " (" << size << " bytes)";
                std::cout << "\n";
            }
        }
        if (requests.waitMs > 0)
            std::cout << "  running for " << requests.waitMs << " ms\n";
        std::cout.flush();
    }

    if (requests.waitMs > 0) {
        timespec ts{requests.waitMs / 1000, (requests.waitMs % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
    }
    return requests.exitCode;
}
