# The Debian package: `make package` (or cpack in the build folder) writes
# quillbox_<version>_<arch>.deb there. It holds what `cmake --install` puts
# under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quillbox)
set(CPACK_PACKAGE_VENDOR "Quillbox developers")
set(CPACK_PACKAGE_CONTACT
    "Quillbox maintainers <maintainers@users.noreply.c-seed-77f02e35.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sort a gradebook archive into one folder per student")
# Kept in short lines: dpkg shows them as they are.
set(CPACK_PACKAGE_DESCRIPTION [=[
Quillbox takes the gradebook archive a learning platform downloads for an
assignment and sorts it with 7-Zip into one folder per student: the
student's information file, a copy of the marking rubric, the unpacked
hand-in and the remaining files.

It comes as a window program, quillbox, and a command-line program,
quillbox-cli, for scripts and SSH sessions.]=])
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
# dpkg-shlibdeps names the libraries' packages (Qt 6 Widgets, the C++
# runtime); 7-Zip is a program run by path, so it is named here. The runs
# need /usr/bin/7z: Debian 12 has it in p7zip-full (its 7zip ships only
# 7zz), later releases in 7zip, where p7zip-full is a transitional package.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "p7zip-full | 7zip")

include(CPack)
