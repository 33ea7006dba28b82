// Starting programs: load-and-execute with a DOS command tail, and the command
// interpreter's one job, "PROGRAM ARGS > FILE".
//
// Nothing here goes through a shell. The program is a DOS path resolved to its host
// file and started with fork and execv; the child's argv is the command tail split as
// a DOS C runtime splits it. While the child runs the parent ignores SIGINT and
// SIGQUIT, as system() does, so Ctrl-C reaches the child only.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "platform/dos_names.h"
#include "platform/dos_state_private.h"
#include "base/io_full.h"
#include "base/unique_fd.h"

constexpr size_t TAIL_MAX = 126;

static ExecRecorder recorder;

void dos_set_exec_recorder(ExecRecorder r)
{
    recorder = r;
}

std::vector<std::string> split_command_tail(const char *tail)
{
    std::vector<std::string> args;
    const char *p = tail;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        std::string arg;
        bool quoted = false;
        for (; *p; p++) {
            if (*p == '"') {
                quoted = !quoted;
            } else if (!quoted && (*p == ' ' || *p == '\t')) {
                break;
            } else {
                arg.push_back(*p);
            }
        }
        args.push_back(arg);
    }
    return args;
}

// Blank-separated words, every other character as it is.
static std::vector<std::string> split_words(const char *text)
{
    std::vector<std::string> words;
    const char *p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            p++;
        if (!*p)
            break;
        const char *start = p;
        while (*p && *p != ' ' && *p != '\t')
            p++;
        words.emplace_back(start, p - start);
    }
    return words;
}

static int exit_code(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Runs the host program with args (argv[1] on), standard output to out_fd when it
// is not -1, and waits. -1 when nothing ran.
static int run_program(const char *dos_program, const std::string &host,
                       const std::vector<std::string> &args, int out_fd)
{
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(host.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);

    // The child reports a failed execv through this pipe; a successful one closes it.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        dos_set_error("cannot start %s: %s", dos_program, strerror(errno));
        return -1;
    }
    UniqueFd report_read(report[0]), report_write(report[1]);
    struct sigaction ignore {
    }, old_int{}, old_quit{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGCHLD);
    sigprocmask(SIG_BLOCK, &block, &old_mask);
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    fflush(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        report_read.reset();
        // A redirected command's error messages go into its file too: written to the
        // terminal they would land on top of the full-screen display.
        if (out_fd >= 0 && out_fd != STDOUT_FILENO &&
            (dup2(out_fd, STDOUT_FILENO) < 0 || dup2(out_fd, STDERR_FILENO) < 0)) {
            int e = errno;
            (void)!write(report_write.get(), &e, sizeof e);
            _exit(127);
        }
        execv(host.c_str(), argv.data());
        int e = errno;
        (void)!write(report_write.get(), &e, sizeof e);
        _exit(127);
    }

    int result = -1;
    report_write.reset();
    if (pid < 0) {
        dos_set_error("cannot start %s: %s", dos_program, strerror(errno));
    } else {
        int child_errno = 0;
        ssize_t n = read_retry(report_read.get(), &child_errno, sizeof child_errno);
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (n == (ssize_t)sizeof child_errno) {
            dos_set_error("cannot run %s: %s", dos_program, strerror(child_errno));
            errno = child_errno;
        } else {
            result = exit_code(status);
        }
    }
    report_read.reset();
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return result;
}

// The program's host file: a regular file that may be executed.
static bool program_host(const char *program, std::string *host)
{
    int drive;
    if (!resolve_dos_path(program, false, &drive, host)) {
        dos_set_error("cannot run %s: not found", program);
        return false;
    }
    struct stat st;
    if (stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        errno = ENOEXEC;
        dos_set_error("cannot run %s: not a program file", program);
        return false;
    }
    return true;
}

int dos_exec(const char *program, const char *const *args, int arg_count)
{
    std::string tail;
    for (int i = 0; i < arg_count; i++) {
        tail += ' ';
        tail += args[i] ? args[i] : "";
    }
    if (tail.size() > TAIL_MAX) {
        errno = E2BIG;
        dos_set_error("command tail of %zu characters, more than %zu: nothing was run", tail.size(),
                      TAIL_MAX);
        return -1;
    }
    ExecRecord record;
    record.program = program ? program : "";
    record.argv = split_command_tail(tail.c_str());
    if (recorder)
        return recorder(record);

    std::string host;
    if (!program || !program_host(program, &host))
        return -1;
    return run_program(program, host, record.argv, -1);
}

int dos_run_command(const char *command_line)
{
    if (!command_line) {
        errno = EINVAL;
        return -1;
    }
    // One '>' at most; what follows it is one file name in the current directory.
    const char *gt = strchr(command_line, '>');
    std::string command = gt ? std::string(command_line, gt - command_line) : command_line;
    std::string redirect;
    if (gt) {
        if (strchr(gt + 1, '>')) {
            errno = EINVAL;
            dos_set_error("more than one '>' in the command: nothing was run");
            return -1;
        }
        std::vector<std::string> target = split_words(gt + 1);
        if (target.size() != 1 || target[0].find_first_of("\\/:") != std::string::npos ||
            target[0] == "." || target[0] == "..") {
            errno = EINVAL;
            dos_set_error("output must go to one file in the current directory: nothing was run");
            return -1;
        }
        redirect = target[0];
    }

    const char *p = command.c_str();
    while (*p == ' ' || *p == '\t')
        p++;
    const char *word_end = p;
    while (*word_end && *word_end != ' ' && *word_end != '\t')
        word_end++;
    std::string program(p, word_end - p);
    if (program.empty()) {
        errno = EINVAL;
        dos_set_error("no program in the command: nothing was run");
        return -1;
    }
    if (strlen(word_end) > TAIL_MAX) {
        errno = E2BIG;
        dos_set_error("command tail of %zu characters, more than %zu: nothing was run",
                      strlen(word_end), TAIL_MAX);
        return -1;
    }
    ExecRecord record;
    record.program = program;
    record.argv = split_words(word_end);
    record.redirect = redirect;
    if (recorder)
        return recorder(record);

    std::string host;
    if (!program_host(program.c_str(), &host))
        return -1;
    UniqueFd out_fd;
    if (!redirect.empty()) {
        DosState &s = dos_state();
        std::string out_host;
        int drive;
        if (!resolve_dos_path(redirect.c_str(), true, &drive, &out_host) || drive != s.current) {
            dos_set_error("cannot write %s: nothing was run", redirect.c_str());
            return -1;
        }
        out_fd.reset(open(out_host.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                          0666));
        struct stat st;
        if (!out_fd.valid() || fstat(out_fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
            fcntl(out_fd.get(), F_SETFL, fcntl(out_fd.get(), F_GETFL) & ~O_NONBLOCK) != 0) {
            int e = out_fd.valid() ? EINVAL : errno;
            dos_set_error("cannot write %s: %s: nothing was run", redirect.c_str(), strerror(e));
            errno = e;
            return -1;
        }
        size_t slash = out_host.rfind('/');
        dos_names_forget(slash == 0 ? "/" : out_host.substr(0, slash).c_str());
    }
    return run_program(program.c_str(), host, record.argv, out_fd.get());
}
