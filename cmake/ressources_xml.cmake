# Writes the GResource description of every file under DIST (cmake -P).
file(GLOB_RECURSE fichiers RELATIVE ${DIST} ${DIST}/*)
list(SORT fichiers)
set(xml "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gresources>\n  <gresource prefix=\"${PREFIXE}\">\n")
foreach(f IN LISTS fichiers)
  string(APPEND xml "    <file>${f}</file>\n")
endforeach()
string(APPEND xml "  </gresource>\n</gresources>\n")
file(WRITE ${SORTIE} "${xml}")
