# SPDX-License-Identifier: Apache-2.0
# Run by CPack after it has made the Debian package (CPACK_POST_BUILD_SCRIPTS):
# adds the Built-Using field, which CPack cannot write, naming the Debian
# sources of the libraries linked in statically (Debian's rule for static
# linking, so that a security update of one of them is known to call for a
# new package). The files and their metadata stay as CPack made them.
if(NOT CPACK_VEXOREC_BUILT_USING)
  return()
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${deb}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  string(REGEX REPLACE "\nBuilt-Using: [^\n]*" "" control "${control}")
  string(REGEX REPLACE "(\nDepends: [^\n]*)" "\\1\nBuilt-Using: ${CPACK_VEXOREC_BUILT_USING}"
         control "${control}")
  file(WRITE "${tree}/DEBIAN/control" "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip --build "${tree}" "${deb}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
