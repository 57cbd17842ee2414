# The bytes of a file as the body of a C++ array, the one way the build embeds files (the text
# resources of assets/ at configure time, the browser's baked font at build time):
#   heptad_byte_array(<file> <bytes var> <size var>)
# sets <bytes var> to "0x..,0x..,...,0" (the trailing 0 keeps an empty file from making an
# empty array; it is not counted) and <size var> to the file's size in bytes.
function(heptad_byte_array file bytes_var size_var)
  file(READ ${file} hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  set(${bytes_var} "${bytes}0" PARENT_SCOPE)
  set(${size_var} ${size} PARENT_SCOPE)
endfunction()
