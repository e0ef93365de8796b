# The Debian package of the Linux build (scripts/package): vexorec and
# vexorec-cert, with their library dependencies found by dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexorec)
set(CPACK_PACKAGE_VENDOR "vexorec")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Client for AFIP's meat-transport waybill service (REC, wsremcarne)")
set(CPACK_PACKAGE_CONTACT "vexorec maintainers <vexorec@localhost>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# libcurl is built in (scripts/linux-libs) and trusts the system's CA bundle;
# unixODBC is loaded when a run first connects to a database, so no link
# shows it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libodbc2, ca-certificates")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vexorec;vexorec;/")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
