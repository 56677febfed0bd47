// Starting vxterm: `vxterm --help` as a program started afresh, against a
// program that does nothing (/bin/true), and how many files the dynamic
// loader tried and did not find on the way (libraries searched for in
// folders that do not hold them).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

// Runs the program to its end with its output into /dev/null (stderr into
// errFd when given) and the environment given; answers its exit status.
int Run(const std::vector<std::string>& argv, const std::vector<std::string>& env, int errFd = -1) {
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (char** e = environ; *e; ++e) envp.push_back(*e);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0) posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Vxterm() { return vxbench::ProgramFolder() + "/vxterm"; }

// Files the loader tried and did not find while starting `vxterm --help`.
// LD_DEBUG=libs shows each library's search as a block: "find library=",
// a "trying file=" line for each file tried along the run paths, then, when
// none of them was it, "search cache=" and the try of the system cache's
// file; a block without the cache ends in the try that opened the library.
int FailedLibraryOpens() {
    char pattern[] = "/tmp/vxbench-ld-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd < 0) return -1;
    unlink(pattern);
    const int status = Run({Vxterm(), "--help"}, {"LD_DEBUG=libs"}, fd);
    std::string text;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(fd);
    if (status != 0) return -1;
    const auto count = [&](const char* what, size_t from, size_t to) {
        int n = 0;
        for (size_t at = text.find(what, from); at < to; at = text.find(what, at + 1)) ++n;
        return n;
    };
    int failed = 0;
    for (size_t at = text.find("find library="); at != std::string::npos;) {
        const size_t next = text.find("find library=", at + 1);
        const size_t end = next == std::string::npos ? text.size() : next;
        const size_t cache = text.find("search cache=", at);
        if (cache < end)
            failed += count("trying file=", at, cache);
        else if (const int tries = count("trying file=", at, end); tries > 0)
            failed += tries - 1;
        at = next;
    }
    return failed;
}

void Startup_VxtermHelp(benchmark::State& state) {
    if (access(Vxterm().c_str(), X_OK) != 0)
        return state.SkipWithError("no vxterm beside vx_bench");
    for (auto _ : state)
        if (Run({Vxterm(), "--help"}, {}) != 0) return state.SkipWithError("vxterm --help failed");
    state.counters["failed_library_opens"] = FailedLibraryOpens();
}
void Startup_True(benchmark::State& state) {
    for (auto _ : state)
        if (Run({"/bin/true"}, {}) != 0) return state.SkipWithError("/bin/true failed");
}
BENCHMARK(Startup_VxtermHelp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Startup_True)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool g_rows = [] {
    vxbench::AddPair("Startup_VxtermHelp", "Startup_True", 0, "");
    vxbench::AddCount("Startup_VxtermHelp", "failed_library_opens", 10, "< 10");
    return true;
}();

}  // namespace
