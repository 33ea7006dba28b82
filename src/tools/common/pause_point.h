// Pause points: named places where an archiver stops itself, for tests that must act at
// an exact moment (kill it while it writes, remove files after it has listed them).
//
// With KELVA_PAUSE_AT=<name> in the environment, the first time the program reaches the
// point of that name it stops with SIGSTOP (the whole process, every thread). The test
// waits for the stop (waitpid with WUNTRACED), does its part, then sends SIGCONT or a
// signal that ends the program. Without the variable a pause point does nothing.
//
// The points:
//   pkzip-collected   pkzip.exe has the list of files to add and has read none of them
//                     (armed, it lets the walk end before any file is read)
//   pkzip-file-open   pkzip.exe is about to open a file it found (the first one opened)
//   pkzip-file-read   pkzip.exe has read a file held in memory to its end, before it
//                     checks the file's status again
//   pkzip-piece-read  pkzip.exe has read the first piece of a streamed file
//   pkzip-writing     pkzip.exe has handed a first piece of a streamed member to the
//                     temporary archive and is about to read the next
//   extract-writing   extraction (pkunzip.exe, the self-extractor) has written a first
//                     piece of a member's data into its file
//   zip2exe-writing   zip2exe.exe has written the program into its temporary file and
//                     is about to copy the archive behind it
//   password-wait     --password-fd names a non-blocking descriptor that has nothing
//                     to read yet: the archiver is about to wait for it
#pragma once

// Stops the process when KELVA_PAUSE_AT names this point and it has not stopped there
// before; returns at once otherwise (and after SIGCONT). Safe from any thread.
void pause_point(const char *name);

// True when KELVA_PAUSE_AT names this point: a program may then keep work from starting
// before the point (pkzip.exe reads no file before pkzip-collected).
bool pause_point_armed(const char *name);
