# Installation and Debian packaging.
#
# `cmake --install` lays out the program, its menu entry, icons, man page and
# AppStream metadata under the prefix, and what runs it unattended: the
# screen savers' descriptions and module, the kiosk session and the systemd
# user unit. `cpack -G DEB` in the build folder
# makes lumenpane_<version>_<arch>.deb of the same files under /usr, with the
# man page compressed and the Debian copyright and changelog added.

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

# The release date as the Debian changelog writes it, e.g.
# "Fri, 18 Dec 2026 00:00:00 +0000"; the weekday by Sakamoto's method.
function(lumenpane_rfc2822_date iso_date out_var)
  string(REGEX MATCH "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$" _ "${iso_date}")
  if(NOT CMAKE_MATCH_0)
    message(FATAL_ERROR "Not a date of the form YYYY-MM-DD: \"${iso_date}\"")
  endif()
  math(EXPR year "${CMAKE_MATCH_1}")
  math(EXPR month "${CMAKE_MATCH_2}")
  set(day_text ${CMAKE_MATCH_3})
  math(EXPR day "${CMAKE_MATCH_3}")
  set(offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  set(weekdays Sun Mon Tue Wed Thu Fri Sat)
  math(EXPR index "${month} - 1")
  list(GET offsets ${index} offset)
  list(GET months ${index} month_name)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${y} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
  list(GET weekdays ${weekday} weekday_name)
  set(${out_var} "${weekday_name}, ${day_text} ${month_name} ${year} 00:00:00 +0000" PARENT_SCOPE)
endfunction()
lumenpane_rfc2822_date(${LUMENPANE_RELEASE_DATE} LUMENPANE_RELEASE_DATE_RFC2822)

# The files made from the templates in data/.
set(LUMENPANE_DATA_DIR ${PROJECT_BINARY_DIR}/data)
set(LUMENPANE_DESKTOP_FILE ${LUMENPANE_DATA_DIR}/${LUMENPANE_APP_ID}.desktop)
set(LUMENPANE_METAINFO_FILE ${LUMENPANE_DATA_DIR}/${LUMENPANE_APP_ID}.metainfo.xml)
set(LUMENPANE_MAN_PAGE ${LUMENPANE_DATA_DIR}/lumenpane.1)
# The folder of the package's helper programs, as the man page names it.
set(LUMENPANE_LIBEXEC_DIR /usr/${CMAKE_INSTALL_LIBEXECDIR}/lumenpane)
set(LUMENPANE_DEBIAN_CHANGELOG ${LUMENPANE_DATA_DIR}/changelog)
configure_file(data/lumenpane.desktop.in ${LUMENPANE_DESKTOP_FILE} @ONLY)
configure_file(data/lumenpane.metainfo.xml.in ${LUMENPANE_METAINFO_FILE} @ONLY)
configure_file(data/lumenpane.1.in ${LUMENPANE_MAN_PAGE} @ONLY)
configure_file(data/changelog.in ${LUMENPANE_DEBIAN_CHANGELOG} @ONLY)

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
install(FILES ${LUMENPANE_USER_UNIT} DESTINATION lib/systemd/user)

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
# target. (cpack installs into a folder of its own, and rewrites the build's
# install_manifest.txt with the package's paths: it leaves this list alone.)
set(LUMENPANE_INSTALLED_LIST ${PROJECT_BINARY_DIR}/installed_files.txt)
install(CODE "
  if(NOT \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\" MATCHES \"/_CPack_Packages/\")
    list(JOIN CMAKE_INSTALL_MANIFEST_FILES \"\\n\" installed)
    file(WRITE \"${LUMENPANE_INSTALLED_LIST}\" \"\${installed}\\n\")
  endif()
")
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DLIST=${LUMENPANE_INSTALLED_LIST} -P ${PROJECT_SOURCE_DIR}/cmake/Uninstall.cmake
  COMMENT "Removing what cmake --install put in place" VERBATIM)

# What Debian's policy adds to the installed files before they are packed,
# as its own tools would: compressed manual pages, and the copyright and
# compressed changelog in the package's documentation folder.
set(LUMENPANE_DEBIAN_LAYOUT_SCRIPT ${PROJECT_BINARY_DIR}/LumenpaneDebianLayout.cmake)
file(WRITE ${LUMENPANE_DEBIAN_LAYOUT_SCRIPT} [[
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_LUMENPANE_COPYRIGHT}" "${doc}/copyright")
file(COPY_FILE "${CPACK_LUMENPANE_CHANGELOG}" "${doc}/changelog")
# The compiler's notes are no use to the program; Debian's tools drop them too.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_LUMENPANE_OBJCOPY}" --remove-section=.comment "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE pages "${root}/share/man/*.[0-9]")
foreach(file IN LISTS pages ITEMS "${doc}/changelog")
  # -n: no name or time stamp in the header, so the package is reproducible.
  execute_process(COMMAND gzip -9nf "${file}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_DIRECTORY}/*")
foreach(path IN LISTS staged)
  if(IS_DIRECTORY "${path}")
    file(CHMOD "${path}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
         GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()
file(CHMOD "${doc}/copyright" "${doc}/changelog.gz"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
]])

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME lumenpane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Lumenpane developers")
set(CPACK_PACKAGE_CONTACT ${LUMENPANE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "full-screen web page for a screen saver or unattended screen")
set(CPACK_PACKAGE_DESCRIPTION
    "Lumenpane shows one web page in a borderless window that covers the whole
primary display, for use as a screen saver or on a screen that nobody
attends, such as a notice board or a shop window.

The address of the page is the first line of the file url.txt in the
working directory. Started from the desktop's menu, the program reads
~/url.txt, and makes it with the address of the Lumenpane home page when it
is missing. Escape quits; F1 shows a short help box.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PRE_BUILD_SCRIPTS ${LUMENPANE_DEBIAN_LAYOUT_SCRIPT})
set(CPACK_LUMENPANE_COPYRIGHT ${PROJECT_SOURCE_DIR}/data/copyright)
set(CPACK_LUMENPANE_CHANGELOG ${LUMENPANE_DEBIAN_CHANGELOG})
set(CPACK_LUMENPANE_OBJCOPY ${CMAKE_OBJCOPY})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${LUMENPANE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${LUMENPANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What WebKit's sandbox for the web content process runs, and the kiosk
# session's xset.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "bubblewrap, xdg-dbus-proxy, x11-xserver-utils")
# From Adwaita 46 on (Debian 13), the theme's full-colour icons, the error
# boxes' dialog-error among them, are in a package of their own; without it
# the boxes show the toolkit's small fallback icon.
execute_process(COMMAND dpkg-query -W -f=\${Version} adwaita-icon-theme
                OUTPUT_VARIABLE adwaita_version ERROR_QUIET)
string(REGEX MATCH "^[0-9]+" adwaita_major "${adwaita_version}")
if(adwaita_major AND adwaita_major GREATER_EQUAL 46)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", adwaita-icon-theme-legacy")
endif()
# The design's font, and emoji in colour on the page.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wine, fonts-noto-color-emoji")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

include(CPack)
