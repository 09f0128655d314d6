# Fails when the committed typed command map of the page differs from what the host's command
# declarations give. Run with -DCLI=<kestrava-cli> -DFICHIER=<web/src/hote/commandes.ts>.
execute_process(COMMAND ${CLI} commandes-ts OUTPUT_VARIABLE genere RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kestrava-cli commandes-ts failed (${rc})")
endif()
file(READ ${FICHIER} engage)
if(NOT genere STREQUAL engage)
  message(FATAL_ERROR "${FICHIER} no longer matches the command declarations. Regenerate it:\n"
                      "  ${CLI} commandes-ts > ${FICHIER}")
endif()
