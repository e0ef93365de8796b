# SPDX-License-Identifier: Apache-2.0
# The Debian package of the Linux build (scripts/package): vexorec,
# vexorec-cert and afip-sim with their manual pages (English, and Spanish
# where the program speaks it) and the copyright file, the library
# dependencies found by dpkg-shlibdeps. The install strips the binaries'
# debug sections and keeps their symbol table, for the error log's call
# stack (src/CMakeLists.txt, sim/CMakeLists.txt).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexorec)
set(CPACK_PACKAGE_VENDOR "vexorec")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client for AFIP's meat-transport waybill service (REC, wsremcarne)")
set(CPACK_PACKAGE_DESCRIPTION
  "vexorec is run by an ERP once per transaction with one comma-separated
parameter list: it obtains an access ticket from AFIP's WSAA with the
company's certificate, performs one operation of the REC service and leaves
the outcome in files. vexorec-cert prepares and checks the certificate;
afip-sim is a local stand-in for AFIP's services, to try and test the whole
chain without AFIP.")
set(CPACK_PACKAGE_CONTACT "vexorec maintainers <maintainers@vexorec.example>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# OpenSSL, libcurl and cpp-httplib are built in (scripts/linux-libs): the
# package needs no release-specific library of theirs, and its Built-Using
# field names their Debian sources (packaging/debian/built-using.cmake).
# libcurl trusts the system's CA bundle; unixODBC is loaded when a run
# first connects to a database, so no link shows it. Every name here and
# of dpkg-shlibdeps is one Debian 12 and 13 both provide.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libodbc2, ca-certificates")
set(built_using "")
foreach(line ${VEXOREC_BUILT_IN_SOURCES})
  if(line MATCHES "^([^ ]+) (.+)$")
    list(APPEND built_using "${CMAKE_MATCH_1} (= ${CMAKE_MATCH_2})")
  endif()
endforeach()
list(JOIN built_using ", " CPACK_VEXOREC_BUILT_USING)
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_SOURCE_DIR}/packaging/debian/built-using.cmake")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vexorec;vexorec;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Installing (and so packaging) builds nothing: scripts/package builds the
# targets the package holds, not every test.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

# Manual pages, compressed as Debian installs them.
set(VEXOREC_MAN_PAGES vexorec.1 es/vexorec.1 vexorec-cert.1 es/vexorec-cert.1 afip-sim.1)
set(VEXOREC_MAN_GZ "")
foreach(page ${VEXOREC_MAN_PAGES})
  set(gz "${CMAKE_BINARY_DIR}/man/${page}.gz")
  get_filename_component(gz_dir "${gz}" DIRECTORY)
  add_custom_command(OUTPUT "${gz}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${gz_dir}"
    COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" "${CMAKE_SOURCE_DIR}/man/${page}" "${gz}"
    DEPENDS "${CMAKE_SOURCE_DIR}/man/${page}" VERBATIM)
  list(APPEND VEXOREC_MAN_GZ "${gz}")
  get_filename_component(lang_dir "${page}" DIRECTORY)
  if(lang_dir)
    set(man_dest "share/man/${lang_dir}/man1")
  else()
    set(man_dest "share/man/man1")
  endif()
  install(FILES "${gz}" DESTINATION "${man_dest}" COMPONENT vexorec)
endforeach()
add_custom_target(vexorec-man ALL DEPENDS ${VEXOREC_MAN_GZ})
install(FILES "${CMAKE_SOURCE_DIR}/packaging/debian/copyright"
        DESTINATION share/doc/vexorec COMPONENT vexorec)
# lintian is told that the programs keep their symbol table on purpose.
install(FILES "${CMAKE_SOURCE_DIR}/packaging/debian/lintian-overrides"
        DESTINATION share/lintian/overrides RENAME vexorec COMPONENT vexorec)
set(VEXOREC_CHANGELOG_GZ "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${VEXOREC_CHANGELOG_GZ}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND sh -c "gzip -9n -c \"$0\" > \"$1\"" "${CMAKE_SOURCE_DIR}/packaging/debian/changelog"
          "${VEXOREC_CHANGELOG_GZ}"
  DEPENDS "${CMAKE_SOURCE_DIR}/packaging/debian/changelog" VERBATIM)
add_custom_target(vexorec-changelog ALL DEPENDS "${VEXOREC_CHANGELOG_GZ}")
install(FILES "${VEXOREC_CHANGELOG_GZ}" DESTINATION share/doc/vexorec COMPONENT vexorec)
include(CPack)

# Every source file and script carries the licence line
# (scripts/licence-headers adds it where it is missing).
add_test(NAME licence_headers COMMAND "${CMAKE_SOURCE_DIR}/scripts/licence-headers" --check)
# Two packagings of one commit give the same bytes; it builds everything
# twice, so it runs only with VEXOREC_FULL=1 (skipped otherwise).
add_test(NAME reproducible_artefacts COMMAND "${CMAKE_SOURCE_DIR}/scripts/reproducible")
set_tests_properties(reproducible_artefacts PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 7200)
