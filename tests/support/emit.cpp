// Test helper for the console runner: writes chosen bytes and exits with a chosen code or signal.
// Arguments, handled in order:
//   hex:<bytes as hex>     write these bytes to standard output
//   err:<bytes as hex>     write these bytes to standard error
//   repeat:<n>:<hex>       write the bytes n times
//   sleep:<ms>             sleep
//   waitq                  read standard input until a "q" arrives (or end of input)
//   exit:<code>            exit with this code
//   signal:<n>             raise this signal
//   args                   write every later argument as hex, one per line (LF), then stop
//   cwd                    write the working folder and a LF
//   daemon:<ms>            start a process that keeps the output open for ms, then go on
//   closeout               close standard output and error (the process goes on)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

static std::string fromHex(const char *hex)
{
    std::string out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        const char pair[3] = {hex[i], hex[i + 1], 0};
        out.push_back(static_cast<char>(std::strtoul(pair, nullptr, 16)));
    }
    return out;
}

static std::string toHex(const std::string &bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

static void writeAll(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

int main(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("hex:", 0) == 0) {
            writeAll(1, fromHex(argv[i] + 4));
        } else if (arg.rfind("err:", 0) == 0) {
            writeAll(2, fromHex(argv[i] + 4));
        } else if (arg.rfind("repeat:", 0) == 0) {
            const size_t colon = arg.find(':', 7);
            const long count = std::strtol(arg.c_str() + 7, nullptr, 10);
            const std::string bytes = fromHex(arg.c_str() + colon + 1);
            std::string all;
            for (long k = 0; k < count; ++k)
                all += bytes;
            writeAll(1, all);
        } else if (arg.rfind("sleep:", 0) == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[i] + 6)));
        } else if (arg == "waitq") {
            char c = 0;
            while (::read(0, &c, 1) == 1 && c != 'q') {
            }
        } else if (arg.rfind("exit:", 0) == 0) {
            return std::atoi(argv[i] + 5);
        } else if (arg == "args") {
            for (int k = i + 1; k < argc; ++k)
                writeAll(1, toHex(argv[k]) + "\n");
            return 0;
        } else if (arg == "cwd") {
            char path[4096] = {};
            if (::getcwd(path, sizeof path))
                writeAll(1, std::string(path) + "\n");
        } else if (arg.rfind("daemon:", 0) == 0) {
            if (::fork() == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(argv[i] + 7)));
                std::_Exit(0);
            }
        } else if (arg == "closeout") {
            ::close(1);
            ::close(2);
        } else if (arg.rfind("signal:", 0) == 0) {
            const rlimit noCore{0, 0}; // a test's abort must not leave core files behind
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(std::atoi(argv[i] + 7), SIG_DFL);
            std::raise(std::atoi(argv[i] + 7));
        }
    }
    return 0;
}
