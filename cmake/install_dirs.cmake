# Where an install puts the programs, relative to the prefix: read by the launcher's
# build (src/launcher) and by the install rules (cmake/install.cmake).
include(GNUInstallDirs)

set(KELVA_INSTALL_PROGRAM_DIR lib/kelva CACHE STRING
    "Where kelva.exe and the archivers are installed, relative to the prefix")
if(IS_ABSOLUTE "${KELVA_INSTALL_PROGRAM_DIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
  message(FATAL_ERROR "KELVA_INSTALL_PROGRAM_DIR and CMAKE_INSTALL_BINDIR must be relative to "
                      "the prefix: the launcher finds the programs from its own place")
endif()
# The launcher finds the programs from its own file, so the installed tree can move.
file(RELATIVE_PATH launcher_to_programs /${CMAKE_INSTALL_BINDIR} /${KELVA_INSTALL_PROGRAM_DIR})
