# Makes tablora-VERSION-win64.msi with Debian's wixl, from the files of an
# install tree and the WiX source packaging/windows/tablora.wxs.in: every
# file of the tree, in its folder below INSTALLDIR, a component each. Run
# by cpack (its External generator, which stages the tree: package.cmake),
# or by itself, as the tests do to make a package of another version:
#
#   cmake -DSTAGED=TREE -DVERSION=X.Y.Z -DOUTPUT=FILE.msi -DINPUTS=FILE -P msi.cmake
#
# INPUTS is the build's msi-inputs.cmake, which names wixl, the WiX
# source, the custom actions' DLL, the icon and the upgrade code.
#
# The product code follows from the upgrade code and the version: the same
# for every build of a version, another for each version, as a major
# upgrade needs.
cmake_minimum_required(VERSION 3.25)
if(CPACK_TEMPORARY_DIRECTORY)
  set(STAGED ${CPACK_TEMPORARY_DIRECTORY})
  set(VERSION ${CPACK_PACKAGE_VERSION})
  set(OUTPUT ${CPACK_TOPLEVEL_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.msi)
  set(INPUTS ${CPACK_TABLORA_MSI_INPUTS})
endif()
foreach(variable STAGED VERSION OUTPUT INPUTS)
  if(NOT ${variable})
    message(FATAL_ERROR "msi.cmake needs ${variable}")
  endif()
endforeach()
include(${INPUTS})
if(NOT TABLORA_WIXL)
  message(FATAL_ERROR "wixl is missing: install Debian's package wixl, then configure the build again")
endif()

# Text as an XML attribute's value.
function(tablora_xml_escape text result)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${result} "${text}" PARENT_SCOPE)
endfunction()

# The elements of the folder RELATIVE (of STAGED; "" for its top), at
# INDENT: a component for each file, a Directory element for each folder.
# The components' Ids are appended to the list COMPONENTS. Ids are made
# from the relative path, so that they are the same in every build.
function(tablora_msi_folder relative indent xml_result)
  set(xml "")
  set(components ${COMPONENTS})
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${STAGED}/${relative} ${STAGED}/${relative}/*)
  list(SORT entries)
  foreach(entry IN LISTS entries)
    if(relative)
      set(path ${relative}/${entry})
    else()
      set(path ${entry})
    endif()
    string(MD5 id "${path}")
    string(SUBSTRING ${id} 0 24 id)
    tablora_xml_escape("${entry}" name)
    if(IS_SYMLINK ${STAGED}/${path})
      message(FATAL_ERROR "${STAGED}/${path} is a link: the package holds files and folders only")
    elseif(IS_DIRECTORY ${STAGED}/${path})
      set(COMPONENTS ${components})
      tablora_msi_folder(${path} "${indent}  " inner)
      set(components ${COMPONENTS})
      string(APPEND xml "${indent}<Directory Id=\"Folder_${id}\" Name=\"${name}\">\n"
        "${inner}${indent}</Directory>\n")
    else()
      # (By a relative name: wixl finds no file by a full path.)
      file(RELATIVE_PATH source ${WORK} ${STAGED}/${path})
      tablora_xml_escape("${source}" source)
      string(APPEND xml "${indent}<Component Id=\"Component_${id}\" Guid=\"*\" Win64=\"yes\">\n"
        "${indent}  <File Id=\"File_${id}\" Name=\"${name}\" Source=\"${source}\" KeyPath=\"yes\"/>\n"
        "${indent}</Component>\n")
      list(APPEND components Component_${id})
    endif()
  endforeach()
  set(COMPONENTS ${components} PARENT_SCOPE)
  set(${xml_result} "${xml}" PARENT_SCOPE)
endfunction()

if(NOT EXISTS ${STAGED}/Tablora.exe)
  message(FATAL_ERROR "${STAGED} holds no Tablora.exe: no install tree to package")
endif()
# wixl reads the sources from a folder of this run's own, every file by a
# relative name (it finds none by a full path), and writes the package
# under a name of its own, renamed when whole: no half-made package is
# ever left as OUTPUT.
set(WORK ${OUTPUT}.work)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(COMPONENTS "")
tablora_msi_folder("" "          " TABLORA_MSI_FILES)
set(TABLORA_MSI_COMPONENT_REFS "")
foreach(component IN LISTS COMPONENTS)
  string(APPEND TABLORA_MSI_COMPONENT_REFS "      <ComponentRef Id=\"${component}\"/>\n")
endforeach()
set(TABLORA_MSI_VERSION ${VERSION})
string(UUID TABLORA_MSI_PRODUCT_CODE NAMESPACE ${TABLORA_MSI_UPGRADE_CODE}
  NAME "Tablora ${VERSION}" TYPE SHA1 UPPER)

# wixl reads the sources from a folder of this run's own, the icon and the
# custom actions by relative names (it finds neither by a full path), and writes the package
# under a name of its own, renamed when whole: no half-made package is
# ever left as OUTPUT.
set(work ${OUTPUT}.work)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY_FILE ${TABLORA_MSI_ICON} ${WORK}/tablora.ico)
file(COPY_FILE ${TABLORA_MSI_ACTIONS} ${WORK}/actions.dll)
set(TABLORA_MSI_ICON tablora.ico)
set(TABLORA_MSI_ACTIONS actions.dll)
file(READ ${TABLORA_MSI_SOURCE} source)
string(CONFIGURE "${source}" source @ONLY)
file(WRITE ${WORK}/tablora.wxs "${source}")
execute_process(
  COMMAND ${TABLORA_WIXL} --arch x64 --output ${OUTPUT}.new tablora.wxs
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.new)
  message(FATAL_ERROR "wixl failed (${status}) on ${WORK}/tablora.wxs:\n${output}")
endif()
file(RENAME ${OUTPUT}.new ${OUTPUT})
file(REMOVE_RECURSE ${WORK})
if(CPACK_TEMPORARY_DIRECTORY)
  set(CPACK_EXTERNAL_BUILT_PACKAGES ${OUTPUT})
endif()
