// pkunzip.exe's argument parser, reached for the args fuzz target: the program's own
// source with its main renamed, so the parser in its unnamed namespace is in reach.
#define main pkunzip_program_main
#include "tools/pkunzip/pkunzip_main.cpp"
#undef main

int fuzz_pkunzip_parse(int argc, char **argv)
{
    Options o;
    bool done = false;
    int code = parse_arguments(argc, argv, &o, &done);
    if (code == TOOL_EXIT_OK && !done && o.archive == nullptr)
        abort(); // accepted without an archive name
    return code;
}
