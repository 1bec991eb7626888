# cmake -DINPUT=file -DOUTPUT=file.cpp -DFUNCTION=Name -P embed_text.cmake
# Writes a source file whose function returns the input's bytes, so nothing is read at run time.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "((('\\\\x[0-9a-f][0-9a-f]',)){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp" "#include <string_view>\n\nnamespace {\nconst char kData[] = {\n${bytes}'\\0'};\n}\n\nstd::string_view ${FUNCTION}() { return {kData, ${size}}; }\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
