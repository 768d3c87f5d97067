# The DLL exports exactly the names listed in tests/symbols/*.txt, as the
# shared library of the Linux build does (SymbolsTest.cpp).
#
#   cmake -DVANT_OBJDUMP=<triplet>-objdump -DVANT_CXXFILT=<triplet>-c++filt
#         -DVANT_DLL=VantEngineTools.dll -DVANT_LISTS=tests/symbols
#         -DVANT_POINTER_BITS=32|64 -P dll.cmake
#
# The lists are written in the Linux build's spelling (x86-64 Linux:
# uint32_t is unsigned int, size_t and uint64_t are unsigned long). The
# DLL's names, demangled by the target's c++filt, are put in that spelling
# first: Windows' long and unsigned long (HRESULT, DWORD) are 32 bits, its
# 64-bit integers are long long. On Windows x64 that is exact. On Windows
# x86 size_t is unsigned int, as is a plain unsigned int, so there the
# integer widths of both sides are left out of the comparison (the names,
# classes, parameters, pointers, constness and signedness still count); the
# x64 check covers the widths. FILE is the C run-time's _iobuf there,
# glibc's _IO_FILE here.
#
# Two differences of the DLL format are allowed, and only these:
# - "typeinfo name for X" is not exported from a DLL: mingw's run-time
#   compares type_info by the text of the name, so no symbol is shared;
#   the typeinfo itself is exported and listed.
# - windows-extras.list: members the headers mark VANT_LOCAL (private
#   helpers and library-internal observers). A DLL exports a class as a
#   whole and the toolchain offers no way to leave out one member; access
#   control still keeps hosts from calling the private ones. A name in that
#   file must be exported, so that the list cannot outlive its reason.
foreach(v VANT_OBJDUMP VANT_CXXFILT VANT_DLL VANT_LISTS VANT_POINTER_BITS)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "dll.cmake needs -D${v}=...")
  endif()
endforeach()

execute_process(COMMAND ${VANT_OBJDUMP} -p ${VANT_DLL}
  OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${VANT_OBJDUMP} -p ${VANT_DLL} failed")
endif()
# The export table: "[Ordinal/Name Pointer] Table" then "\t[   n] name" lines.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "${VANT_DLL} has no export table")
endif()
string(SUBSTRING "${dump}" ${at} -1 dump)
string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" rows "${dump}")
set(mangled "")
foreach(row ${rows})
  string(REGEX REPLACE "^\n[ \t]*\\[ *[0-9]+\\] " "" name "${row}")
  string(APPEND mangled "${name}\n")
endforeach()
# -n: the export table's names carry no leading underscore of their own.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/dll-exports.txt "${mangled}")
execute_process(COMMAND ${VANT_CXXFILT} -n
  INPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/dll-exports.txt
  OUTPUT_VARIABLE demangled RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${VANT_CXXFILT} failed")
endif()

# The integer type names as whole words: a name never sits next to a letter,
# digit or underscore. Run twice so that neighbours ("int, int") both match.
set(W "([^A-Za-z0-9_]|^)")
set(E "([^A-Za-z0-9_]|$)")
function(vant_replace_word from to var)
  set(s "${${var}}")
  foreach(pass 1 2)
    string(REGEX REPLACE "${W}${from}${E}" "\\1${to}\\2" s "${s}")
  endforeach()
  set(${var} "${s}" PARENT_SCOPE)
endfunction()

# A DLL name in the Linux spelling.
function(vant_linux_spelling var)
  set(s "${${var}}")
  vant_replace_word("unsigned long long" "@U64@" s)
  vant_replace_word("long long" "@S64@" s)
  vant_replace_word("unsigned long" "@U32@" s)
  vant_replace_word("long" "@S32@" s)
  string(REPLACE "@U64@" "unsigned long" s "${s}")
  string(REPLACE "@S64@" "long" s "${s}")
  string(REPLACE "@U32@" "unsigned int" s "${s}")
  string(REPLACE "@S32@" "int" s "${s}")
  set(${var} "${s}" PARENT_SCOPE)
endfunction()

# A Linux-spelled name with the integer widths left out (Windows x86).
function(vant_no_widths var)
  set(s "${${var}}")
  vant_replace_word("unsigned long" "@U@" s)
  vant_replace_word("unsigned int" "@U@" s)
  vant_replace_word("long" "@S@" s)
  vant_replace_word("int" "@S@" s)
  set(${var} "${s}" PARENT_SCOPE)
endfunction()

string(REPLACE ";" "\\;" demangled "${demangled}")
string(REPLACE "\n" ";" demangled "${demangled}")
set(exported "")
foreach(name ${demangled})
  if(name STREQUAL "")
    continue()
  endif()
  vant_linux_spelling(name)
  string(REPLACE "_iobuf" "_IO_FILE" name "${name}")
  if(VANT_POINTER_BITS EQUAL 32)
    vant_no_widths(name)
  endif()
  list(APPEND exported "${name}")
endforeach()

# The names of the lists (comments and empty lines left out).
function(vant_read_list file var)
  file(STRINGS ${file} lines)
  set(out "")
  foreach(name ${lines})
    string(REGEX REPLACE "\r$" "" name "${name}")
    if(name STREQUAL "" OR name MATCHES "^#" OR name MATCHES "^typeinfo name for ")
      continue()
    endif()
    if(VANT_POINTER_BITS EQUAL 32)
      vant_no_widths(name)
    endif()
    list(APPEND out "${name}")
  endforeach()
  set(${var} ${${var}} ${out} PARENT_SCOPE)
endfunction()

file(GLOB lists ${VANT_LISTS}/*.txt)
list(FILTER lists EXCLUDE REGEX "/CMakeLists\\.txt$")
set(listed "")
foreach(f ${lists})
  vant_read_list(${f} listed)
endforeach()
set(extras "")
vant_read_list(${VANT_LISTS}/windows-extras.list extras)
list(REMOVE_DUPLICATES exported)
list(REMOVE_DUPLICATES listed)
if(NOT exported)
  message(FATAL_ERROR "no names in the export table of ${VANT_DLL}")
endif()

set(unexpected ${exported})
list(REMOVE_ITEM unexpected ${listed} ${extras})
set(stale ${extras})
list(REMOVE_ITEM stale ${exported})
set(missing ${listed})
list(REMOVE_ITEM missing ${exported})
list(LENGTH exported n)
# Adds a heading and the sorted names, one a line, to the report (if any).
function(report_names heading)
  if(ARGN)
    set(names ${ARGN})
    list(SORT names)
    string(REPLACE ";" "\n  " text "${names}")
    set(report "${report}${heading}:\n  ${text}\n" PARENT_SCOPE)
  endif()
endfunction()
set(report "")
report_names("exported but not listed" ${unexpected})
report_names("listed but not exported" ${missing})
report_names("in windows-extras.list but not exported" ${stale})
if(report)
  message(FATAL_ERROR "${VANT_DLL} (${n} names):\n${report}")
endif()
message(STATUS "${VANT_DLL} exports the ${n} listed names")
