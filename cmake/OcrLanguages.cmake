# The OCR language codes, from resources/ocr-languages.txt: the one list that the build, the
# package, scripts/bootstrap and the program read.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/ocr-languages.txt ocr_lines REGEX "^[a-z_]+$")
set(TRALUCENT_OCR_CODES ${ocr_lines})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/ocr-languages.txt)
list(JOIN TRALUCENT_OCR_CODES "\", \"" ocr_code_list)
set(TRALUCENT_OCR_CODE_LIST "\"${ocr_code_list}\"")
configure_file(${PROJECT_SOURCE_DIR}/cmake/OcrLanguages.h.in
    ${PROJECT_BINARY_DIR}/generated/ocr/OcrLanguages.h)
