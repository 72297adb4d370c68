# Run by CPack on the staged files before the package is made: the OCR data becomes links into
# Debian's Tesseract data packages (which the package depends on), and the package gets Debian's
# copyright and changelog files and its lintian overrides.
file(GLOB_RECURSE staged_data_dirs LIST_DIRECTORIES true
    "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/tralucent")
list(FILTER staged_data_dirs INCLUDE REGEX "/usr/share/tralucent$")
list(LENGTH staged_data_dirs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "no single usr/share/tralucent in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
set(data_dir ${staged_data_dirs})
cmake_path(GET data_dir PARENT_PATH share_dir)
cmake_path(GET share_dir PARENT_PATH usr_dir)

# /usr/share/tralucent/X.traineddata -> ../tesseract-ocr/5/tessdata/X.traineddata
file(RELATIVE_PATH tessdata_from_data /usr/share/tralucent ${CPACK_TRALUCENT_TESSDATA_DIR})
foreach(code ${CPACK_TRALUCENT_OCR_CODES})
    file(REMOVE ${data_dir}/${code}.traineddata)
    file(CREATE_LINK ${tessdata_from_data}/${code}.traineddata ${data_dir}/${code}.traineddata
        SYMBOLIC)
endforeach()

set(doc_dir ${share_dir}/doc/tralucent)
file(MAKE_DIRECTORY ${doc_dir})
file(COPY_FILE ${CPACK_TRALUCENT_PACKAGE_FILES}/copyright ${doc_dir}/copyright)
execute_process(COMMAND gzip -9n -c ${CPACK_TRALUCENT_PACKAGE_FILES}/changelog
    OUTPUT_FILE ${doc_dir}/changelog.gz RESULT_VARIABLE gzip_result)
if(NOT gzip_result EQUAL 0)
    message(FATAL_ERROR "gzip of the changelog failed")
endif()
file(CHMOD ${doc_dir}/copyright ${doc_dir}/changelog.gz
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Why lintian's guess about the removal script's use of /tmp does not hold (the file says).
set(overrides_dir ${share_dir}/lintian/overrides)
file(MAKE_DIRECTORY ${overrides_dir})
file(COPY_FILE ${CPACK_TRALUCENT_PACKAGE_FILES}/lintian-overrides ${overrides_dir}/tralucent)
file(CHMOD ${overrides_dir}/tralucent PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
