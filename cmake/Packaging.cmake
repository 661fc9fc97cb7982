# Installation.
#
# `cmake --install` lays out the program, its menu entry, icons, man page and
# AppStream metadata under the prefix, and what runs it unattended: the
# screen savers' descriptions and module, the kiosk session and the systemd
# user units. The Debian package (debian/, built by `./dev.sh package`)
# installs the same files under /usr through debhelper, which adds what
# Debian's policy asks for (compressed manual pages and changelog, the
# copyright file, stripped programs with their symbols in lumenpane-dbgsym).

include(GNUInstallDirs)

set(LUMENPANE_RELEASE_DATE "2026-12-18")
set(LUMENPANE_MAINTAINER "Lumenpane developers <dev@lumenpane.org>")
set(LUMENPANE_HOMEPAGE "http://${LUMENPANE_HOME_HOST}/en")
# The address written to a new url.txt, as the program makes it.
set(LUMENPANE_DEFAULT_URL "http://${LUMENPANE_HOME_HOST}/en")
get_target_property(LUMENPANE_EXECUTABLE lumenpane OUTPUT_NAME)
if(NOT LUMENPANE_EXECUTABLE)
  set(LUMENPANE_EXECUTABLE lumenpane)
endif()

# The files made from the templates in data/.
set(LUMENPANE_DATA_DIR ${PROJECT_BINARY_DIR}/data)
set(LUMENPANE_DESKTOP_FILE ${LUMENPANE_DATA_DIR}/${LUMENPANE_APP_ID}.desktop)
set(LUMENPANE_METAINFO_FILE ${LUMENPANE_DATA_DIR}/${LUMENPANE_APP_ID}.metainfo.xml)
set(LUMENPANE_MAN_PAGE ${LUMENPANE_DATA_DIR}/lumenpane.1)
# The folder of the package's helper programs, as the man page names it.
set(LUMENPANE_LIBEXEC_DIR /usr/${CMAKE_INSTALL_LIBEXECDIR}/lumenpane)
# The Debian changelog, which the metadata must agree with.
set(LUMENPANE_DEBIAN_CHANGELOG ${PROJECT_SOURCE_DIR}/debian/changelog)
configure_file(data/lumenpane.desktop.in ${LUMENPANE_DESKTOP_FILE} @ONLY)
configure_file(data/lumenpane.metainfo.xml.in ${LUMENPANE_METAINFO_FILE} @ONLY)
configure_file(data/lumenpane.1.in ${LUMENPANE_MAN_PAGE} @ONLY)

# Unattended: under a screen saver, as a kiosk session, as a user service.
set(LUMENPANE_SAVER_CONFIG ${LUMENPANE_DATA_DIR}/lumenpane.xml)
set(LUMENPANE_SAVER_MODULE ${PROJECT_SOURCE_DIR}/data/saver_lumenpane)
set(LUMENPANE_SESSION_SCRIPT ${PROJECT_SOURCE_DIR}/data/lumenpane-session)
configure_file(data/lumenpane.xscreensaver.xml.in ${LUMENPANE_SAVER_CONFIG} @ONLY)
# The session entry and the unit name installed files by their full paths,
# so they are made when installed, for the prefix installed under: a
# package's /usr, or cmake --install's --prefix.
set(LUMENPANE_INSTALLED_DATA_DIR ${LUMENPANE_DATA_DIR}/installed)
set(LUMENPANE_SESSION_FILE ${LUMENPANE_INSTALLED_DATA_DIR}/lumenpane.xsession.desktop)
set(LUMENPANE_USER_UNIT ${LUMENPANE_INSTALLED_DATA_DIR}/lumenpane.service)

# Directories made by the install are rwxr-xr-x whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Hardening Debian asks of a program: relocations resolved at start-up and
# then made read-only.
target_link_options(lumenpane PRIVATE "LINKER:-z,relro" "LINKER:-z,now")

install(TARGETS lumenpane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${LUMENPANE_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${LUMENPANE_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${LUMENPANE_MAN_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(CODE "
  set(LUMENPANE_APP_ID \"${LUMENPANE_APP_ID}\")
  set(LUMENPANE_EXECUTABLE \"${LUMENPANE_EXECUTABLE}\")
  set(LUMENPANE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(LUMENPANE_LIBEXECDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBEXECDIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/data/lumenpane.xsession.desktop.in\"
                 \"${LUMENPANE_SESSION_FILE}\" @ONLY)
  configure_file(\"${PROJECT_SOURCE_DIR}/data/lumenpane.service.in\"
                 \"${LUMENPANE_USER_UNIT}\" @ONLY)
")
# xscreensaver-settings lists the hacks described in the folder it was built
# with, /usr/share/xscreensaver/config on Debian, and in no other: an install
# under /usr/local that should show there names that folder here.
set(LUMENPANE_XSCREENSAVER_CONFIG_DIR ${CMAKE_INSTALL_DATADIR}/xscreensaver/config CACHE STRING
    "Where the xscreensaver hack's description goes (relative: under the prefix)")
install(FILES ${LUMENPANE_SAVER_CONFIG} DESTINATION ${LUMENPANE_XSCREENSAVER_CONFIG_DIR})
install(PROGRAMS ${LUMENPANE_SAVER_MODULE} ${LUMENPANE_SESSION_SCRIPT}
        DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/lumenpane)
install(FILES ${LUMENPANE_SESSION_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/xsessions
        RENAME lumenpane.desktop)
# Where systemd looks for the units of packages, under /usr on Debian.
install(FILES ${LUMENPANE_USER_UNIT} ${PROJECT_SOURCE_DIR}/data/lumenpane-url.path
              ${PROJECT_SOURCE_DIR}/data/lumenpane-url.service
        DESTINATION lib/systemd/user)

set(LUMENPANE_ICON_THEME_DIR ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
get_target_property(LUMENPANE_ICON_DIR lumenpane_resources LUMENPANE_ICON_DIR)
foreach(size IN LISTS LUMENPANE_ICON_SIZES)
  install(FILES ${LUMENPANE_ICON_DIR}/${size}.png
          DESTINATION ${LUMENPANE_ICON_THEME_DIR}/${size}x${size}/apps
          RENAME ${LUMENPANE_APP_ID}.png)
endforeach()
install(FILES ${LUMENPANE_ICON_SVG} DESTINATION ${LUMENPANE_ICON_THEME_DIR}/scalable/apps
        RENAME ${LUMENPANE_APP_ID}.svg)

# What `cmake --install` put in place, one path a line, for the uninstall
# target. An install into a staging folder (DESTDIR, as the package's build
# makes) leaves this list alone.
set(LUMENPANE_INSTALLED_LIST ${PROJECT_BINARY_DIR}/installed_files.txt)
install(CODE "
  if(\"\$ENV{DESTDIR}\" STREQUAL \"\")
    list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" installed)
    file(WRITE \"${LUMENPANE_INSTALLED_LIST}\" \"\${installed}\\n\")
  endif()
")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DLIST=${LUMENPANE_INSTALLED_LIST} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)

