// pkzip.exe's argument parser, reached for the args fuzz target: the program's own
// source with its main renamed, so its file-local parser is in reach.
#define main pkzip_program_main
#include "tools/pkzip/pkzip_main.cpp"
#undef main

int fuzz_pkzip_parse(int argc, char **argv)
{
    Command cmd;
    int code = parse_args(argc, argv, &cmd);
    if (code < 0 && cmd.name.empty())
        abort(); // accepted without an archive name
    if (code < 0 && cmd.action == ZipAction::none)
        abort(); // accepted without an action
    return code;
}
