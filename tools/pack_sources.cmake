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
# A linked file or folder counts as what it leads to, as the pack packs it.
# What is neither a file nor a folder stops the build, named: a FIFO (or a
# device) would hold the checksum's read for ever, and a link that leads
# nowhere has nothing to read. CMake cannot tell a FIFO from a file, so one
# find looks for them.
execute_process(COMMAND find -L demo/Data tools ! -type f ! -type d
                WORKING_DIRECTORY "${CLONE}" OUTPUT_VARIABLE _odd ERROR_QUIET)
if(_odd)
  message(FATAL_ERROR "neither a file nor a folder (a FIFO, a socket, a device, or a link that leads nowhere), "
                      "so the data pack cannot take it:\n${_odd}")
endif()
file(GLOB_RECURSE _found LIST_DIRECTORIES false FOLLOW_SYMLINKS "${CLONE}/demo/Data/*" "${CLONE}/tools/*")
# The glob gives its paths (whole, sorted) as one CMake list, which splits a
# name holding ";" in pieces. Every path starts with one of the two folders
# and a piece after such a ";" does not (short of a name holding ";" and the
# clone's own path), so the pieces are joined again until the next path
# starts; each path is kept in a variable of its own, never in a list.
set(_starts "${CLONE}/demo/Data/" "${CLONE}/tools/")
string(LENGTH "${CLONE}/" _clone_length)
set(_text "")
set(_path "")
set(_pending FALSE)
macro(_list_path)
  if(_pending)
    string(SUBSTRING "${_path}" ${_clone_length} -1 _relative)
    file(MD5 "${_path}" _sum)
    string(APPEND _text "${_sum}  ${_relative}\n")
  endif()
endmacro()
foreach(_piece IN LISTS _found)
  set(_starts_path FALSE)
  foreach(_start IN LISTS _starts)
    string(FIND "${_piece}" "${_start}" _at)
    if(_at EQUAL 0)
      set(_starts_path TRUE)
    endif()
  endforeach()
  if(_starts_path OR NOT _pending)
    _list_path()
    set(_path "${_piece}")
    set(_pending TRUE)
  else()
    string(APPEND _path ";${_piece}")
  endif()
endforeach()
_list_path()
set(_old "")
if(EXISTS "${LIST}")
  file(READ "${LIST}" _old)
endif()
if(NOT _text STREQUAL _old)
  file(WRITE "${LIST}" "${_text}")
endif()
