# desktop_entry.cmake: run by the install; writes the menu entry from its template with Exec set
# to the installed program under the install prefix (not under DESTDIR, which only stages).
#   in: template, output, CMAKE_INSTALL_PREFIX (the install's own)
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
set(exec "${prefix}/bin/corvanti-olvix")
if(exec MATCHES "[\n\r]")
  message(FATAL_ERROR "The install prefix `${prefix}` holds a line break, which a menu entry cannot name")
endif()
# The desktop entry rules for Exec: "%" is written "%%"; a path with a reserved character is
# quoted, with ", `, $ and \ escaped inside the quotes; then the value as a whole escapes its
# backslashes once more.
string(REPLACE "%" "%%" exec "${exec}")
if(exec MATCHES "[ \t\"'\\\\><~|&;$*?#()`]")
  string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
  set(exec "\"${exec}\"")
endif()
string(REPLACE "\\" "\\\\" desktop_exec "${exec}")
configure_file(${template} ${output} @ONLY)
