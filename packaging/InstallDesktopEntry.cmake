# Run by `cmake --install`: writes the desktop entry with the absolute path
# of the installed program under the prefix given at install time, so that
# the menu entry starts it whether or not that bin/ folder is on the PATH.
# Set before it: BRINDELL_DESKTOP_TEMPLATE, BRINDELL_DESKTOP_STAGED,
# BRINDELL_BINDIR and BRINDELL_APPLICATIONS_DIR (both relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${BRINDELL_BINDIR}/brindell")
# Exec takes the path as one quoted argument, in which \ " ` and $ are
# escaped with a backslash; the file's own string escapes then double every
# backslash.
set(quoted "${program}")
foreach(reserved "\\" "\"" "`" "$")
  string(REPLACE "${reserved}" "\\${reserved}" quoted "${quoted}")
endforeach()
string(REPLACE "\\" "\\\\" quoted "${quoted}")
set(BRINDELL_EXEC "\"${quoted}\"")
set(BRINDELL_TRYEXEC "${program}")
configure_file("${BRINDELL_DESKTOP_TEMPLATE}" "${BRINDELL_DESKTOP_STAGED}" @ONLY)
file(INSTALL "${BRINDELL_DESKTOP_STAGED}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${BRINDELL_APPLICATIONS_DIR}")
