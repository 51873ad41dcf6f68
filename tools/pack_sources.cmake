# Writes the list of what the data pack is made from: every file under
# demo/Data and tools/ (its sources and its generators), a line each with
# the MD5 checksum of its contents and its path under the clone, sorted.
#   cmake -DCLONE=<clone> -DLIST=<list> -P pack_sources.cmake
# The list is rewritten only when it changes, and the pack depends on it:
# the build runs this every time, so a file removed, added or changed is
# seen whatever its time stamp (mv, cp -p, tar and rsync -t keep an older
# one), while a build with nothing changed leaves the list, and so the
# pack, as they were. find lists the files, and CMake's own language takes
# their checksums: the files are a few hundred kilobytes, and a run takes a
# few hundredths of a second where a checksum program per file took tenths
# on a busy machine. A run cut short leaves a list that differs, and the
# next build makes the pack.
# A linked file or folder counts as what it leads to, as the pack packs it.
# What is neither a file nor a folder stops the build, named: a FIFO (or a
# device) would hold the checksum's read for ever, and a link that leads
# nowhere has nothing to read. So does a name holding a line break, which
# no line of this list or of the pack's load list can hold. Names are bytes
# to find and sort (the C locale): in another, a name that is not UTF-8
# would match no pattern.
function(_refuse_found _why)
  execute_process(COMMAND env LC_ALL=C find -L demo/Data tools ${ARGN} -print -quit
                  WORKING_DIRECTORY "${CLONE}" OUTPUT_VARIABLE _name ERROR_QUIET)
  if(NOT _name STREQUAL "")
    string(REGEX REPLACE "\n$" "" _name "${_name}")
    string(REPLACE "\n" "\\n" _name "${_name}")
    # A line that starts with a space is printed as it is, not wrapped.
    message(FATAL_ERROR " ${_name}: ${_why}")
  endif()
endfunction()
_refuse_found("neither a file nor a folder (a FIFO, a socket, a device, or a link that leads nowhere), so the data pack cannot take it"
              ! -type f ! -type d)
_refuse_found("a name holding a line break, which the data pack's lists cannot hold; rename it" -name "*\n*")
# The paths one a line, never a CMake list: a list splits a name at ";"
# and joins names across "\;" and unbalanced brackets.
execute_process(COMMAND env LC_ALL=C find -L demo/Data tools -type f
                COMMAND env LC_ALL=C sort
                WORKING_DIRECTORY "${CLONE}" OUTPUT_VARIABLE _found ERROR_VARIABLE _error RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "the files under demo/Data and tools cannot be listed whole: ${_error}")
endif()
set(_text "")
while(NOT _found STREQUAL "")
  string(FIND "${_found}" "\n" _end)
  string(SUBSTRING "${_found}" 0 ${_end} _path)
  math(EXPR _end "${_end} + 1")
  string(SUBSTRING "${_found}" ${_end} -1 _found)
  file(MD5 "${CLONE}/${_path}" _sum)
  string(APPEND _text "${_sum}  ${_path}\n")
endwhile()
set(_old "")
if(EXISTS "${LIST}")
  file(READ "${LIST}" _old)
endif()
if(NOT _text STREQUAL _old)
  file(WRITE "${LIST}" "${_text}")
endif()
