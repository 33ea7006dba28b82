# Installing Kelva like any Linux program, and its Debian package (cpack -G DEB).
#
#   PREFIX/lib/kelva/        kelva.exe, pkzip.exe, pkunzip.exe, zip2exe.exe side by side
#                            (zip2exe.exe carries the self-extractor inside itself)
#   PREFIX/bin/kelva         the launcher: changes into lib/kelva and runs kelva.exe there
#   PREFIX/bin/pkzip, pkunzip, zip2exe
#                            symbolic links to the archivers, for use from any directory
#   PREFIX/share/man/man1/   kelva.1 pkzip.1 pkunzip.1 zip2exe.1
#   PREFIX/share/doc/kelva/  README.md, copyright (machine-readable), changelog.gz
#                            (a native Debian package's changelog; sources in packaging/debian)
#   PREFIX/share/lintian/overrides/kelva
#                            what lintian is told: the static self-extractor inside
#                            zip2exe.exe has its own zlib and bzip2
#
# Every install rule lives here; the top CMakeLists.txt includes this file last. Where
# the programs go is set before the programs are made (cmake/install_dirs.cmake), since
# the launcher (src/launcher, target kelva_command) is built knowing it.

install(TARGETS kelva pkzip pkunzip zip2exe RUNTIME DESTINATION ${KELVA_INSTALL_PROGRAM_DIR})
install(TARGETS kelva_command RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The archivers' commands: relative symbolic links, made in the build tree (they dangle
# there) and installed as links.
set(command_links ${CMAKE_BINARY_DIR}/install-links)
file(MAKE_DIRECTORY ${command_links})
foreach(tool pkzip pkunzip zip2exe)
  file(CREATE_LINK ${launcher_to_programs}/${tool}.exe ${command_links}/${tool} SYMBOLIC)
  install(FILES ${command_links}/${tool} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Manual pages, compressed as Debian wants them (gzip -n: no name or time inside).
find_program(GZIP_PROGRAM gzip REQUIRED)
set(man_pages kelva pkzip pkunzip zip2exe)
set(man_outputs)
foreach(page ${man_pages})
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${output}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
                     COMMAND ${GZIP_PROGRAM} -9 -n -c ${source} > ${output}
                     DEPENDS ${source}
                     COMMENT "Compressing the manual page ${page}(1)")
  list(APPEND man_outputs ${output})
endforeach()
add_custom_target(kelva_man_pages ALL DEPENDS ${man_outputs})
install(FILES ${man_outputs} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/packaging/debian/copyright
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
set(changelog_output ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
add_custom_command(OUTPUT ${changelog_output}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
                   COMMAND ${GZIP_PROGRAM} -9 -n -c ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
                           > ${changelog_output}
                   DEPENDS ${CMAKE_SOURCE_DIR}/packaging/debian/changelog
                   COMMENT "Compressing the package's changelog")
add_custom_target(kelva_changelog ALL DEPENDS ${changelog_output})
install(FILES ${changelog_output} DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/packaging/debian/kelva.lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME kelva)

# The Debian package: cpack -G DEB in the build directory.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelva)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Kelva developers <kelva@kelva.invalid>")
set(CPACK_PACKAGE_VENDOR "Kelva developers")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE) # MIT; the package's copyright file says so
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen text-mode front end for its own ZIP archivers")
set(CPACK_PACKAGE_DESCRIPTION
    "Kelva is an 80 x 25 menu-driven front end for three archivers of its own:\n\
pkzip (create, add to, update and list .zip archives), pkunzip (extract,\n\
test and list) and zip2exe (self-extracting programs). The archivers also\n\
work from a shell and write standard ZIP archives.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON) # Depends from the programs' libraries (dpkg-shlibdeps)
include(CPack)
