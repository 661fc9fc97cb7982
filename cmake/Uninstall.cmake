# Removes the files that `cmake --install` put in place, as the build's
# installed_files.txt lists them (under $DESTDIR when it is set), then the
# list. Run by the build's `uninstall` target:
#   cmake --build BUILD_DIR --target uninstall
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "Nothing to uninstall: no ${LIST} (made by cmake --install)")
endif()
file(STRINGS "${LIST}" files)
foreach(file IN LISTS files)
  set(path "$ENV{DESTDIR}${file}")
  if(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
endforeach()
file(REMOVE "${LIST}")
