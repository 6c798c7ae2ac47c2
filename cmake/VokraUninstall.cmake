# Removes every file named in the install manifest (run by the uninstall
# target). Directories are left: others may share them.
if(NOT EXISTS "${VOKRA_MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${VOKRA_MANIFEST} is missing; install first.")
endif()
file(STRINGS "${VOKRA_MANIFEST}" vokra_installed)
foreach(file IN LISTS vokra_installed)
  if(IS_SYMLINK "$ENV{DESTDIR}${file}" OR EXISTS "$ENV{DESTDIR}${file}")
    message(STATUS "Removing $ENV{DESTDIR}${file}")
    file(REMOVE "$ENV{DESTDIR}${file}")
  else()
    message(STATUS "Already gone: $ENV{DESTDIR}${file}")
  endif()
endforeach()
