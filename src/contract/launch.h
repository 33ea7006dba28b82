// What the `kelva` launcher and kelva.exe agree on: how the folder the user started
// `kelva` in reaches kelva.exe. Constants only.
#pragma once

// The launcher sets this environment variable to the absolute path of the folder it was
// started in before it runs kelva.exe in the program's own directory. kelva.exe takes it
// out of its environment at once (nothing it starts inherits it) and maps the folder to a
// drive of its own once the start-up checks have passed. The value is not trusted: a
// path that does not resolve to a readable directory is not used, and kelva.exe says so
// before its menu. An empty value is a folder the launcher could not name (deleted, or a
// path too long for getcwd); unset means there was no launcher.
constexpr char KELVA_LAUNCH_DIR_VARIABLE[] = "KELVA_LAUNCH_DIR";
