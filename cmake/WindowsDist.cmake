# The Windows programs packed for people to download: the target dist makes
# quillbox-windows.zip in the build folder, holding a folder quillbox with
# both programs, the README and the licences (the project's LICENSE when it
# has one, and the notices of the runtime linked into the programs).
set(dist_name quillbox)
set(dist_zip ${CMAKE_BINARY_DIR}/quillbox-windows.zip)
set(dist_stage ${CMAKE_BINARY_DIR}/dist)

if(NOT QUILLBOX_WINDOWS_ORGANIZER)
    add_custom_target(dist
        COMMAND ${CMAKE_COMMAND} -E echo
            "quillbox.exe and quillbox-cli.exe do not build for Windows yet (QUILLBOX_WINDOWS_ORGANIZER is off): nothing to pack."
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
    return()
endif()

set(dist_documents
    ${PROJECT_SOURCE_DIR}/README.md
    ${PROJECT_SOURCE_DIR}/resources/windows/THIRD-PARTY-NOTICES.txt)
file(GLOB project_licence ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSE.*
    ${PROJECT_SOURCE_DIR}/COPYING)
list(APPEND dist_documents ${project_licence})

add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dist_stage} ${dist_zip}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dist_stage}/${dist_name}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:quillbox> $<TARGET_FILE:quillbox-cli>
            ${dist_documents} ${dist_stage}/${dist_name}
    COMMAND ${CMAKE_COMMAND} -E chdir ${dist_stage}
            ${CMAKE_COMMAND} -E tar cf ${dist_zip} --format=zip ${dist_name}
    COMMAND ${CMAKE_COMMAND} -E echo "Packed ${dist_zip}"
    DEPENDS quillbox quillbox-cli
    VERBATIM)
