# OCR language data: for each code of resources/ocr-languages.txt (cmake/OcrLanguages.cmake), the
# engine's data copied from Debian's tessdata folder and, beside it, the character-set file through
# which the recognizer finds that data.
set(TRALUCENT_TESSDATA_DIR "/usr/share/tesseract-ocr/5/tessdata"
    CACHE PATH "Folder holding the installed Tesseract language data")
find_program(TRALUCENT_COMBINE_TESSDATA combine_tessdata REQUIRED)

set(ocr_resource_files)
foreach(code ${TRALUCENT_OCR_CODES})
    set(source ${TRALUCENT_TESSDATA_DIR}/${code}.traineddata)
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "Missing ${source}: install tesseract-ocr-${code} (scripts/bootstrap)")
    endif()
    set(data ${TRALUCENT_RESOURCES_OUTPUT}/${code}.traineddata)
    set(extracted ${PROJECT_BINARY_DIR}/ocr-data/${code}.lstm-unicharset)
    set(unicharset ${TRALUCENT_RESOURCES_OUTPUT}/${code}.unicharset)
    add_custom_command(OUTPUT ${data}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source} ${data}
        DEPENDS ${source}
        COMMENT "OCR data ${code}.traineddata")
    # combine_tessdata names the component by the output file's extension.
    add_custom_command(OUTPUT ${unicharset}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/ocr-data
        COMMAND ${TRALUCENT_COMBINE_TESSDATA} -e ${source} ${extracted} > /dev/null
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${extracted} ${unicharset}
        DEPENDS ${source}
        COMMENT "OCR character set ${code}.unicharset")
    list(APPEND ocr_resource_files ${data} ${unicharset})
endforeach()
# The engine's orientation data, for turning sideways photos upright (no language of its own).
set(osd_source ${TRALUCENT_TESSDATA_DIR}/osd.traineddata)
if(NOT EXISTS ${osd_source})
    message(FATAL_ERROR "Missing ${osd_source}: install tesseract-ocr-osd (scripts/bootstrap)")
endif()
set(osd_data ${TRALUCENT_RESOURCES_OUTPUT}/osd.traineddata)
add_custom_command(OUTPUT ${osd_data}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${osd_source} ${osd_data}
    DEPENDS ${osd_source}
    COMMENT "OCR orientation data osd.traineddata")
list(APPEND ocr_resource_files ${osd_data})
add_custom_target(tralucent_ocr_data ALL DEPENDS ${ocr_resource_files})
