# Runs as the last step of an install: writes into the prefix the list of what this install put
# there (one path a line, relative to the prefix, this list included). The updater reads it to
# know that the prefix holds this application alone before it offers to replace the prefix
# whole, and a package carries it so the version it brings can update again.
set(root "${CMAKE_INSTALL_PREFIX}")
set(list_file "${root}/${MIRELO_INSTALLED_FILES_LIST}")
# The install's own record names the files without DESTDIR, as they will stand once in place.
set(installed ${CMAKE_INSTALL_MANIFEST_FILES} "${list_file}")
list(REMOVE_DUPLICATES installed)
set(lines "")
foreach(file IN LISTS installed)
  cmake_path(IS_PREFIX root "${file}" NORMALIZE inside)
  if(inside)
    file(RELATIVE_PATH relative "${root}" "${file}")
    list(APPEND lines "${relative}")
  endif()
endforeach()
list(SORT lines)
list(JOIN lines "\n" content)
message(STATUS "Installing: $ENV{DESTDIR}${list_file}")
file(WRITE "$ENV{DESTDIR}${list_file}" "${content}\n")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${list_file}")
