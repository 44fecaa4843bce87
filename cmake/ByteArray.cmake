# The bytes of a file as the body of a C++ array initialiser, sixteen a
# line: "0x4b,0x56,...". Shared by the scripts that build the firmware image
# and the translations into the programs.
function(korv_file_as_byte_array file out_var)
  file(READ "${file}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  # CMake's expressions have no counted repetition: sixteen written out.
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
  set(${out_var} "${bytes}" PARENT_SCOPE)
endfunction()
