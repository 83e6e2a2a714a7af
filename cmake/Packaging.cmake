# What `cmake --install` puts under the prefix, and the Debian package that
# `make package` (the build's `package` target, CPack) makes of it.
#
#   bin/                    k730sim, mdf2bin, mkeepimage, k730com, k730-run, plot-trace
#   share/k730sim/eeprom/   description of the built-in device memory (mkeepimage)
#   share/k730sim/sensors/  sample sensor memory descriptions (-ec1 FILE.mdf, mdf2bin)
#   share/doc/k730sim/      README.md
#   lib/python3/dist-packages/k730sim.py   the Python harness (K730_PYTHON_DIR)
#
# The simulator carries its default memory image, fonts and face picture
# inside the binary, so nothing else is read at run time.
include(GNUInstallDirs)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/eeprom ${PROJECT_SOURCE_DIR}/data/sensors
    DESTINATION ${CMAKE_INSTALL_DATADIR}/k730sim
    FILES_MATCHING PATTERN "*.ini" PATTERN "*.mdf")
install(FILES ${PROJECT_SOURCE_DIR}/data/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/k730sim)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(K730_PACKAGE_VERSION "0.1.0" CACHE STRING "Version of the installable package")
set(K730_PACKAGE_MAINTAINER "K730 simulator maintainers <maintainers@k730sim.invalid>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR "DEB")
set(CPACK_PACKAGE_NAME "k730sim")
set(CPACK_PACKAGE_VERSION "${K730_PACKAGE_VERSION}")
set(CPACK_PACKAGE_VENDOR "K730 simulator project")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "simulator of the K730 hand-held multi-gas detector")
set(CPACK_PACKAGE_DESCRIPTION
    "Runs the K730 instrument firmware on the desktop against software models of\n"
    "its hardware: registers, two-wire bus with EEPROMs and clock, analog front end\n"
    "with gas sensor models, display controller, keys, LEDs, lamps and horn. With an\n"
    "FLTK window or headless with a console and scripts, on the wall clock or in\n"
    "deterministic virtual time. Includes the PC-side client k730com, the Python\n"
    "module k730sim for PC-software tests, the scenario runner k730-run, the memory\n"
    "image compilers mdf2bin and mkeepimage, and plot-trace for trace files.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_CONTACT "${K730_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX "/usr")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${K730_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION "electronics")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
# dpkg-shlibdeps derives the library packages (FLTK, X11, libpng, C++ runtime)
# from the binaries; without it they are named by hand.
find_program(K730_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(K730_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libfltk1.3, libx11-6, libpng16-16, libstdc++6, libc6")
endif()
# plot-trace draws with gnuplot and the harness needs python3; the simulator
# itself runs without either.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "gnuplot-nox | gnuplot, python3")

include(CPack)
