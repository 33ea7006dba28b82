// A stand-in archiver for the program-start tests: writes each argument after its
// own name followed by a NUL, to the file named by ARGV_ECHO_OUT or else to standard
// output. ARGV_ECHO_EXIT gives the exit code; ARGV_ECHO_SIGINT_PARENT=1 first sends
// SIGINT to the parent, which must be ignoring it while it waits.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (const char *k = getenv("ARGV_ECHO_SIGINT_PARENT"); k && *k == '1') {
        kill(getppid(), SIGINT);
        kill(getppid(), SIGQUIT);
    }
    const char *out_name = getenv("ARGV_ECHO_OUT");
    FILE *out = out_name ? fopen(out_name, "wb") : stdout;
    if (!out)
        return 99;
    for (int i = 1; i < argc; i++) {
        fputs(argv[i], out);
        fputc(0, out);
    }
    if (out != stdout)
        fclose(out);
    const char *code = getenv("ARGV_ECHO_EXIT");
    return code ? atoi(code) : 0;
}
