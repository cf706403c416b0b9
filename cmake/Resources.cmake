# Resources compiled into the program.
#
# vu_resources(target FILES a.dfm b.bmp c.ico ...)
#   .dfm  object text (RCData), named after its root object's class in capitals ("TMAINFORM")
#   .bmp  a bitmap (Bitmap), named after the file without its extension, in capitals; the whole
#         file is kept, file header included
#   .ico  an icon (Icon), named likewise ("MAINICON")
#   other files: RCData, named likewise
# Each file becomes a generated source that registers its bytes with RegisterResource at start-up.
# The target needs the `vcl` library. For a static library the link options keep the generated
# objects in every program that links it.
#
# The same file is the generator when run as a script:
#   cmake -DVU_RESOURCE_IN=<file> -DVU_RESOURCE_OUT=<cpp> -DVU_RESOURCE_SYMBOL=<id> -P Resources.cmake

if(DEFINED VU_RESOURCE_IN)
  get_filename_component(ext "${VU_RESOURCE_IN}" LAST_EXT)
  string(TOLOWER "${ext}" ext)
  get_filename_component(base "${VU_RESOURCE_IN}" NAME_WE)
  string(TOUPPER "${base}" name)
  set(type RCData)
  if(ext STREQUAL ".dfm")
    # the root is the first object line that is not indented (a byte-order mark may precede it)
    file(STRINGS "${VU_RESOURCE_IN}" rootLine REGEX "^[^ \t]*(object|inherited)[ \t]" LIMIT_COUNT 1)
    string(REGEX MATCH "(object|inherited)[ \t]+([A-Za-z_][A-Za-z0-9_]*[ \t]*:[ \t]*)?([A-Za-z_][A-Za-z0-9_]*)"
      found "${rootLine}")
    if(NOT found)
      message(FATAL_ERROR "${VU_RESOURCE_IN}: no root object")
    endif()
    string(TOUPPER "${CMAKE_MATCH_3}" name)
  elseif(ext STREQUAL ".bmp")
    set(type Bitmap)
  elseif(ext STREQUAL ".ico")
    set(type Icon)
  endif()
  file(READ "${VU_RESOURCE_IN}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  file(WRITE "${VU_RESOURCE_OUT}.tmp"
"// Generated from ${base}${ext}; do not edit.
#include \"Resources.h\"

namespace {
const unsigned char Bytes[] = {
${bytes}0x00};
struct Registration {
  Registration() { RegisterResource(\"${name}\", TResourceType::${type}, Bytes, ${size}); }
} registration;
}  // namespace

extern \"C\" const char ${VU_RESOURCE_SYMBOL} = 0;
")
  file(COPY_FILE "${VU_RESOURCE_OUT}.tmp" "${VU_RESOURCE_OUT}" ONLY_IF_DIFFERENT)
  file(REMOVE "${VU_RESOURCE_OUT}.tmp")
  return()
endif()

set(VU_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})

function(vu_resources target)
  cmake_parse_arguments(A "" "" "FILES" ${ARGN})
  get_target_property(kind ${target} TYPE)
  foreach(file ${A_FILES})
    get_filename_component(path "${file}" ABSOLUTE)
    get_filename_component(fileName "${file}" NAME)
    string(MAKE_C_IDENTIFIER "vu_resource_${target}_${fileName}" symbol)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/resources/${target}/${fileName}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DVU_RESOURCE_IN=${path} -DVU_RESOURCE_OUT=${out}
              -DVU_RESOURCE_SYMBOL=${symbol} -P ${VU_RESOURCES_SCRIPT}
      DEPENDS ${path} ${VU_RESOURCES_SCRIPT}
      COMMENT "Resource ${fileName}"
      VERBATIM)
    target_sources(${target} PRIVATE ${out})
    if(kind STREQUAL "STATIC_LIBRARY")
      target_link_options(${target} INTERFACE "LINKER:--undefined=${symbol}")
    endif()
  endforeach()
  if(NOT target STREQUAL "vcl")
    target_link_libraries(${target} PRIVATE vcl)
  endif()
endfunction()
