# The OCR language codes, from resources/ocr-languages.txt: the one list that the build, the
# package, scripts/bootstrap and the program read. TRALUCENT_OCR_CODES holds every code,
# TRALUCENT_OCR_RECOMMENDED_CODES those whose data the package only recommends.
file(STRINGS ${PROJECT_SOURCE_DIR}/resources/ocr-languages.txt ocr_lines
    REGEX "^[a-z_]+( +recommended)?$")
set(TRALUCENT_OCR_CODES)
set(TRALUCENT_OCR_RECOMMENDED_CODES)
foreach(line ${ocr_lines})
    string(REGEX MATCH "^[a-z_]+" code "${line}")
    list(APPEND TRALUCENT_OCR_CODES ${code})
    if(line MATCHES "recommended$")
        list(APPEND TRALUCENT_OCR_RECOMMENDED_CODES ${code})
    endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/resources/ocr-languages.txt)
list(JOIN TRALUCENT_OCR_CODES "\", \"" ocr_code_list)
set(TRALUCENT_OCR_CODE_LIST "\"${ocr_code_list}\"")
configure_file(${PROJECT_SOURCE_DIR}/cmake/OcrLanguages.h.in
    ${PROJECT_BINARY_DIR}/generated/ocr/OcrLanguages.h)
