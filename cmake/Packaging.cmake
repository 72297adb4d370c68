# The Debian package: `cpack -G DEB` in the build folder, or scripts/package. It holds what
# `cmake --install` puts in /usr, with the OCR data linked to Debian's Tesseract data packages
# and Debian's documentation files added (cmake/package/staging.cmake).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tralucent)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Tralucent developers")
set(CPACK_PACKAGE_CONTACT "Tralucent developers <${TRALUCENT_SUPPORT_ADDRESS}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "translate typed or photographed text")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRALUCENT_WEB_SITE})
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Tralucent translates printed text. Type a text, or take or pick a photo and
frame the text in it: Tralucent cuts the region out, recognizes it with the
Tesseract OCR engine, lets you correct it and translates it. Translations can
be kept in an archive with their pictures.

Translations come from a local service built on Apertium APY behind nginx,
which the program starts for the person using it when the first translation
needs it, and which stops by itself after a long idle time.")
# The libraries the program links to, as dpkg-shlibdeps finds them; then what it uses besides:
# the OCR engine and its language data (linked, not copied; the six first languages' data
# depended on, the others' recommended), the local translation service (APY,
# every pair it translates with, nginx) and the font it draws with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(tralucent_package_depends)
set(tralucent_package_recommends)
foreach(code ${TRALUCENT_OCR_CODES})
    string(REPLACE "_" "-" package_code ${code})
    if(code IN_LIST TRALUCENT_OCR_RECOMMENDED_CODES)
        list(APPEND tralucent_package_recommends "tesseract-ocr-${package_code} (>= 1:4.1.0)")
    else()
        list(APPEND tralucent_package_depends "tesseract-ocr-${package_code} (>= 1:4.1.0)")
    endif()
endforeach()
list(APPEND tralucent_package_depends "tesseract-ocr-osd (>= 1:4.1.0)")
file(STRINGS ${PROJECT_SOURCE_DIR}/scripts/packages/translation.txt tralucent_service_packages
    REGEX "^[a-z0-9]")
foreach(name ${tralucent_service_packages})
    string(STRIP "${name}" name)
    if(name STREQUAL "nginx-light")
        list(APPEND tralucent_package_depends "nginx-light | nginx")
    else()
        list(APPEND tralucent_package_depends ${name})
    endif()
endforeach()
# The OCR engine is loaded at run time, where dpkg-shlibdeps cannot see it.
list(APPEND tralucent_package_depends "libtesseract5 (>= 5.0)" python3 fonts-dejavu-core)
list(JOIN tralucent_package_depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
# The other languages' own OCR data: a language whose data is missing is read with the data it
# falls back to (src/model/Settings.cpp).
list(JOIN tralucent_package_recommends ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS)

# Everything the install puts in the package; scripts/package builds only this.
add_custom_target(tralucent_package_files)
add_dependencies(tralucent_package_files tralucent tralucent_pictures tralucent_icons
    tralucent_ocr_data tralucent_manual_page)

# Its removal stops every user's running local service first (the script that stops it goes).
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_CURRENT_LIST_DIR}/package/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# Read by the staging script.
set(CPACK_TRALUCENT_PACKAGE_FILES ${CMAKE_CURRENT_LIST_DIR}/package)
set(CPACK_TRALUCENT_OCR_CODES ${TRALUCENT_OCR_CODES} osd)
set(CPACK_TRALUCENT_TESSDATA_DIR ${TRALUCENT_TESSDATA_DIR})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package/staging.cmake)
include(CPack)
