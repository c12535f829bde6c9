# Renders the manual page as plain text for the Windows zip, where there is no
# man(1): cmake -DGROFF=... -DPAGE=man/sixmaze.1 -DOUTPUT=sixmaze.txt -P ManualText.cmake
#
# grotty's -c -b -o -u drop the escape sequences and the overstriking that
# it uses for bold and underlined text, and -Tascii keeps to ASCII, so the
# text reads the same in any editor. Lines end in CR LF, as Windows text
# files do: older Notepad versions show a file with bare LF as one line.
foreach(variable GROFF PAGE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "ManualText.cmake needs -D${variable}=...")
  endif()
endforeach()
execute_process(
  COMMAND ${GROFF} -man -Tascii -P-cbou ${PAGE}
  OUTPUT_VARIABLE text
  ERROR_VARIABLE messages
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT messages STREQUAL "" OR text STREQUAL "")
  message(FATAL_ERROR "groff could not render ${PAGE} (status ${status}): ${messages}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
