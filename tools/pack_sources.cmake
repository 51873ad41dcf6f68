# Writes the list of what the data pack is made from: every file under
# demo/Data and tools/ (its sources and its generators), a line each with
# the MD5 checksum of its contents and its path under the clone, sorted.
#   cmake -DCLONE=<clone> -DLIST=<list> -P pack_sources.cmake
# The list is rewritten only when it changes, and the pack depends on it:
# the build runs this every time, so a file removed, added or changed is
# seen whatever its time stamp (mv, cp -p, tar and rsync -t keep an older
# one), while a build with nothing changed leaves the list, and so the
# pack, as they were. One process, in CMake's own language: the files are
# a few hundred kilobytes, and a run takes a few hundredths of a second
# where a pipeline of programs took tenths on a busy machine. A run cut
# short leaves a list that differs, and the next build makes the pack.
file(GLOB_RECURSE _files LIST_DIRECTORIES false RELATIVE ${CLONE} ${CLONE}/demo/Data/* ${CLONE}/tools/*)
list(SORT _files)
set(_text "")
foreach(_file IN LISTS _files)
  file(MD5 ${CLONE}/${_file} _sum)
  string(APPEND _text "${_sum}  ${_file}\n")
endforeach()
set(_old "")
if(EXISTS ${LIST})
  file(READ ${LIST} _old)
endif()
if(NOT _text STREQUAL _old)
  file(WRITE ${LIST} "${_text}")
endif()
